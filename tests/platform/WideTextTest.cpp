/*
 * Checks the UTF-8/UTF-16 conversions Utf8ToWide and WideToUtf8, and the UTF-8 check and escaper
 * IsValidUtf8 and EscapeInvalidUtf8. One test compares both conversions with glibc's iconv over
 * every Unicode scalar value. The others walk fixed tables: well-formed samples, malformed UTF-8
 * that must throw std::range_error, log lines with their expected escaped forms, and unpaired
 * UTF-16 surrogates that must throw. The helpers in the anonymous namespace only build reference
 * data and never call the code under test.
 */
#include "platform/WideText.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// glibc's iconv as an independent reference converter.
std::string Iconv(const char* to, const char* from, const std::string& input)
{
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open failed");
    // UTF-32 takes 4 bytes per scalar, and UTF-8 and UTF-16 take at most 4, so input.size() alone
    // would already fit; doubling and 16 spare bytes add margin. A single iconv call therefore
    // converts everything without an E2BIG retry loop.
    std::string output(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
    iconv_close(handle);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error("iconv failed");
    // outLeft is the part iconv did not fill, so trimming it leaves exactly the converted bytes.
    output.resize(output.size() - outLeft);
    return output;
}

std::u16string FromUtf16Le(const std::string& bytes)
{
    // Two bytes per unit, low byte first, so 3D D8 gives 0xD83D; an odd last byte is dropped by
    // the division.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

} // namespace

TEST(WideText, EveryScalarValueAgreesWithIconv)
{
    // All of U+0000..U+10FFFF except the surrogates, as UTF-32LE, converted by iconv both ways.
    std::string utf32;
    // c is char32_t, so it can reach 0x110000 and end the loop. The skip leaves 1,112,064 scalar
    // values, which is 4,448,256 bytes of UTF-32; the explicit LE encoding needs no byte-order
    // mark.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        for (int shift = 0; shift < 32; shift += 8)
            utf32.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
    const std::string utf8 = Iconv("UTF-8", "UTF-32LE", utf32);
    const std::u16string utf16 = FromUtf16Le(Iconv("UTF-16LE", "UTF-32LE", utf32));
    ASSERT_FALSE(utf8.empty());
    // EXPECT_TRUE on == keeps a failure from printing several megabytes of text.
    EXPECT_TRUE(Utf8ToWide(utf8) == utf16);
    EXPECT_TRUE(WideToUtf8(utf16) == utf8);
}

TEST(WideText, SamplesAndEdges)
{
    // Each pair is checked in both directions. The embedded NUL needs explicit lengths, and the
    // last entry is U+10FFFF, the highest scalar value.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"", u""},
        {"AE_TITLE", u"AE_TITLE"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"M\xc3\xbcller", u"M\u00fcller"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xef\xbb\xbf", u"\ufeff"},         // a byte-order mark is an ordinary character
        {"\xf0\x9d\x84\x9e", u"\U0001d11e"}, // surrogate pair
        {"\xf4\x8f\xbf\xbf", u"\U0010ffff"},
    };
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE("'" + std::string(utf8) + "'");
        EXPECT_TRUE(Utf8ToWide(utf8) == wide) << utf8;
        EXPECT_EQ(WideToUtf8(wide), utf8);
    }
}

TEST(WideText, MalformedUtf8Throws)
{
    const std::vector<std::string> cases = {
        "\x80",     // continuation without a lead byte
        "\xc0\xaf", // overlong '/'
        "\xc1\xbf",
        "\xe0\x80\xaf",     // overlong, three bytes
        "\xf0\x80\x80\xaf", // overlong, four bytes
        "\xed\xa0\x80",     // encoded high surrogate
        "\xed\xbf\xbf",     // encoded low surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
        "\xf5\x80\x80\x80",
        "\xff",
        "\xfe",
        "\xc3\x28", // lead byte followed by a non-continuation
        "a\xc3",    // cut at the end
        "\xe2\x82",
        "\xf0\x9d\x84",
    };
    // Each entry must raise std::range_error; PrintToString shows the offending bytes escaped when
    // one does not.
    for (const std::string& bad : cases)
        EXPECT_THROW(Utf8ToWide(bad), std::range_error) << ::testing::PrintToString(bad);
}

// The check and the escaped form of a log line: valid sequences stay, every other byte becomes
// \xNN.
TEST(WideText, InvalidBytesAreFoundAndEscaped)
{
    const struct {
        std::string text;
        bool valid;
        std::string escaped;
    } cases[] = {
        {"", true, ""},
        {"CT_1", true, "CT_1"},
        {"R\xC3\xA9"
         "sum\xC3\xA9",
         true,
         "R\xC3\xA9"
         "sum\xC3\xA9"},
        {"AR\xE9"
         "CH",
         false, "AR\\xE9CH"},
        {"\xC3\x28", false, "\\xC3("},
        {"a\xF0\x9D\x84", false, "a\\xF0\\x9D\\x84"},
        {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"}, // an encoded surrogate
        {"\xFF\xC3\xA9", false, "\\xFF\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
        EXPECT_EQ(EscapeInvalidUtf8(c.text), c.escaped);
        // The escaped form must always be valid UTF-8, because \xNN is plain ASCII. For example,
        // FF C3 A9 becomes the four characters \xFF followed by the kept é.
        EXPECT_TRUE(IsValidUtf8(EscapeInvalidUtf8(c.text)));
    }
}

TEST(WideText, UnpairedSurrogatesThrow)
{
    // A lone high surrogate, a lone low one, a high one followed by an ordinary unit, and a low
    // one before a high one.
    const std::vector<std::u16string> cases = {
        std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
        std::u16string{u'a', char16_t(0xD83D), u'b'},
        std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, // reversed pair
    };
    for (const std::u16string& bad : cases)
        EXPECT_THROW(WideToUtf8(bad), std::range_error);
}
