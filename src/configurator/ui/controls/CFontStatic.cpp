/*
 * Keeps its own style state (face, pixel height, flags and colours) and turns it into a QFont set
 * on the label, so that size hints follow the painted text. paintEvent replaces QLabel's painting:
 * it fills the background and draws the text word-wrapped and top-aligned. A left press asks the
 * window system to move the label's top-level window.
 */
#include "configurator/ui/controls/CFontStatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "gui/SlotGuard.h"

// face_ starts as the label's default font family, so a label that is never styled still paints in
// that family.
CFontStatic::CFontStatic(QWidget* parent) : QLabel(parent), face_(font().family())
{
    setFont(PaintFont());
}

void CFontStatic::SetFontStyle(const QString& face, int height, const QColor& textColor, unsigned flags)
{
    face_ = face;
    height_ = height;
    textColor_ = textColor;
    // Style flags are ORed into the current state and can never be cleared. For example, a call
    // with kBold followed by a call with 0 stays bold, while the alignment falls back to left.
    bold_ = bold_ || (flags & kBold);
    italic_ = italic_ || (flags & kItalic);
    underline_ = underline_ || (flags & kUnderline);
    strikeOut_ = strikeOut_ || (flags & kStrikeOut);
    antialiased_ = antialiased_ || (flags & kAntialiased);
    centred_ = (flags & kCentred) != 0;
    // kCentred wins over kRight: flags 0xA0 give a centred label.
    right_ = !centred_ && (flags & kRight) != 0;
    left_ = !centred_ && !right_;
    // The label's own font, so that its size hint fits the painted text.
    setFont(PaintFont());
    update();
}

void CFontStatic::SetBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    ownBackground_ = true;
    update();
}

QFont CFontStatic::PaintFont() const
{
    QFont paintFont(face_);
    // A height of 0 keeps the toolkit's default size.
    if (height_ != 0)
        paintFont.setPixelSize(height_ < 0 ? -height_ : height_);
    // Bold is painted at the Black weight, which is heavier than QFont::Bold.
    paintFont.setWeight(bold_ ? QFont::Black : QFont::Normal);
    paintFont.setItalic(italic_);
    paintFont.setUnderline(underline_);
    paintFont.setStrikeOut(strikeOut_);
    paintFont.setStyleStrategy(antialiased_ ? QFont::PreferAntialias : QFont::PreferDefault);
    return paintFont;
}

Qt::Alignment CFontStatic::TextAlignment() const
{
    if (centred_)
        return Qt::AlignHCenter | Qt::AlignTop;
    if (right_)
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

void CFontStatic::paintEvent(QPaintEvent*)
{
    RunGuarded("CFontStatic paint", [&] {
        QPainter painter(this);
        painter.fillRect(rect(), ownBackground_ ? backgroundColor_ : palette().color(QPalette::Button));
        painter.setPen(textColor_);
        painter.setFont(font());
        // font() here is the PaintFont last set by the constructor or SetFontStyle.
        painter.drawText(contentsRect(), static_cast<int>(TextAlignment()) | Qt::TextWordWrap, text());
    });
}

void CFontStatic::mousePressEvent(QMouseEvent* event)
{
    RunGuarded("CFontStatic press", [&] {
        if (event->button() == Qt::LeftButton)
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemMove();
        QLabel::mousePressEvent(event);
    });
}
