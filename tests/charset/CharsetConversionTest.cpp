// Character-set tables and code-page conversion.

#include "Dicom/charset/CharsetConversion.h"
#include "support/DebugCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace {

// Uses a new converter for each call. SelectTable throws for unknown names, and that exception
// passes out of Decode to the test.
std::u16string Decode(const std::string& table, const std::string& bytes)
{
    CCharsetConversion conversion;
    conversion.SelectTable(table);
    return conversion.ToUnicode(bytes);
}

// The tests below treat an empty result as "this text cannot be encoded with this table".
std::string Encode(const std::string& table, const std::u16string& text)
{
    CCharsetConversion conversion;
    conversion.SelectTable(table);
    return conversion.FromUnicode(text);
}

// JisToUnicode takes a single-byte value below 0x100, or a two-byte code with the row in the high
// byte and the cell in the low byte, and returns 0 where no character is defined. Codes whose low
// byte is outside 0x21 to 0x7E (0x2120, 0x3020, 0x307F) return 0, as do row 8 and codes past the
// last kanji.
TEST(JisToUnicode, AnchorCells)
{
    const struct {
        uint16_t code;
        uint16_t unit;
    } cells[] = {
        // single bytes: ASCII, code page 437's upper half, 0xFF empty
        {0x0041, 0x0041},
        {0x0080, 0x00C7},
        {0x00E0, 0x03B1},
        {0x00FE, 0x25A0},
        {0x00FF, 0},
        {0x007F, 0},
        // rows 1 and 2 with the cells where common mappings differ, and the empty row-2 cells
        {0x2121, 0x3000},
        {0x213D, 0x2015},
        {0x2140, 0x005C},
        {0x2141, 0xFF5E},
        {0x2142, 0x2016},
        {0x215D, 0x2212},
        {0x2171, 0x00A2},
        {0x2172, 0x00A3},
        {0x224C, 0x00AC},
        {0x227E, 0x25EF},
        {0x222F, 0},
        {0x2239, 0},
        {0x2242, 0},
        {0x2251, 0},
        {0x226B, 0},
        {0x227A, 0},
        {0x227D, 0},
        // computed rows 3 to 7
        {0x2330, 0xFF10},
        {0x2341, 0xFF21},
        {0x237A, 0xFF5A},
        {0x2421, 0x3041},
        {0x2473, 0x3093},
        {0x2521, 0x30A1},
        {0x2576, 0x30F6},
        {0x2621, 0x0391},
        {0x2631, 0x03A1},
        {0x2632, 0x03A3},
        {0x2638, 0x03A9},
        {0x2639, 0},
        {0x2640, 0},
        {0x2641, 0x03B1},
        {0x2652, 0x03C3},
        {0x2658, 0x03C9},
        {0x2721, 0x0410},
        {0x2727, 0x0401},
        {0x2728, 0x0416},
        {0x2741, 0x042F},
        {0x2742, 0},
        {0x2751, 0x0430},
        {0x2757, 0x0451},
        {0x2771, 0x044F},
        // kanji: levels 1 and 2, the empty end of row 0x4F, the last cells
        {0x3021, 0x4E9C},
        {0x4F53, 0x8155},
        {0x4F54, 0},
        {0x4F7E, 0},
        {0x5021, 0x5F0C},
        {0x7426, 0x7199},
        {0x7427, 0},
        {0x3020, 0},
        {0x307F, 0},
        // row 8 (box drawing), gaps
        {0x2821, 0},
        {0x0100, 0},
        {0x2120, 0},
        {0x2474, 0},
        {0x7E7E, 0},
    };
    // The code is printed in hex so a failing cell can be found in the table above.
    for (const auto& cell : cells)
        EXPECT_EQ(JisToUnicode(cell.code), cell.unit) << std::hex << "code 0x" << cell.code;
}

// ISO_IR 87 text is decoded two bytes at a time.
TEST(CCharsetConversion, DecodesJisTwoBytesAtATime)
{
    EXPECT_EQ(Decode("ISO_IR 87", "\x30\x21"), u"\u4E9C");
    EXPECT_EQ(Decode("ISO_IR 87", "\x24\x22\x26\x32\x27\x27\x27\x51"), u"\u3042\u03A3\u0401\u0430");
    // an odd byte at the end is decoded alone; a code without a character keeps its place
    EXPECT_EQ(Decode("ISO_IR 87", "\x30\x21\x41"), u"\u4E9C\u0041");
    // A u16string holding one zero unit is built explicitly, because a u"\0" literal would be read
    // as an empty C string.
    EXPECT_EQ(Decode("ISO_IR 87", "\x28\x21"), std::u16string(1, u'\0'));
}

