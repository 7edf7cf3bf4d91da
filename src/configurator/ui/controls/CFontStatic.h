#pragma once
// A text label that paints itself with its own font, colours and alignment (the wizard's
// titles). A press on it with the left button moves its window, as a press on a title bar does.

#include <QColor>
#include <QFont>
#include <QLabel>

class CFontStatic : public QLabel {
    Q_OBJECT
public:
    // Flags of SetFontStyle; each style flag only switches its style on.
    enum Style : unsigned {
        kBold = 0x01,
        kItalic = 0x02,
        kUnderline = 0x04,
        kStrikeOut = 0x08,
        kAntialiased = 0x10,
        kCentred = 0x20, // else kRight, else left
        kRight = 0x80,
    };

    explicit CFontStatic(QWidget* parent = nullptr);

    // Face, height in pixels, text colour and the flags above. The alignment is reset and then
    // set from the flags.
    void SetFontStyle(const QString& face, int height, const QColor& textColor, unsigned flags);
    // Paints the background in this colour from now on (else the window's button colour).
    void SetBackgroundColor(const QColor& color);

    // The font the text is painted with.
    QFont PaintFont() const;
    Qt::Alignment TextAlignment() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool bold_ = false, italic_ = false, underline_ = false, strikeOut_ = false, antialiased_ = false;
    bool ownBackground_ = false;
    bool centred_ = false, left_ = true, right_ = false;
    QString face_;
    QColor textColor_ = Qt::black;
    QColor backgroundColor_;
    int height_ = 8;
};
