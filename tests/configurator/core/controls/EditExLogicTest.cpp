// The entry filter of the edit fields: which candidate texts each mode accepts, and how values
// are shown and read back.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "configurator/core/controls/EditExLogic.h"

using Telvane::EditFilter;

namespace {

// Pairs a candidate text with the verdict that `IsValidText` must give for it.
struct Case {
    std::u16string text;
    bool valid;
};

// Keeps ASCII characters and turns every other character into '?', so failure messages stay
// printable; for example u"Ä" becomes "?".
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Checks each case separately and prints the narrowed text on a mismatch, so the message shows
// which text failed.
void ExpectVerdicts(const EditFilter& filter, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(filter.IsValidText(c.text), c.valid) << '"' << Narrow(c.text) << '"';
}

// Builds an integer-mode filter limited to the given bounds.
EditFilter Integer(std::int64_t minimum, std::int64_t maximum)
{
    EditFilter filter;
    filter.SetMode(EditFilter::kInteger);
    filter.SetRange(minimum, maximum);
    return filter;
}

// A default filter accepts anything. Alphanumeric mode plus "_" refuses the hyphen, the blank and
// non-ASCII letters such as "Ä".
TEST(EditFilterTest, AllowedCharacters)
{
    EditFilter filter;
    ExpectVerdicts(filter, {{u"", true}, {u"any text: ä/\\", true}});
    filter.SetAlphanumeric();
    filter.AddAllowedChars(u"_");
    ExpectVerdicts(filter,
                   {{u"", true}, {u"STORE_SCP1", true}, {u"STORE-SCP", false}, {u"AE 1", false}, {u"Ä", false}});
}

TEST(EditFilterTest, IntegerInsideTheRange)
{
    // Every intermediate text must lie in the range: 70000 is refused at its fifth digit.
    ExpectVerdicts(Integer(0, 65535), {{u"", true},
                                       {u"7000", true},
                                       {u"70000", false},
                                       {u"65535", true},
                                       {u"065535", true},
                                       {u"-", false},
                                       {u"-1", false},
                                       {u"12a", false},
                                       {u"1 2", false},
                                       {u"\uFF11", false}}); // a full-width digit
    // A minus sign only first, and only when the minimum is below 0; alone it counts as 0.
    ExpectVerdicts(Integer(-5, 5),
                   {{u"-", true}, {u"-5", true}, {u"-6", false}, {u"5-", false}, {u"--5", false}, {u"6", false}});
    // No in-between state: with a minimum above 9 an empty field takes no first digit.
    ExpectVerdicts(Integer(204800, 2147483647), {{u"2", false}, {u"204800", true}, {u"2048000", true}});
}

TEST(EditFilterTest, IntegerReadAs64BitAndOverflowRefused)
{
    // A number beyond 32 bits is compared as it is, not cut or saturated into the range.
    ExpectVerdicts(Integer(0, 2147483647), {{u"2147483647", true}, {u"2147483648", false}, {u"9999999999", false}});
    // The largest positive value passes and one above it is refused. On the negative side,
    // -9223372036854775807 is the lowest text accepted, because the minimum is one above
    // INT64_MIN.
    ExpectVerdicts(Integer(INT64_MIN + 1, INT64_MAX) /* minimum below 0 */,
                   {{u"9223372036854775807", true},
                    {u"9223372036854775808", false},
                    {u"99999999999999999999", false}, // would wrap around to a small value
                    {u"-9223372036854775807", true},
                    {u"-9223372036854775809", false}});
    // Without `SetRange`, the full signed 64-bit range applies: INT64_MIN itself is accepted and
    // one below it is refused.
    EditFilter full;
    full.SetMode(EditFilter::kInteger);
    ExpectVerdicts(full, {{u"-9223372036854775808", true}, {u"-9223372036854775809", false}});
}

TEST(EditFilterTest, HexadecimalDigits)
{
    // Hex mode takes hex digits in either case only, with no "0x" prefix and no sign.
    EditFilter filter;
    filter.SetHexMode();
    ExpectVerdicts(filter, {{u"", true}, {u"00Ff", true}, {u"0x1F", false}, {u"g", false}, {u"-1", false}});
}

TEST(EditFilterTest, DecimalFraction)
{
    // Two decimals allow at most two digits after the point. Partial inputs such as "3.", ".5" and
    // a lone "-" still pass, while a second point or a comma does not.
    EditFilter filter;
    filter.SetMode(EditFilter::kDecimalFraction);
    filter.SetDecimals(2);
    ExpectVerdicts(filter, {{u"3.14", true},
                            {u"3.141", false},
                            {u"3.", true},
                            {u".5", true},
                            {u"-3.14", true},
                            {u"-", true},
                            {u"3-", false},
                            {u"1.2.3", false},
                            {u"3,14", false}});
    filter.SetDecimals(0); // no limit
    ExpectVerdicts(filter, {{u"3.14159", true}});
}

TEST(EditFilterTest, UnknownModeAcceptsEverything)
{
    EditFilter filter;
    // A mode number the filter does not know imposes no restriction.
    filter.SetMode(7);
    ExpectVerdicts(filter, {{u"anything", true}});
}

TEST(EditFilterTest, SetRangeNeedsMinimumBelowMaximum)
{
    // `SetRange` refuses equal or reversed bounds and keeps the range it had, so "100" is still
    // accepted afterwards.
    EditFilter filter = Integer(0, 100);
    EXPECT_FALSE(filter.SetRange(5, 5));
    EXPECT_FALSE(filter.SetRange(7, 1));
    EXPECT_EQ(filter.GetMinimum(), 0);
    EXPECT_EQ(filter.GetMaximum(), 100);
    EXPECT_TRUE(filter.IsValidText(u"100"));
}

TEST(EditFilterTest, ValuesShownAndReadBack)
{
    EditFilter decimal = Integer(0, 65535);
    EXPECT_EQ(decimal.GetValueFormat("u"), "%u");
    EXPECT_EQ(decimal.FormatValue(104), u"104");
    // `FormatValue` takes values up to the largest unsigned 64-bit number.
    EXPECT_EQ(decimal.FormatValue(UINT64_MAX), u"18446744073709551615");

    EditFilter hex;
    hex.SetHexMode();
    // Hex values are shown upper case and padded to at least four digits, so 16 becomes "0010".
    // Longer values are not cut: 0xABCDE shows as "ABCDE".
    EXPECT_EQ(hex.GetValueFormat("X"), "%04X");
    EXPECT_EQ(hex.FormatValue(16), u"0010");
    EXPECT_EQ(hex.FormatValue(0xABCDE), u"ABCDE");

    struct Read {
        const EditFilter& filter;
        std::u16string text;
        std::uint32_t value;
    };
    // Hex reads at most four digits ("12345" gives 0x1234) and gives 0 when the text starts with a
    // non-hex character. Decimal reads the leading digits ("3.9" gives 3), "-5" wraps to
    // 0xFFFFFFFB, and a number too large for 32 bits gives 0xFFFFFFFF.
    const Read reads[] = {
        {hex, u"00Ff", 255},
        {hex, u"1A", 26},
        {hex, u"12345", 0x1234},
        {hex, u"", 0},
        {hex, u"x1", 0},
        {decimal, u"", 0},
        {decimal, u"104", 104},
        {decimal, u"abc", 0},
        {decimal, u"3.9", 3},
        {decimal, u"-5", 0xFFFFFFFBu},
        {decimal, u"99999999999", 0xFFFFFFFFu},
    };
    for (const Read& r : reads)
        EXPECT_EQ(r.filter.ParseValue(r.text), r.value) << Narrow(r.text);
}

} // namespace