// For ISO_IR 159 the encoder returns the same two bytes the decoder accepted. An unmapped pair
// decodes to a zero unit, and ASCII cannot be encoded.
TEST(CCharsetConversion, JisX0212ThroughTheEucJpConverter)
{
    // 0x3021 of JIS X 0212 is U+4E02; the encoder gives the same two bytes back.
    EXPECT_EQ(Decode("ISO_IR 159", "\x30\x21"), u"\u4E02");
    EXPECT_EQ(Encode("ISO_IR 159", u"\u4E02"), "\x30\x21");
    EXPECT_EQ(Decode("ISO_IR 159", "\x21\x21"), std::u16string(1, u'\0'));
    EXPECT_EQ(Encode("ISO_IR 159", u"A"), "");
}

TEST(CCharsetConversion, EncodesJisAsTheInverseOfDecoding)
{
    EXPECT_EQ(Encode("ISO_IR 87", u"\u5C71\u7530"), "\x3B\x33\x45\x44");
    EXPECT_EQ(Encode("ISO_IR 87", u"\uFF5E"), "\x21\x41");
    // ASCII, and the value delimiter, stay with the single-byte sets
    EXPECT_EQ(Encode("ISO_IR 87", u"A"), "");
    EXPECT_EQ(Encode("ISO_IR 87", u"\\"), "");
    EXPECT_EQ(Encode("ISO_IR 87", u"\u5C71A"), "");
    // This walks every code from the first to the last mapped one. It skips low bytes outside 0x21
    // to 0x7E, codes with no character, and 0x2140, which maps to a backslash, the character kept
    // out of this set. Each remaining character must encode to two bytes that decode back to it.
    for (uint16_t code = 0x2121; code <= 0x7426; ++code) {
        const char16_t unit = JisToUnicode(code);
        if ((code & 0xFF) < 0x21 || (code & 0xFF) > 0x7E || unit == 0 || unit == u'\\')
            continue;
        const std::string bytes = Encode("ISO_IR 87", std::u16string(1, unit));
        ASSERT_EQ(bytes.size(), 2u) << std::hex << code;
        EXPECT_EQ(Decode("ISO_IR 87", bytes), std::u16string(1, unit)) << std::hex << code;
    }
}

// The ISO_IR 13 decoder also accepts two-byte sequences. ISO_IR 192 is lenient, so a byte it
// cannot decode becomes U+FFFD instead of throwing. Empty input gives empty output.
TEST(CCharsetConversion, CodePageTables)
{
    EXPECT_EQ(Decode("ISO_IR 100", "\xE9"), u"\u00E9");
    EXPECT_EQ(Decode("ISO_IR 144", "\xBB\xEE"), u"\u041B\u044E");
    EXPECT_EQ(Decode("ISO_IR 13", "\xD4\xCF"), u"\uFF94\uFF8F");
    EXPECT_EQ(Decode("ISO_IR 13", "\x83\x5C"), u"\u30BD"); // two-byte Shift-JIS still decodes
    EXPECT_EQ(Decode("ISO_IR 149", "\xB1\xE8"), u"\uAE40");
    EXPECT_EQ(Decode("GB18030", "\xCD\xF5"), u"\u738B");
    EXPECT_EQ(Decode("ISO_IR 192", "\xE7\x8E\x8B"), u"\u738B");
    EXPECT_EQ(Decode("ISO_IR 192", "a\xFF"), u"a\uFFFD"); // lenient
    EXPECT_EQ(Decode("ISO_IR 14", "AB"), u"AB");
    EXPECT_EQ(Decode("ISO_IR 6", ""), u"");
}

// On a strict table, one invalid byte makes the whole call throw
// CCharsetConversionExceptionNoTable, even after a valid prefix such as "abc", and no partial text
// is returned. The message starts with "Cannot convert to Unicode (" and ends with a newline.
TEST(CCharsetConversion, StrictDecodingFailsWhole)
{
    for (const auto& [table, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"ISO_IR 6", "abc\xE9"}, {"ISO_IR 109", "\xA5"}, {"ISO_IR 13", "\x83"}}) {
        try {
            Decode(table, bytes);
            ADD_FAILURE() << table << " decoded invalid bytes";
        } catch (const CCharsetConversionExceptionNoTable& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot convert to Unicode (", 0), 0u) << e.what();
            EXPECT_EQ(std::string(e.what()).back(), '\n');
        }
    }
}

