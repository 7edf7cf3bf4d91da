#pragma once
// An edit field that refuses every change that would leave a text its mode does not allow:
// typed keys, paste, cut, delete, drops and texts set from code alike (Telvane::EditFilter).
// Refused typing, Backspace, Delete and Ctrl+X beep; a refused paste is silent.
//
// Set it up as dialogs do: the mode first, then the range or the allowed characters, then
// SetValue or setText.

#include <cstdint>
#include <string_view>

#include <QColor>
#include <QLineEdit>

#include "configurator/core/controls/EditExLogic.h"

class CEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditEx(QWidget* parent = nullptr);

    void SetMode(int mode) { filter_.SetMode(mode); }
    // Both bounds of mode 1, only when minimum < maximum.
    void SetRange(std::int64_t minimum, std::int64_t maximum) { filter_.SetRange(minimum, maximum); }
    // Mode 2, at most 4 characters, shown with 4 digits.
    void SetHexMode();
    void SetAlphanumeric() { filter_.SetAlphanumeric(); }
    void AddAllowedChars(std::u16string_view characters) { filter_.AddAllowedChars(characters); }
    void SetDecimals(std::uint64_t decimals) { filter_.SetDecimals(decimals); }
    void SetBeep(bool beep) { beep_ = beep; }

    // The value as text (upper-case hexadecimal in mode 2, decimal otherwise, zero-padded to the
    // width); a text the filter refuses leaves the field as it was.
    void SetValue(std::uint64_t value);
    // The 32-bit value of the text (Telvane::EditFilter::ParseValue); 0 for an empty field.
    std::uint32_t GetValue() const;
    QString GetText() const { return text(); }
    // Sets the text when the filter accepts it (an empty text always); otherwise nothing
    // changes. Hides QLineEdit::setText; a text set past it (through a QLineEdit pointer or a
    // connection to QLineEdit::setText) is put back at once when the filter refuses it.
    void setText(const QString& text);
    // Paints the field's background in this colour from now on.
    void SetBackgroundColor(const QColor& color);

    bool IsValidText(const QString& text) const;
    // The filter test of the text that removing the selection would leave; with no selection,
    // of the text without the character after the cursor.
    bool IsValidAfterDelete() const;

    const Telvane::EditFilter& Filter() const { return filter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Sounds the refusal (the desktop's beep).
    virtual void Beep();

private:
    void OnTextChanged(const QString& text);

    Telvane::EditFilter filter_;
    bool beep_ = true;
    bool rejected_ = false;
    QString accepted_;
};
