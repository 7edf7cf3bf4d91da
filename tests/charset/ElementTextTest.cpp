// Reading and writing element text in Unicode, and converting whole items.

#include "Dicom/charset/DcmUnicodeItem.h"
#include "Dicom/core/DcmUtils.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace {

// Returns the stored bytes with no conversion, or "(none)" when the element is absent, which keeps
// that case apart from an empty value.
std::string Raw(DcmItem& item, const DcmTagKey& key)
{
    const char* value = nullptr;
    Uint32 length = 0;
    if (item.findAndGetString(key, value, length).bad())
        return "(none)";
    return value != nullptr ? std::string(value, length) : std::string();
}

// The text starts as "(unchanged)", so a call that succeeds but writes nothing shows up as that
// text. A failure records the condition's message and returns whatever the string holds.
std::u16string Read(DcmItem& item, const DcmTagKey& key, bool nested = false)
{
    std::u16string text = u"(unchanged)";
    const OFCondition status = DcmUnicodeItem::GetUnicodeString(item, key, text, nested);
    EXPECT_TRUE(status.good()) << status.text();
    return text;
}

// In the toolkit's findOrCreateSequenceItem, position -2 appends a new item, creating the sequence
// if it is not there yet. Each call therefore adds one more item.
DcmItem* AddNestedItem(DcmItem& parent, const DcmTagKey& sequenceKey)
{
    DcmItem* item = nullptr;
    EXPECT_TRUE(parent.findOrCreateSequenceItem(sequenceKey, item, -2).good());
    return item;
}

TEST(ElementText, ReadsIntoBuffers)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset.putAndInsertString(DCM_PatientName, "M\xFCller^Hans");
    dataset.putAndInsertString(DCM_PatientID, "ABCDE");
    dataset.putAndInsertString(DCM_PatientSex, "\xE9");
    dataset.putAndInsertString(DCM_PatientAge, "");

    char16_t* allocated = nullptr;
    size_t size = 0;
    // With a null pointer the function allocates the buffer, and the caller frees it with
    // delete[]. Size 12 is the 11 units of the name plus the terminating NUL.
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientName, allocated, &size).good());
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::u16string(allocated), u"M\u00FCller^Hans");
    delete[] allocated;

    // Prefilled with 'x' so the test can tell whether the call wrote anything. "ABCDE" needs 6
    // units with its NUL, so a size of 5 is refused with code 0x53 and the buffer stays as it was.
    char16_t small[5] = {u'x', u'x', u'x', u'x', 0};
    size = 5;
    char16_t* buffer = small;
    const OFCondition tooSmall = DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientID, buffer, &size);
    EXPECT_EQ(tooSmall.code(), 0x53);
    EXPECT_STREQ(tooSmall.text(), "Buffer too small");
    EXPECT_EQ(std::u16string(small), u"xxxx");
    // a caller's buffer without its size is refused rather than guessed
    EXPECT_EQ(DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientID, buffer, nullptr), EC_IllegalParameter);

    // Exactly 5 letters plus the NUL. The call succeeds, and it reports the size used, 6, back
    // through `size`.
    char16_t six[6];
    buffer = six;
    size = 6;
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientID, buffer, &size).good());
    EXPECT_EQ(std::u16string(six), u"ABCDE");
    EXPECT_EQ(size, 6u);

    // absent: the toolkit's condition; empty: good, nothing written
    char16_t* none = nullptr;
    // An absent tag gives the toolkit's own EC_TagNotFound. An empty value succeeds without
    // allocating, so the pointer stays null.
    EXPECT_EQ(DcmUnicodeItem::GetUnicodeString(dataset, DCM_StudyID, none, nullptr), EC_TagNotFound);
    EXPECT_TRUE(DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientAge, none, nullptr).good());
    EXPECT_EQ(none, nullptr);
    // other VRs are widened byte by byte, numbers as text
    EXPECT_EQ(Read(dataset, DCM_PatientSex), u"\u00E9");
    // Bits Stored is a binary US value; it is read back as its decimal text.
    dataset.putAndInsertUint16(DCM_BitsStored, 12);
    EXPECT_EQ(Read(dataset, DCM_BitsStored), u"12");
}

