/*
 * Wraps a QLineEdit around the EditFilter. A validator asks the filter about each candidate text,
 * a textChanged handler restores the last accepted text when something gets past the validator,
 * and setText filters texts set from code. Key presses are intercepted so that Ctrl+X cuts only
 * when the remaining text passes the filter, and so that a key the line edit rejected can beep.
 */
#include "configurator/ui/controls/CEditEx.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QValidator>

#include "gui/SlotGuard.h"

namespace {

// Borrows the QString's UTF-16 buffer without copying, so the view is valid only while that string
// lives unchanged; GetValue keeps a named copy for this reason.
std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Hands every candidate text of the line edit to the field's filter: accepted or refused, no
// in-between.
class FilterValidator : public QValidator {
public:
    // The validator is parented to the edit, so it is deleted with the field; the const_cast only
    // supplies that parent.
    FilterValidator(const CEditEx& edit) : QValidator(const_cast<CEditEx*>(&edit)), edit_(edit) {}
    // The cursor is ignored and there is no Intermediate state, so a partial text that the filter
    // refuses cannot be typed at all.
    State validate(QString& input, int&) const override { return edit_.IsValidText(input) ? Acceptable : Invalid; }

private:
    const CEditEx& edit_;
};

} // namespace

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new FilterValidator(*this));
    // QLineEdit emits inputRejected while handling a key that the validator refused; this flag
    // lets keyPressEvent decide whether to beep.
    connect(this, &QLineEdit::inputRejected, this, [this] { rejected_ = true; });
    connect(this, &QLineEdit::textChanged, this,
            GuardedSlot("CEditEx text", [this](const QString& text) { OnTextChanged(text); }));
}

void CEditEx::SetHexMode()
{
    filter_.SetHexMode();
    setMaxLength(4);
}

void CEditEx::SetValue(std::uint64_t value)
{
    const std::u16string text = filter_.FormatValue(value);
    // This goes through CEditEx::setText, so a formatted value the filter refuses leaves the field
    // unchanged.
    setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

std::uint32_t CEditEx::GetValue() const
{
    const QString current = text();
    return filter_.ParseValue(View(current));
}

void CEditEx::setText(const QString& text)
{
    if (text.isEmpty() || IsValidText(text))
        QLineEdit::setText(text);
}

void CEditEx::SetBackgroundColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color);
    setPalette(colours);
    setAutoFillBackground(true);
    repaint();
}

bool CEditEx::IsValidText(const QString& text) const
{
    return filter_.IsValidText(View(text));
}

bool CEditEx::IsValidAfterDelete() const
{
    // For example, with text "1234", the cursor at 1 and no selection, the text tested is "134".
    QString rest = text();
    if (hasSelectedText())
        rest.remove(selectionStart(), selectedText().size());
    else
        rest.remove(cursorPosition(), 1);
    return IsValidText(rest);
}

void CEditEx::keyPressEvent(QKeyEvent* event)
{
    RunGuarded("CEditEx key", [&] {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Ctrl+Shift combinations are excluded here and fall through to QLineEdit.
        const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier);
        if (control && (event->key() == Qt::Key_X || event->key() == Qt::Key_F9)) {
            // Cut only what the filter lets go; the clipboard keeps its content otherwise.
            event->accept();
            if (!hasSelectedText() || IsValidAfterDelete())
                cut();
            else if (beep_)
                Beep();
            return;
        }
        // The flag is cleared before and after the key, so a rejection caused elsewhere, such as
        // by a drop, never makes a later key beep.
        rejected_ = false;
        QLineEdit::keyPressEvent(event);
        if (rejected_ && beep_ && !event->matches(QKeySequence::Paste))
            Beep();
        rejected_ = false;
    });
}

void CEditEx::Beep()
{
    QApplication::beep();
}

void CEditEx::OnTextChanged(const QString& text)
{
    // accepted_ starts empty and only ever takes texts that passed, so the restore below re-enters
    // this handler with a text it accepts.
    if (text.isEmpty() || IsValidText(text)) {
        accepted_ = text;
        return;
    }
    // Set past the filter: put the last accepted text back.
    QLineEdit::setText(accepted_);
}