// Text is composed before lookup, so "e" followed by U+0301 encodes as the single byte that U+00E9
// gives. A character missing from the table empties the whole result. On lenient tables a lone
// surrogate becomes the UTF-8 bytes of U+FFFD, and GB18030 encodes even characters outside the
// basic plane.
TEST(CCharsetConversion, Encoding)
{
    EXPECT_EQ(Encode("ISO_IR 6", u"\u00E9"), "");
    EXPECT_EQ(Encode("ISO_IR 100", u"\u00E9"), "\xE9");
    EXPECT_EQ(Encode("ISO_IR 100", u"e\u0301"), "\xE9"); // composed first
    EXPECT_EQ(Encode("ISO_IR 100", u"Mu\u0308ller"), "M\xFCller");
    EXPECT_EQ(Encode("ISO_IR 100", u"\u0142"), "");
    EXPECT_EQ(Encode("ISO_IR 101", u"\u0141"), "\xA3");
    EXPECT_EQ(Encode("ISO_IR 100", u""), "");
    // "ISO_IR 13" holds the one-byte characters only
    EXPECT_EQ(Encode("ISO_IR 13", u"\uFF94A"), "\xD4"
                                               "A");
    EXPECT_EQ(Encode("ISO_IR 13", u"\u5C71"), "");
    // lenient tables never give an empty result for text they hold
    EXPECT_EQ(Encode("ISO_IR 192", u"\u738B"), "\xE7\x8E\x8B");
    EXPECT_EQ(Encode("ISO_IR 192", u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Encode("GB18030", u"\u738B"), "\xCD\xF5");
    EXPECT_FALSE(Encode("GB18030", u"\U0001F600").empty());
}

TEST(CCharsetConversion, LenientIso2022JapaneseCountsOnlyWhatComesBack)
{
    EXPECT_EQ(Encode("ISO_IR 14", u"Yamada"), "Yamada");
    // Each of these is a non-ASCII character from a different script; ISO_IR 14 encodes none of
    // them.
    for (const std::u16string text : {u"\u0E01", u"\uAE40", u"\u5C71", u"\uFF94", u"\u00E9"})
        EXPECT_EQ(Encode("ISO_IR 14", text), "");
}

// Table names must match exactly, so a trailing space, lower case or an empty name is rejected. A
// rejected name throws, and it also clears the previous valid selection: GetTable becomes "" and
// GetCodePage becomes 0.
TEST(CCharsetConversion, SelectTable)
{
    CCharsetConversion conversion;
    conversion.SelectTable("ISO_IR 100");
    EXPECT_EQ(conversion.GetCodePage(), 28591);
    EXPECT_FALSE(conversion.IsLenient());
    conversion.SelectTable("ISO_IR 192");
    EXPECT_EQ(conversion.GetCodePage(), 65001);
    EXPECT_TRUE(conversion.IsLenient());
    for (const std::string name : {"ISO_IR 100 ", "iso_ir 100", ""}) {
        SCOPED_TRACE("'" + name + "'");
        try {
            conversion.SelectTable(name);
            ADD_FAILURE() << "'" << name << "' selected";
        } catch (const CCharsetConversionExceptionNoTable& e) {
            EXPECT_STREQ(e.what(), "The requested ISO table doesn't exist");
        }
        EXPECT_EQ(conversion.GetTable(), "");
        EXPECT_EQ(conversion.GetCodePage(), 0);
    }
}

// Each failure writes one message to the debug channel, prefixed with the source file name and
// line number. The conversion message ends in two newlines: one from the message text itself and
// one added after it.
TEST(CCharsetConversion, DiagnosticsGoToTheDebugChannel)
{
    TestSupport::DebugCapture capture;
    CCharsetConversion conversion;
    EXPECT_THROW(conversion.SelectTable("ISO_IR 99"), CCharsetConversionExceptionNoTable);
    conversion.SelectTable("ISO_IR 6");
    EXPECT_THROW(conversion.ToUnicode("\xE9"), CCharsetConversionExceptionNoTable);
    const std::vector<std::string> texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(std::regex_match(texts[0], std::regex(".*CharsetConversion\\.cpp\\([0-9]+\\): The requested ISO "
                                                      "table doesn't exist\n")))
        << texts[0];
    EXPECT_TRUE(std::regex_match(texts[1], std::regex(".*CharsetConversion\\.cpp\\([0-9]+\\): Cannot convert to "
                                                      "Unicode \\(84: Invalid or incomplete multibyte or wide "
                                                      "character\\)\n\n")))
        << texts[1];
}

// CanEncode answers for a table it knows, and throws, rather than returning false, for a table
// name it does not know.
TEST(CCharsetConversion, CanEncodeAndFormatError)
{
    EXPECT_TRUE(CanEncode("ISO_IR 126", u"\u0394"));
    EXPECT_FALSE(CanEncode("ISO_IR 126", u"\u0414"));
    EXPECT_THROW(CanEncode("ISO_IR 999", u"a"), CCharsetConversionExceptionNoTable);

    char buffer[128];
    // The output has the form "<text> (<code>: <system message>)\n".
    CCharsetConversion::FormatError(buffer, sizeof buffer, "Cannot convert to Unicode", 84);
    EXPECT_STREQ(buffer, "Cannot convert to Unicode (84: Invalid or incomplete multibyte or wide "
                         "character)\n");
    char small[8];
    // The output is cut to fit the buffer: 8 bytes hold the 7 characters "Cannot " and the
    // terminator.
    CCharsetConversion::FormatError(small, sizeof small, "Cannot", 84);
    EXPECT_STREQ(small, "Cannot ");
}

} // namespace
