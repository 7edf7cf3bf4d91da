// Specific Character Set definitions and lists.

#include "Dicom/charset/CharsetDefinition.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

namespace {

// An unknown term is reported as a failure, and whatever definition the lookup left is returned; a
// failed lookup resets it to CharsetDefinition().
CharsetDefinition Term(const std::string& term)
{
    CharsetDefinition definition;
    EXPECT_TRUE(LookupDefinedTerm(term, definition)) << term;
    return definition;
}

std::vector<std::string> Terms(const CharsetDefinitionList& list)
{
    std::vector<std::string> terms;
    for (const auto& d : list.GetDefinitions())
        terms.push_back(d.term);
    return terms;
}

// A null value leaves the element out of the dataset, while "" inserts it with an empty value; the
// cases below treat these two apart.
CharsetDefinitionList ListOf(const char* value)
{
    DcmDataset dataset;
    if (value != nullptr)
        dataset.putAndInsertString(DCM_SpecificCharacterSet, value);
    return CharsetDefinitionList(&dataset);
}

// An absent or empty value gives the single default term "". An empty first value becomes "ISO
// 2022 IR 6". A plain first term followed by extensions is changed to its ISO 2022 form. Of two
// plain terms only the first is kept, and "ISO_IR 14" becomes "ISO_IR 13". Matching is case
// sensitive. GetValue writes "ISO 2022 IR 6" back as an empty first value.
TEST(CharsetDefinitionList, BuiltFromTheItem)
{
    const struct {
        const char* value; // null: no element
        std::vector<std::string> terms;
        bool codeExtension;
        const char* text; // GetValue
    } cases[] = {
        {nullptr, {""}, false, ""},
        {"", {""}, false, ""},
        {"ISO_IR 100", {"ISO_IR 100"}, false, "ISO_IR 100"},
        {"\\ISO 2022 IR 87", {"ISO 2022 IR 6", "ISO 2022 IR 87"}, true, "\\ISO 2022 IR 87"},
        {"ISO 2022 IR 6\\ISO 2022 IR 87", {"ISO 2022 IR 6", "ISO 2022 IR 87"}, true, "\\ISO 2022 IR 87"},
        {"ISO_IR 100\\ISO 2022 IR 87", {"ISO 2022 IR 100", "ISO 2022 IR 87"}, true, "ISO 2022 IR 100\\ISO 2022 IR 87"},
        {"ISO_IR 100\\ISO_IR 101", {"ISO_IR 100"}, false, "ISO_IR 100"},
        {"ISO_IR 14", {"ISO_IR 13"}, false, "ISO_IR 13"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87",
         {"ISO 2022 IR 13", "ISO 2022 IR 87"},
         true,
         "ISO 2022 IR 13\\ISO 2022 IR 87"},
        {"KLINGON", {""}, false, ""},                                 // unknown last term: default
        {"KLINGON\\ISO_IR 100", {"ISO_IR 100"}, false, "ISO_IR 100"}, // unknown earlier: dropped
        {"iso_ir 100", {""}, false, ""},
    };
    for (const auto& c : cases) {
        CharsetDefinitionList list = ListOf(c.value);
        SCOPED_TRACE(c.value ? c.value : "(none)");
        EXPECT_EQ(Terms(list), c.terms);
        EXPECT_EQ(list.IsCodeExtension(), c.codeExtension);
        EXPECT_STREQ(list.GetValue(), c.text);
        EXPECT_FALSE(list.IsReplaced());
    }
    // All three ways of having no value count as default only. A list built with no dataset at all
    // returns a null pointer from GetValue, not "".
    EXPECT_TRUE(ListOf(nullptr).IsDefaultOnly());
    DcmDataset empty;
    EXPECT_TRUE(CharsetDefinitionList(&empty).IsDefaultOnly());
    EXPECT_TRUE(CharsetDefinitionList(nullptr).IsDefaultOnly());
    EXPECT_EQ(CharsetDefinitionList().GetValue(), nullptr);
}

// A refused Add returns EC_CharsetNotAllowed and leaves the list unchanged. A replacing Add sets
// IsReplaced and can drop the code extension state.
TEST(CharsetDefinitionList, AddRules)
{
    // UTF-8 with replace takes over an ISO 2022 list; without replace it is refused.
    CharsetDefinitionList japanese = ListOf("\\ISO 2022 IR 87");
    EXPECT_EQ(japanese.Add(Term("ISO_IR 192"), false), EC_CharsetNotAllowed);
    EXPECT_STREQ(japanese.Add(Term("ISO_IR 192"), false).text(), "Specific character set not allowed");
    EXPECT_EQ(Terms(japanese), (std::vector<std::string>{"ISO 2022 IR 6", "ISO 2022 IR 87"}));
    EXPECT_TRUE(japanese.Add(Term("ISO_IR 192"), true).good());
    EXPECT_EQ(Terms(japanese), std::vector<std::string>{"ISO_IR 192"});
    EXPECT_TRUE(japanese.IsReplaced());
    EXPECT_FALSE(japanese.IsCodeExtension());

    // The default alone becomes the ISO 2022 form plus the new set, without "replaced".
    CharsetDefinitionList plain = ListOf(nullptr);
    EXPECT_TRUE(plain.Add(Term("ISO 2022 IR 87"), false).good());
    EXPECT_EQ(Terms(plain), (std::vector<std::string>{"ISO 2022 IR 6", "ISO 2022 IR 87"}));
    EXPECT_FALSE(plain.IsReplaced());

    // The default alone is replaced by a plain set; one plain set by another only with replace.
    CharsetDefinitionList latin = ListOf(nullptr);
    EXPECT_TRUE(latin.Add(Term("ISO_IR 100"), false).good());
    EXPECT_FALSE(latin.IsReplaced());
    EXPECT_EQ(latin.Add(Term("ISO_IR 144"), false), EC_CharsetNotAllowed);
    EXPECT_TRUE(latin.Add(Term("ISO_IR 144"), true).good());
    EXPECT_EQ(Terms(latin), std::vector<std::string>{"ISO_IR 144"});
    EXPECT_TRUE(latin.IsReplaced());
    // Adding a term the list already holds succeeds without replace.
    EXPECT_TRUE(latin.Add(Term("ISO_IR 144"), false).good()); // already there

    // Code extensions append; a plain set cannot join them.
    CharsetDefinitionList extended = ListOf("ISO_IR 100");
    EXPECT_TRUE(extended.Add(Term("ISO 2022 IR 101"), false).good());
    EXPECT_TRUE(extended.Add(Term("ISO 2022 IR 87"), false).good());
    EXPECT_STREQ(extended.GetValue(), "ISO 2022 IR 100\\ISO 2022 IR 101\\ISO 2022 IR 87");
    // Once the list holds code extensions, a plain set is refused even with replace.
    EXPECT_EQ(extended.Add(Term("ISO_IR 144"), true), EC_CharsetNotAllowed);
    // UTF-8 and GB18030 have no ISO 2022 form
    CharsetDefinitionList utf8 = ListOf("ISO_IR 192");
    EXPECT_EQ(utf8.Add(Term("ISO 2022 IR 87"), false), EC_CharsetNotAllowed);
}

// The empty term gives Default(). Names such as "ISO_IR 87" are not defined terms here, and a
// failed lookup resets the definition. "ISO 2022 IR 13" carries two code elements, each with its
// own table and escape. Contains compares the table and the escape, so the same table with a null
// escape does not match.
TEST(CharsetDefinitionLookups, DefinedTermsAndEscapes)
{
    CharsetDefinition d;
    EXPECT_TRUE(LookupDefinedTerm("", d));
    EXPECT_EQ(d, CharsetDefinition::Default());
    for (const char* notATerm : {"ISO_IR 6", "ISO_IR 87", "ISO_IR 159", "ISO_IR 149", "x"}) {
        SCOPED_TRACE(notATerm);
        EXPECT_FALSE(LookupDefinedTerm(notATerm, d));
        EXPECT_EQ(d, CharsetDefinition());
    }
    EXPECT_TRUE(LookupDefinedTerm("ISO 2022 IR 13", d));
    EXPECT_EQ(d.element, CharsetCodeElement("ISO_IR 13", "\x1b)I"));
    EXPECT_EQ(d.g0Element, CharsetCodeElement("ISO_IR 14", "\x1b(J"));
    EXPECT_EQ(d.FindEscape("ISO_IR 14"), std::optional<std::string>("\x1b(J"));
    EXPECT_EQ(d.FindEscape("ISO_IR 6"), std::nullopt);
    EXPECT_TRUE(d.Contains(CharsetCodeElement("ISO_IR 14", "\x1b(J")));
    EXPECT_FALSE(d.Contains(CharsetCodeElement("ISO_IR 14", nullptr)));

    // The empty term and plain terms map to their ISO 2022 form. Terms with no such form, and
    // terms already in that form, are refused.
    EXPECT_TRUE(ToCodeExtensionDefinition("", d));
    EXPECT_EQ(d.term, "ISO 2022 IR 6");
    EXPECT_TRUE(ToCodeExtensionDefinition("ISO_IR 166", d));
    EXPECT_EQ(d.term, "ISO 2022 IR 166");
    for (const char* term : {"ISO_IR 14", "ISO_IR 192", "GB18030", "ISO 2022 IR 100"})
        EXPECT_FALSE(ToCodeExtensionDefinition(term, d)) << term;

    // The flag reports whether the escape is found in the definition's element field; it is false
    // for the escape held in g0Element. An unknown escape returns false, resets the definition,
    // and the flag is false afterwards.
    bool asElement = true;
    EXPECT_TRUE(LookupEscapeDefinition("\x1b(J", d, asElement));
    EXPECT_EQ(d.term, "ISO 2022 IR 13");
    EXPECT_FALSE(asElement);
    EXPECT_TRUE(LookupEscapeDefinition("\x1b(B", d, asElement));
    EXPECT_EQ(d.term, "ISO 2022 IR 6");
    EXPECT_TRUE(asElement);
    EXPECT_TRUE(LookupEscapeDefinition("\x1b$)C", d, asElement));
    EXPECT_EQ(d.term, "ISO 2022 IR 149");
    asElement = false;
    EXPECT_FALSE(LookupEscapeDefinition("\x1b$(", d, asElement));
    EXPECT_FALSE(asElement);
    EXPECT_EQ(d, CharsetDefinition());

    // FindDefinition searches every definition in the list for the escape and reports its code
    // element and whether that element is multi-byte. When the escape is not found, the element
    // keeps its previous value, as the last check shows.
    CharsetDefinitionList list = ListOf("ISO 2022 IR 13\\ISO 2022 IR 87");
    CharsetCodeElement element;
    bool multiByte = false;
    EXPECT_TRUE(list.FindDefinition("\x1b(J", element, multiByte));
    EXPECT_EQ(element.table, "ISO_IR 14");
    EXPECT_FALSE(multiByte);
    EXPECT_TRUE(list.FindDefinition("\x1b$B", element, multiByte));
    EXPECT_EQ(element.table, "ISO_IR 87");
    EXPECT_TRUE(multiByte);
    EXPECT_FALSE(list.FindDefinition("\x1b(B", element, multiByte));
    EXPECT_EQ(element.table, "ISO_IR 87");
}

// Each sample text is answered by the table expected for its script. The single-byte tables come
// back with a null escape, while the multi-byte ones carry their escape. Text that fits no other
// table gets ISO_IR 192.
TEST(CharsetDefinitionLookups, FindCharsetForText)
{
    const struct {
        std::u16string text;
        CharsetCodeElement element;
    } cases[] = {
        {u"plain", {"ISO_IR 6", nullptr}},        {u"\u00E9", {"ISO_IR 100", nullptr}},
        {u"\u0141", {"ISO_IR 101", nullptr}},     {u"\u0414", {"ISO_IR 144", nullptr}},
        {u"\u0628", {"ISO_IR 127", nullptr}},     {u"\u0394", {"ISO_IR 126", nullptr}},
        {u"\u05E9", {"ISO_IR 138", nullptr}},     {u"\u011F", {"ISO_IR 109", nullptr}},
        {u"\u0101", {"ISO_IR 110", nullptr}},     {u"\uFF94", {"ISO_IR 13", nullptr}},
        {u"\u0E01", {"ISO_IR 166", nullptr}},     {u"\u5C71", {"ISO_IR 87", "\x1b$B"}},
        {u"\u4E02", {"ISO_IR 159", "\x1b$(D"}},   {u"\uAE40", {"ISO_IR 149", "\x1b$)C"}},
        {u"\U0001F600", {"ISO_IR 192", nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.table);
        // The element starts with "stale" in both fields, so the checks prove that
        // FindCharsetForText overwrites both of them.
        CharsetCodeElement element("stale", "stale");
        EXPECT_TRUE(FindCharsetForText(c.text, element));
        EXPECT_EQ(element, c.element) << element.table;
    }
}

} // namespace
