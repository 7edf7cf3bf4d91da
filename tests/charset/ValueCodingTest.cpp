// Decoding and encoding of single values under an item's Specific Character Set.

#include "Dicom/charset/CharsetConversion.h"
#include "Dicom/charset/DcmUnicodeItem.h"

#include <gtest/gtest.h>

#include <functional>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

namespace {

// Always holds Patient ID "ID", so the dataset is never empty; a term is added only when a charset
// is given.
struct Item {
    DcmDataset dataset;

    explicit Item(const char* charset = nullptr)
    {
        dataset.putAndInsertString(DCM_PatientID, "ID");
        if (charset != nullptr)
            dataset.putAndInsertString(DCM_SpecificCharacterSet, charset);
    }

    // Returns "(none)" when no term is declared, so that case stays apart from an empty term.
    std::string Charset()
    {
        const char* value = nullptr;
        return dataset.findAndGetString(DCM_SpecificCharacterSet, value).good() && value ? value : "(none)";
    }
    // A null list makes the call use the item's own (0008,0005). Encode can therefore change the
    // dataset's term, which the ValueEncoding tests then read back through Charset().
    std::u16string Decode(const std::string& bytes) { return DcmUnicodeItem::ToUnicode(dataset, bytes, nullptr); }
    std::string Encode(const std::u16string& text) { return DcmUnicodeItem::FromUnicode(dataset, text, nullptr); }
};

// Splits one value into segments under the term `charset`. Each segment carries its text, the
// table that decodes it, and the delimiter that ended it.
std::vector<CharsetSegment> Split(const char* charset, const std::string& value)
{
    Item item(charset);
    CharsetDefinitionList list(&item.dataset);
    std::vector<CharsetSegment> segments;
    DcmUnicodeItem::SplitAtEscapes(value, list, segments);
    return segments;
}

// Writes each segment as "[text|table|separator]"; a segment that ends the value has an empty
// separator.
std::string Describe(const std::vector<CharsetSegment>& segments)
{
    std::string text;
    for (const auto& s : segments)
        text += "[" + s.text + "|" + s.table + "|" + s.separator + "]";
    return text;
}

// Passes only when a std::runtime_error is thrown with exactly `message`. Any other exception type
// is left to propagate, and gtest then reports it.
void ExpectRuntimeError(const std::function<void()>& body, const std::string& message)
{
    try {
        body();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
}

// Without code extensions, every segment uses ISO_IR 6 and ends at "^" or "=". An empty value
// gives no segments, and "^^" gives one empty segment.
TEST(ValueDecoding, SegmentsWithoutCodeExtensions)
{
    EXPECT_EQ(Describe(Split(nullptr, "A^B")), "[A|ISO_IR 6|^][B|ISO_IR 6|]");
    EXPECT_EQ(Describe(Split(nullptr, "A^^B=")), "[A|ISO_IR 6|^][|ISO_IR 6|^][B|ISO_IR 6|=]");
    EXPECT_EQ(Describe(Split("ISO_IR 100", "")), "");
    EXPECT_EQ(Item().Decode("A^B"), u"A^B");
    // a delimiter byte inside a two-byte character does not cut it
    EXPECT_EQ(Describe(Split("ISO_IR 13", "\x83\x5C^x")), "[\x83\x5C|ISO_IR 13|^][x|ISO_IR 13|]");
    EXPECT_EQ(Item("ISO_IR 13").Decode("\x83\x5C^\xD4"), u"\u30BD^\uFF94");
    EXPECT_EQ(Item("GB18030").Decode("\x81\x5C\\\x81\x30\x81\x30"), u"\u4E57\\\u0080");
    // escape bytes are plain bytes of the single set
    EXPECT_EQ(Item().Decode("a\x1b(Cb"), u"a\x1b(Cb");
    EXPECT_EQ(Item().Decode("a\x1b"), u"a\x1b");
}

// A table switches at each escape. The return to ASCII just before "^" produces an empty ISO_IR 6
// segment, and that segment carries the "^" delimiter.
TEST(ValueDecoding, SegmentsWithEscapes)
{
    const std::string value = "Yamada^Tarou=\x1b$B;3ED\x1b(B^Taro";
    EXPECT_EQ(Describe(Split("\\ISO 2022 IR 87", value)),
              "[Yamada|ISO_IR 6|^][Tarou|ISO_IR 6|=][;3ED|ISO_IR 87|][|ISO_IR 6|^]"
              "[Taro|ISO_IR 6|]");
    EXPECT_EQ(Item("\\ISO 2022 IR 87").Decode(value), u"Yamada^Tarou=\u5C71\u7530^Taro");
    // a kanji whose second byte is "^" (ma) stays whole
    EXPECT_EQ(Item("\\ISO 2022 IR 87").Decode("\x1b$B$d$^$@\x1b(B"), u"\u3084\u307E\u3060");
    // line breaks: every byte once, nothing after the last segment
    EXPECT_EQ(Item("\\ISO 2022 IR 87").Decode("ab\r\n\x1b$B;3\x1b(B\r\ncd"), u"ab\r\n\u5C71\r\ncd");
    // G1 sets read the bytes with the high bit, G0 the others
    EXPECT_EQ(Item("ISO 2022 IR 100\\ISO 2022 IR 101").Decode("M\xFCller \x1b-B\xA3ukasz"), u"M\u00FCller \u0141ukasz");
    EXPECT_EQ(Item("\\ISO 2022 IR 149").Decode("Hong^\x1b$)C\xFB\xF3^A"), u"Hong^\u6D2A^A");
}

// Decoding through a list adds the set that an escape needs to the list, and the list is a copy of
// the dataset's term. The dataset keeps "ISO_IR 100".
TEST(ValueDecoding, MissingSetsAreAddedFromTheEscapes)
{
    Item item("ISO_IR 100");
    CharsetDefinitionList list(&item.dataset);
    EXPECT_EQ(DcmUnicodeItem::ToUnicode(item.dataset, "M\xFCller \x1b$B;3ED\x1b(B", &list),
              u"M\u00FCller \u5C71\u7530");
    EXPECT_STREQ(list.GetValue(), "ISO 2022 IR 100\\ISO 2022 IR 87");
    EXPECT_EQ(item.Charset(), "ISO_IR 100"); // the item itself is not changed

    // AddMissingCharsetsFlag is global state. With it off, an undeclared escape throws; it is set
    // back to true so the next check, and any later tests, see the default.
    AddMissingCharsetsFlag.set(OFFalse);
    EXPECT_THROW(Item("ISO 2022 IR 100").Decode("\x1b$B;3"), std::runtime_error);
    AddMissingCharsetsFlag.set(OFTrue);
    EXPECT_EQ(Item("ISO 2022 IR 100").Decode("\x1b$B;3"), u"\u5C71");
}

// A value that ends right after the escape bytes and an escape to an unknown set give two
// different messages. A byte outside the strict table throws that table's own exception.
TEST(ValueDecoding, BadEscapesUnderCodeExtensions)
{
    ExpectRuntimeError([] { Item("\\ISO 2022 IR 87").Decode("ab\x1b$"); },
                       "Invalid escape character (string end reached)");
    ExpectRuntimeError([] { Item("\\ISO 2022 IR 87").Decode("ab\x1b(Cd"); },
                       "Encountered invalid escape character (invalid escape specific character "
                       "set information)");
    // bytes a strict table rejects: the table's exception, nothing partial
    EXPECT_THROW(Item("\\ISO 2022 IR 87").Decode("ab\xE9"), CCharsetConversionExceptionNoTable);
}

TEST(ValueEncoding, ExtendsTheItemsSets)
{
    // Each Item starts a separate dataset. Encode adds or rewrites the term only as far as the
    // text needs.
    Item latin;
    EXPECT_EQ(latin.Encode(u"M\u00FCller"), "M\xFCller");
    EXPECT_EQ(latin.Charset(), "ISO_IR 100");

    Item polish("ISO_IR 100");
    // A second single-byte set moves both sets to their ISO 2022 terms, and the value gains an
    // escape before the Latin-2 byte.
    EXPECT_EQ(polish.Encode(u"M\u00FCller \u0141ukasz"), "M\xFCller \x1b-B\xA3ukasz");
    EXPECT_EQ(polish.Charset(), "ISO 2022 IR 100\\ISO 2022 IR 101");

    Item thai;
    EXPECT_EQ(thai.Encode(u"\u0E01"), "\xA1");
    EXPECT_EQ(thai.Charset(), "ISO_IR 166");

    Item composed("ISO_IR 100");
    // "e" followed by the combining accent is composed into a single Latin-1 byte, so no new set
    // is needed.
    EXPECT_EQ(composed.Encode(u"cafe\u0301"), "caf\xE9");
    EXPECT_EQ(composed.Charset(), "ISO_IR 100");

    // a character only UTF-8 holds: the default set gives way, the ASCII bytes stay valid
    Item emoji;
    EXPECT_EQ(emoji.Encode(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji.Charset(), "ISO_IR 192");

    // A lone high surrogate is written as the UTF-8 replacement character.
    Item lone("ISO_IR 192");
    EXPECT_EQ(lone.Encode(u"ab\xD800"), "ab\xEF\xBF\xBD");
}

TEST(ValueEncoding, Iso2022Escapes)
{
    // The item's term is never changed by these writes.
    Item japanese("\\ISO 2022 IR 87");
    // G0 returns to ASCII at the end of the value and before the value delimiter
    EXPECT_EQ(japanese.Encode(u"\u5C71\u7530"), "\x1b$B;3ED\x1b(B");
    EXPECT_EQ(japanese.Encode(u"\u5C71\\\u7530"), "\x1b$B;3\x1b(B\\\x1b$BED\x1b(B");
    EXPECT_EQ(japanese.Encode(u"Yamada \u5C71 Taro"), "Yamada \x1b$B;3\x1b(B Taro");
    EXPECT_EQ(japanese.Charset(), "\\ISO 2022 IR 87");

    Item katakana("ISO 2022 IR 13\\ISO 2022 IR 87");
    // With IR 13 first, the return after the kanji designates that set again, and the katakana
    // before it stays as single high-bit bytes.
    EXPECT_EQ(katakana.Encode(u"\uFF94\uFF8F\u5C71"), "\xD4\xCF\x1b$B;3\x1b(J");

    Item korean("\\ISO 2022 IR 149");
    // Korean is designated into G1 and no return escape follows, even when an ASCII letter comes
    // after it.
    EXPECT_EQ(korean.Encode(u"\u6D2A"), "\x1b$)C\xFB\xF3");
    EXPECT_EQ(korean.Encode(u"\uAE40A"), "\x1b$)C\xB1\xE8"
                                         "A");

    // A G1 set whose seven-bit bytes would fall into a two-byte G0 set gets ASCII back first.
    Item mixed("ISO 2022 IR 100\\ISO 2022 IR 87");
    const std::string bytes = mixed.Encode(u"\u5C71\u00E9x");
    EXPECT_EQ(bytes, "\x1b$B;3\x1b(B\xE9x");
    EXPECT_EQ(mixed.Decode(bytes), u"\u5C71\u00E9x");
}

// Kanji is not in the declared Latin-1 or in any set it could join here, so the item goes to
// UTF-8, and the name already stored is re-encoded as well.
TEST(ValueEncoding, SetsOutsideTheDefinedTermsTurnTheItemToUtf8)
{
    Item item("ISO_IR 100");
    item.dataset.putAndInsertString(DCM_PatientName, "M\xFCller^Hans");
    EXPECT_EQ(item.Encode(u"\u5C71\u7530"), "\xE5\xB1\xB1\xE7\x94\xB0");
    EXPECT_EQ(item.Charset(), "ISO_IR 192");
    const char* name = nullptr;
    ASSERT_TRUE(item.dataset.findAndGetString(DCM_PatientName, name).good());
    EXPECT_STREQ(name, "M\xC3\xBCller^Hans");

    Item korean;
    EXPECT_EQ(korean.Encode(u"\uAE40"), "\xEA\xB9\x80");
    EXPECT_EQ(korean.Charset(), "ISO_IR 192");
}

// Each row must keep its declared term unchanged and decode back to the exact text it encoded.
TEST(ValueEncoding, RoundTripsThroughEachSet)
{
    const struct {
        const char* charset;
        std::u16string text;
    } cases[] = {
        {"ISO_IR 100", u"\u00C4neas R\u00FCdiger"},
        {"ISO_IR 101", u"\u0141ukasz"},
        {"ISO_IR 109", u"\u011Ferek"},
        {"ISO_IR 110", u"\u0101bols"},
        {"ISO_IR 144", u"\u041B\u044E\u043A"},
        {"ISO_IR 127", u"\u0642\u0628\u0627\u0646\u064A"},
        {"ISO_IR 126", u"\u0394\u03B9\u03BF"},
        {"ISO_IR 138", u"\u05E9\u05E8\u05D5\u05DF"},
        {"ISO_IR 148", u"\u0130stanbul"},
        {"ISO_IR 13", u"\uFF94\uFF8F\uFF80\uFF9E"},
        {"ISO_IR 166", u"\u0E01\u0E02"},
        {"ISO_IR 192", u"\u738B \u5C0F\u6771 \U0001F600"},
        {"GB18030", u"\u738B\u5C0F\u4E1C"},
        {"\\ISO 2022 IR 87", u"\u5C71\u7530 \u592A\u90CE=\u3084\u307E\u3060"},
        {"\\ISO 2022 IR 159", u"\u4E02A"},
        {"\\ISO 2022 IR 149", u"\uD64D\uAE38\uB3D9 Hong"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", u"\uFF94\uFF8F\uFF80\uFF9E=\u5C71\u7530"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        Item item(c.charset);
        const std::string bytes = item.Encode(c.text);
        EXPECT_EQ(item.Charset(), c.charset);
        EXPECT_EQ(item.Decode(bytes), c.text);
    }
}

} // namespace