// A broken escape under ISO 2022 becomes condition 0x4D with the toolkit's message. The output
// string keeps its earlier value instead of holding part of a result.
TEST(ElementText, ReadFailuresBecomeConditions)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    dataset.putAndInsertString(DCM_PatientName, "ab\x1b(C");
    std::u16string text = u"kept";
    const OFCondition status = DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientName, text);
    EXPECT_EQ(status.code(), 0x4D);
    EXPECT_STREQ(status.text(), "Encountered invalid escape character (invalid escape specific "
                                "character set information)");
    EXPECT_EQ(text, u"kept");
}

TEST(ElementText, Writes)
{
    DcmDataset dataset;
    // An empty string is stored as an empty value on an item that declares no set at all.
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(dataset, DCM_PatientID, u"").good());
    EXPECT_EQ(Raw(dataset, DCM_PatientID), "");

    // an accented letter in a Person Name's first group takes the item to UTF-8 ...
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(dataset, DCM_PatientName, u"J\u00E9r\u00F4me^Buc").good());
    // The whole item's term becomes "ISO_IR 192", and the name is stored as UTF-8.
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Raw(dataset, DCM_PatientName), "J\xC3\xA9r\xC3\xB4me^Buc");

    // ... in another text VR it adds "ISO_IR 100"
    DcmDataset latin;
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(latin, DCM_StudyDescription, u"Th\u00E9").good());
    // Here only the missing term is added, and the value is stored as one Latin-1 byte per
    // character.
    EXPECT_EQ(Raw(latin, DCM_SpecificCharacterSet), "ISO_IR 100");
    EXPECT_EQ(Raw(latin, DCM_StudyDescription), "Th\xE9");

    // an empty first group (ideographic and phonetic only) also takes it to UTF-8
    DcmDataset japanese;
    japanese.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(japanese, DCM_PatientName, u"=\u5C71\u7530^\u592A\u90CE").good());
    EXPECT_EQ(Raw(japanese, DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Read(japanese, DCM_PatientName), u"=\u5C71\u7530^\u592A\u90CE");

    // replace flag and the end at the first NUL
    EXPECT_FALSE(DcmUnicodeItem::PutUnicodeString(latin, DCM_StudyDescription, u"x", false).good());
    // The string's explicit length of 5 includes the NUL, but only the units before it are stored.
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(latin, DCM_StudyDescription, std::u16string(u"ab\0cd", 5)).good());
    EXPECT_EQ(Raw(latin, DCM_StudyDescription), "ab");

    // other VRs: one byte per unit; a wider character is refused, nothing stored
    EXPECT_TRUE(DcmUnicodeItem::PutUnicodeString(latin, DCM_PatientSex, u"\u00E9").good());
    EXPECT_EQ(Raw(latin, DCM_PatientSex), "\xE9");
    const OFCondition wide = DcmUnicodeItem::PutUnicodeString(latin, DCM_PatientSex, u"\u5C71");
    EXPECT_EQ(wide.code(), 0x4D);
    EXPECT_EQ(Raw(latin, DCM_PatientSex), "\xE9");
}

// The backslash separates two values (VM 2). Both first groups are ASCII, so the item keeps "\ISO
// 2022 IR 87" and the text reads back with its delimiters.
TEST(ElementText, MultiValuedTextKeepsItsDelimiters)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    const std::u16string names = u"Yamada^Tarou=\u5C71\u7530^\u592A\u90CE\\Yamada^Hanako=\u5C71\u7530";
    ASSERT_TRUE(DcmUnicodeItem::PutUnicodeString(dataset, DCM_OtherPatientNames, names).good());
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");
    DcmElement* element = nullptr;
    ASSERT_TRUE(dataset.findAndGetElement(DCM_OtherPatientNames, element).good());
    EXPECT_EQ(element->getVM(), 2u);
    EXPECT_EQ(Read(dataset, DCM_OtherPatientNames), names);
}

