/*
 * Decides which texts an edit field accepts and converts its numbers to and from text. The setters
 * only store state. IsValidText then dispatches on mode_ to the per-mode tests, which read the
 * bounds, the allowed characters and decimals_. FormatValue and ParseValue use mode_ and width_ to
 * choose between hexadecimal and decimal.
 */
#include "configurator/core/controls/EditExLogic.h"

#include <cstdio>

namespace Telvane {

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Serves as test and converter at once: -1 marks a character that is not a hexadecimal digit.
int HexDigit(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

bool EditFilter::SetRange(std::int64_t minimum, std::int64_t maximum)
{
    // Equal bounds are refused too, so a stored range always spans two values or more.
    if (minimum >= maximum)
        return false;
    minimum_ = minimum;
    maximum_ = maximum;
    return true;
}

void EditFilter::SetHexMode()
{
    mode_ = kHexadecimal;
    width_ = 4;
}

bool EditFilter::IsValidText(std::u16string_view text) const
{
    if (text.empty())
        return true;
    switch (mode_) {
    case kCharacters:
        if (allowed_.empty())
            return true;
        for (char16_t c : text)
            if (allowed_.find(c) == std::u16string::npos)
                return false;
        return true;
    case kInteger: return IsValidInteger(text);
    case kHexadecimal:
        for (char16_t c : text)
            if (HexDigit(c) < 0)
                return false;
        return true;
    case kDecimalFraction: return IsValidFraction(text);
    default: return true;
    }
}

bool EditFilter::IsValidInteger(std::u16string_view text) const
{
    const bool negative = text.front() == u'-';
    // A minus sign is only taken when the range reaches below zero, so with the minimum at 0 even
    // "-0" is refused.
    if (negative && minimum_ >= 0)
        return false;
    const std::u16string_view digits = negative ? text.substr(1) : text;
    // The magnitude, read as a 64-bit number: a value outside the 64-bit range is refused,
    // never cut or saturated into the range.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t{INT64_MAX};
    std::uint64_t magnitude = 0;
    for (char16_t c : digits) {
        if (!IsDigit(c))
            return false;
        const auto digit = static_cast<std::uint64_t>(c - u'0');
        // The limit is checked before multiplying, so the magnitude never wraps. After
        // 922337203685477580 a final 7 still fits the positive limit and 8 does not, while behind
        // a minus sign 8 fits.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // A lone minus sign counts as 0.
    const std::int64_t value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return value >= minimum_ && value <= maximum_;
}

bool EditFilter::IsValidFraction(std::u16string_view text) const
{
    std::size_t point = std::u16string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDigit(c) || (c == u'-' && i == 0))
            continue;
        if (c != u'.' || point != std::u16string_view::npos)
            return false;
        point = i;
    }
    // With decimals_ 2, "-1.234" has its point at index 2 and 6 - 2 - 1 = 3 digits after it, so it
    // fails. This mode applies no range bounds.
    return decimals_ == 0 || point == std::u16string_view::npos || text.size() - point - 1 <= decimals_;
}

std::string EditFilter::GetValueFormat(std::string_view conversion) const
{
    std::string format = "%";
    if (width_ != 0)
        format += "0" + std::to_string(width_);
    format += conversion;
    return format;
}

std::u16string EditFilter::FormatValue(std::uint64_t value) const
{
    char buffer[64];
    // Capping the width at 40 keeps the padded text inside the 64-byte buffer. With width 4 in hex
    // mode, 255 becomes "00FF".
    const int width = static_cast<int>(width_ < 40 ? width_ : 40);
    std::snprintf(buffer, sizeof buffer, mode_ == kHexadecimal ? "%0*llX" : "%0*llu", width,
                  static_cast<unsigned long long>(value));
    std::u16string text;
    for (const char* p = buffer; *p != '\0'; ++p)
        text += static_cast<char16_t>(*p);
    return text;
}

std::uint32_t EditFilter::ParseValue(std::u16string_view text) const
{
    if (mode_ == kHexadecimal) {
        std::uint32_t value = 0;
        // Reading stops after four digits or at the first non-hex character, so "1A2B3" gives
        // 0x1A2B.
        for (std::size_t i = 0; i < text.size() && i < 4 && HexDigit(text[i]) >= 0; ++i)
            value = value * 16 + static_cast<std::uint32_t>(HexDigit(text[i]));
        return value;
    }
    const bool negative = !text.empty() && text.front() == u'-';
    std::uint64_t magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - u'0');
        if (magnitude > UINT32_MAX) {
            magnitude = UINT32_MAX;
            break;
        }
    }
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    if (negative)
        return static_cast<std::uint32_t>(0 - magnitude);
    return static_cast<std::uint32_t>(magnitude);
}

} // namespace Telvane
