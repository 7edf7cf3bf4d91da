#pragma once
// The entry filter of the configuration program's edit fields: which texts a field of a given
// mode accepts, and how its numeric values are shown and read back. The widget (CEditEx) runs
// every candidate text (typed, pasted, cut, deleted or set from code) through IsValidText and
// refuses the change when it fails.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace Telvane {

class EditFilter {
public:
    enum Mode : int {
        kCharacters = 0,      // only the allowed characters (all when none are set)
        kInteger = 1,         // a decimal integer inside [minimum, maximum]
        kHexadecimal = 2,     // hexadecimal digits
        kDecimalFraction = 3, // digits with at most one point and a leading minus sign
    };

    static constexpr std::u16string_view kAlphanumeric =
        u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    // Sets both bounds when minimum < maximum; otherwise nothing changes (returns false).
    bool SetRange(std::int64_t minimum, std::int64_t maximum);
    std::int64_t GetMinimum() const { return minimum_; }
    std::int64_t GetMaximum() const { return maximum_; }
    // Mode 2 with the display width 4 (the widget also limits its text to 4 characters).
    void SetHexMode();
    // Allowed characters = the letters and digits of ASCII.
    void SetAlphanumeric() { allowed_ = kAlphanumeric; }
    void AddAllowedChars(std::u16string_view characters) { allowed_ += characters; }
    // Most digits after the point in mode 3; 0 = no limit.
    void SetDecimals(std::uint64_t decimals) { decimals_ = decimals; }
    std::uint64_t GetWidth() const { return width_; }

    // The filter test: an empty text is valid in every mode.
    bool IsValidText(std::u16string_view text) const;

    // A printf format for a value: "%0<width><conversion>", or "%<conversion>" when the width is 0.
    std::string GetValueFormat(std::string_view conversion) const;
    // The text of a value: upper-case hexadecimal in mode 2, decimal otherwise, zero-padded to
    // the width.
    std::u16string FormatValue(std::uint64_t value) const;
    // The 32-bit value of a text: in mode 2 its leading hexadecimal digits (at most 4); otherwise
    // its leading decimal number, an optional minus sign first (negative values as their
    // two's complement, values above 32 bits as 0xFFFFFFFF); 0 when it does not start with one.
    std::uint32_t ParseValue(std::u16string_view text) const;

private:
    bool IsValidInteger(std::u16string_view text) const;
    bool IsValidFraction(std::u16string_view text) const;

    int mode_ = kCharacters;
    std::int64_t minimum_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t maximum_ = std::numeric_limits<std::int64_t>::max();
    std::uint64_t decimals_ = 0;
    std::uint64_t width_ = 0;
    std::u16string allowed_;
};

// Fields that show a stored AE title: a title that is not valid UTF-8 shows each byte it cannot
// show as U+FFFD (as QString::fromUtf8 gives it), which these fields allow, so the title is shown
// rather than emptied. While the field still shows what it was given, the stored bytes are kept
// as they are; a changed title that still holds U+FFFD is refused with the message below.
inline constexpr std::u16string_view kUnreadableCharacter = u"\uFFFD";
inline bool HoldsUnreadableCharacter(const std::string& utf8)
{
    return utf8.find("\xEF\xBF\xBD") != std::string::npos;
}
inline constexpr const char* kUnreadableAETitleMessage =
    "The AE title holds characters that could not be read (shown as \xEF\xBF\xBD). Type the AE title again.";

} // namespace Telvane