TEST(ElementText, Utf8ThroughTheDatasetHelpers)
{
    // What the attribute rules read and write: UTF-8 whatever the item's character set.
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset.putAndInsertString(DCM_PatientName, "M\xFCller^Hans");
    std::string value;
    // getStringValue returns UTF-8 even though the stored bytes are Latin-1.
    ASSERT_TRUE(Dicom::getStringValue(&dataset, DCM_PatientName, value, false).good());
    EXPECT_EQ(value, "M\xC3\xBCller^Hans");

    const struct {
        DcmTagKey key;
        const char* utf8;
        const char* charset; // (0008,0005) afterwards
    } writes[] = {
        {DCM_StudyDescription, "Caf\xC3\xA9", "ISO_IR 100"},
        {DCM_SeriesDescription,
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "ISO 2022 IR 100\\ISO 2022 IR 101"},
        {DCM_InstitutionName, "\xE5\xB1\xB1\xE7\x94\xB0", "ISO_IR 192"},
    };
    // The writes run in order on one dataset. The term grows from "ISO_IR 100", to the ISO 2022
    // pair, to "ISO_IR 192", and each value must read back as the UTF-8 that was written.
    for (const auto& w : writes) {
        SCOPED_TRACE(w.utf8);
        ASSERT_TRUE(Dicom::putStringValue(&dataset, w.key, w.utf8, true).good());
        EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), w.charset);
        value.clear();
        ASSERT_TRUE(Dicom::getStringValue(&dataset, w.key, value, false).good());
        EXPECT_EQ(value, w.utf8);
    }
    // every earlier value reads the same after the item went to UTF-8
    ASSERT_TRUE(Dicom::getStringValue(&dataset, DCM_SeriesDescription, value, false).good());
    EXPECT_EQ(value, "\xC5\x81\xC3\xB3"
                     "d\xC5\xBA");
    ASSERT_TRUE(Dicom::getStringValue(&dataset, DCM_PatientName, value, false).good());
    EXPECT_EQ(value, "M\xC3\xBCller^Hans");
    // text that is not UTF-8 is the caller's error
    EXPECT_THROW(Dicom::putStringValue(&dataset, DCM_StudyDescription, "\xFF", true), std::range_error);
}

// The nested item declares no set. It is converted under its parent's set and gains no term of its
// own. Modality is not a charset VR, so its bytes stay the same.
TEST(ItemConversion, ToUtf8)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    dataset.putAndInsertString(DCM_PatientName, "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
    dataset.putAndInsertString(DCM_Modality, "OT");
    DcmItem* nested = AddNestedItem(dataset, DCM_RequestedProcedureCodeSequence);
    nested->putAndInsertString(DCM_CodeMeaning, "\x1b$B$d$^$@\x1b(B");

    CharsetDefinition utf8;
    ASSERT_TRUE(LookupDefinedTerm("ISO_IR 192", utf8));
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, utf8).good());
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Raw(dataset, DCM_PatientName), "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E");
    EXPECT_EQ(Raw(*nested, DCM_CodeMeaning), "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0");
    EXPECT_EQ(Raw(*nested, DCM_SpecificCharacterSet), "(none)");
    EXPECT_EQ(Raw(dataset, DCM_Modality), "OT");

    // again: nothing to re-encode, the same (0008,0005)
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, utf8).good());
    EXPECT_EQ(Raw(dataset, DCM_PatientName), "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E");
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "ISO_IR 192");

    // no (0008,0005): the bytes stay, the item only gains the term
    DcmDataset plain;
    plain.putAndInsertString(DCM_PatientName, "Doe^John");
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(plain, utf8).good());
    EXPECT_EQ(Raw(plain, DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Raw(plain, DCM_PatientName), "Doe^John");
}

// Patient Comments holds an escape the decoder rejects, so the conversion as a whole fails with
// 0x4D. The Patient's Name, which could be decoded, keeps its original bytes, and the term is kept
// too.
TEST(ItemConversion, NeverHalfConverted)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    dataset.putAndInsertString(DCM_PatientName, "\x1b$B;3ED\x1b(B");
    dataset.putAndInsertString(DCM_PatientComments, "bad \x1b(C escape");
    CharsetDefinition utf8;
    LookupDefinedTerm("ISO_IR 192", utf8);
    const OFCondition status = DcmUnicodeItem::ConvertToCharset(dataset, utf8);
    EXPECT_EQ(status.code(), 0x4D);
    EXPECT_EQ(Raw(dataset, DCM_PatientName), "\x1b$B;3ED\x1b(B");
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");

    // a target that cannot join the item's sets: refused, nothing changed
    CharsetDefinition latin2;
    LookupDefinedTerm("ISO_IR 101", latin2);
    // The refusal comes before any value changes, and the term stays "\ISO 2022 IR 87".
    EXPECT_EQ(DcmUnicodeItem::ConvertToCharset(dataset, latin2), EC_CharsetNotAllowed);
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");
}

// Three levels: the top item declares Latin-1, its child declares Greek, and the grandchild
// declares nothing, so the grandchild inherits Greek.
TEST(ItemConversion, NestedItemsUseTheNearestDeclaredSet)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset.putAndInsertString(DCM_PatientName, "M\xFCller");
    DcmItem* greek = AddNestedItem(dataset, DCM_ReferencedStudySequence);
    greek->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 126");
    greek->putAndInsertString(DCM_PatientName, "\xC4\xE9\xEF");
    DcmItem* inherits = AddNestedItem(*greek, DCM_ReferencedSeriesSequence);
    inherits->putAndInsertString(DCM_StudyDescription, "\xE1");

    // The nested search from the top finds Study Description only in the grandchild, and decodes
    // it under the Greek set, not under the dataset's Latin-1.
    EXPECT_EQ(Read(dataset, DCM_StudyDescription, true), u"\u03B1");
    EXPECT_EQ(Read(*greek, DCM_PatientName), u"\u0394\u03B9\u03BF");

    CharsetDefinition utf8;
    LookupDefinedTerm("ISO_IR 192", utf8);
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, utf8).good());
    EXPECT_EQ(Raw(dataset, DCM_PatientName), "M\xC3\xBCller");
    EXPECT_EQ(Raw(*greek, DCM_PatientName), "\xCE\x94\xCE\xB9\xCE\xBF");
    EXPECT_EQ(Raw(*inherits, DCM_StudyDescription), "\xCE\xB1");
    // A nested item that declares its own set gets its term rewritten to the target as well.
    EXPECT_EQ(Raw(*greek, DCM_SpecificCharacterSet), "ISO_IR 192");
}

TEST(ItemConversion, ATargetThatCannotHoldAValue)
{
    CharsetDefinition latin1;
    LookupDefinedTerm("ISO_IR 100", latin1);

    // a text value: the ISO 2022 form of the target plus the set that holds it
    DcmDataset description;
    description.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 126");
    description.putAndInsertString(DCM_StudyDescription, "\xC4\xE5\xEB\xF4\xE1");
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(description, latin1).good());
    EXPECT_EQ(Raw(description, DCM_SpecificCharacterSet), "ISO 2022 IR 100\\ISO 2022 IR 126");
    EXPECT_EQ(Raw(description, DCM_StudyDescription), "\x1b-F\xC4\xE5\xEB\xF4\xE1");
    EXPECT_EQ(Read(description, DCM_StudyDescription), u"\u0394\u03B5\u03BB\u03C4\u03B1");

    // a Person Name whose first group the target cannot hold: the item goes to UTF-8
    DcmDataset name;
    name.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 126");
    name.putAndInsertString(DCM_PatientName, "\xC4\xE9\xEF");
    name.putAndInsertString(DCM_StudyDescription, "\xC4");
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(name, latin1).good());
    EXPECT_EQ(Raw(name, DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Read(name, DCM_PatientName), u"\u0394\u03B9\u03BF");
    EXPECT_EQ(Read(name, DCM_StudyDescription), u"\u0394");
}

// Without a list there is no set to convert from, and the call returns EC_IllegalParameter.
TEST(ItemConversion, ConvertElementsNeedsAList)
{
    DcmDataset dataset;
    EXPECT_EQ(DcmUnicodeItem::ConvertElements(dataset, nullptr), EC_IllegalParameter);
}

// The sequence takes ownership of the item, and the dataset takes ownership of the sequence. Only
// the clone is owned here, and dynamic_cast checks that clone() keeps the DcmUnicodeItem type.
TEST(UnicodeItem, IsAnItem)
{
    DcmDataset dataset;
    auto* item = new DcmUnicodeItem();
    item->putAndInsertString(DCM_CodeValue, "X");
    auto* sequence = new DcmSequenceOfItems(DCM_ReferencedStudySequence);
    sequence->append(item);
    dataset.insert(sequence);
    std::unique_ptr<DcmObject> copy(item->clone());
    EXPECT_NE(dynamic_cast<DcmUnicodeItem*>(copy.get()), nullptr);
    EXPECT_EQ(Read(dataset, DCM_CodeValue, true), u"X");
}

} // namespace
