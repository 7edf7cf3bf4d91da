// The standard's character-set examples (pydicom's charset_files): decoding, conversion to
// UTF-8, and back.

#include "platform/CodePage.h"
#include "Dicom/charset/DcmUnicodeItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace {

// Tells EncodesTheNameBackIntoItsSet what to check. kSameBytes compares the new bytes with the
// file's bytes. kSameText compares only the decoded text. kUtf8 also expects (0008,0005) to end as
// "ISO_IR 192".
enum Writing {
    kSameBytes, // the file's bytes
    kSameText,  // other escape sequences, the same text
    kUtf8,      // a first name group outside the initial set takes the item to UTF-8
};

// One row per sample file. `nested` is passed both to GetUnicodeString and to Raw, so the name is
// also searched for inside sequence items.
struct Sample {
    const char* file;
    const char* charset; // (0008,0005) of the item that holds the name
    std::u16string name; // Patient's Name as Python's codecs decode it
    bool nested;         // the name is in a sequence item
    Writing writing;     // what writing the name into an item of that set gives
};

// A charset term that starts with a backslash has an empty first value, which the standard reads
// as the default repertoire. The file name also gives the test's name suffix, through the
// generator further down.
const Sample kSamples[] = {
    {"chrArab.dcm", "ISO_IR 127", u"\u0642\u0628\u0627\u0646\u064A^\u0644\u0646\u0632\u0627\u0631", false, kSameBytes},
    {"chrFren.dcm", "ISO_IR 100", u"Buc^J\u00E9r\u00F4me", false, kSameBytes},
    {"chrFrenMulti.dcm", "ISO_IR 100", u"Buc^J\u00E9r\u00F4me", false, kSameBytes},
    {"chrGerm.dcm", "ISO_IR 100", u"\u00C4neas^R\u00FCdiger", false, kSameBytes},
    {"chrGreek.dcm", "ISO_IR 126", u"\u0394\u03B9\u03BF\u03BD\u03C5\u03C3\u03B9\u03BF\u03C2", false, kSameBytes},
    {"chrHbrw.dcm", "ISO_IR 138", u"\u05E9\u05E8\u05D5\u05DF^\u05D3\u05D1\u05D5\u05E8\u05D4", false, kSameBytes},
    {"chrRuss.dcm", "ISO_IR 144", u"\u041B\u044E\u043Ace\u043C\u0431yp\u0433", false, kSameBytes},
    {"chrH31.dcm", "\\ISO 2022 IR 87", u"Yamada^Tarou=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046",
     false, kSameBytes},
    {"chrH32.dcm", "ISO 2022 IR 13\\ISO 2022 IR 87",
     u"\uFF94\uFF8F\uFF80\uFF9E^\uFF80\uFF9B\uFF73=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046",
     false, kSameBytes},
    {"chrJapMulti.dcm", "\\ISO 2022 IR 87", u"\u3084\u307E\u3060^\u305F\u308D\u3046", false, kUtf8},
    {"chrJapMultiExplicitIR6.dcm", "ISO 2022 IR 6\\ISO 2022 IR 87", u"\u3084\u307E\u3060^\u305F\u308D\u3046", false,
     kUtf8},
    {"chrI2.dcm", "\\ISO 2022 IR 149", u"Hong^Gildong=\u6D2A^\u5409\u6D1E=\uD64D^\uAE38\uB3D9", false, kSameBytes},
    {"chrKoreanMulti.dcm", "\\ISO 2022 IR 149", u"\uAE40\uD76C\uC911", false, kUtf8},
    {"chrX1.dcm", "ISO_IR 192", u"Wang^XiaoDong=\u738B^\u5C0F\u6771=", false, kSameBytes},
    {"chrX2.dcm", "GB18030", u"Wang^XiaoDong=\u738B^\u5C0F\u4E1C=", false, kSameBytes},
    // the item's own set differs from the dataset's, or only the dataset declares one (these
    // return to ASCII with ESC ( B where the first of their sets has ESC ( J)
    {"chrSQEncoding.dcm", "ISO 2022 IR 13\\ISO 2022 IR 87",
     u"\uFF94\uFF8F\uFF80\uFF9E^\uFF80\uFF9B\uFF73=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046",
     true, kSameText},
    {"chrSQEncoding1.dcm", "ISO 2022 IR 13\\ISO 2022 IR 87",
     u"\uFF94\uFF8F\uFF80\uFF9E^\uFF80\uFF9B\uFF73=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046",
     true, kSameText},
};

// Each test gets a new fixture object, so the conversions one test makes to the loaded dataset
// never reach the next test. SetUp loads the row's file first, and the ASSERT stops that test with
// the sample's path if the load fails.
class CharsetSamples : public testing::TestWithParam<Sample> {
protected:
    void SetUp() override
    {
        const auto path = TestSupport::CharsetSamplePath(GetParam().file);
        ASSERT_TRUE(file_.loadFile(path.c_str()).good()) << path;
    }
    // Returns the loaded file's dataset itself, not a copy, so ConvertToCharset in a test rewrites
    // the very values the later checks in that test read.
    DcmDataset& Dataset() { return *file_.getDataset(); }

    DcmFileFormat file_;
};

// Returns the stored bytes exactly as they are, without any conversion. "(none)" marks an element
// that is absent, which keeps it apart from an empty value. With `nested` the toolkit also looks
// inside sequence items.
std::string Raw(DcmItem& item, const DcmTagKey& key, bool nested = false)
{
    const char* value = nullptr;
    Uint32 length = 0;
    if (item.findAndGetString(key, value, length, nested).bad())
        return "(none)";
    return value != nullptr ? std::string(value, length) : std::string();
}

// Builds the expected UTF-8 bytes through the platform code page 65001. If the conversion fails,
// this records a test failure but still returns whatever bytes were produced.
std::string Utf8(const std::u16string& text)
{
    std::string bytes;
    EXPECT_EQ(Platform::WideToCodePage(65001, text, true, bytes), 0);
    return bytes;
}

// Every text value of the item and its nested items, decoded under the nearest declared set.
void CollectTexts(DcmItem& item, const CharsetDefinitionList& list, std::vector<std::u16string>& texts)
{
    // Visits elements in item order, so two walks over the same item list their texts in the same
    // order. Only VRs that IsCharsetVR accepts are decoded; numbers and other VRs are left out.
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long j = 0; j < sequence->card(); ++j) {
                DcmItem* nested = sequence->getItem(j);
                // An item that declares its own set starts a new list from its own value; any
                // other item keeps its parent's list. That way each value is decoded under the
                // nearest declaration.
                if (nested->tagExists(DCM_SpecificCharacterSet))
                    CollectTexts(*nested, CharsetDefinitionList(nested), texts);
                else
                    CollectTexts(*nested, list, texts);
            }
        } else if (DcmUnicodeItem::IsCharsetVR(element->ident())) {
            char* raw = nullptr;
            Uint32 length = 0;
            // This ASSERT returns only from this call to CollectTexts. The test is marked failed,
            // and the rest of this item's elements go uncollected.
            ASSERT_TRUE(element->getString(raw, length).good());
            // ToUnicode can add sets to the list it is given, as the escape-driven case in
            // ValueDecoding shows. Passing a copy keeps one value's additions from changing how
            // the next value is decoded.
            CharsetDefinitionList copy = list;
            texts.push_back(DcmUnicodeItem::ToUnicode(item, std::string(raw ? raw : "", length), &copy));
        }
    }
}

// Gives a flat list of texts. Comparing it before and after a conversion shows that every
// charset-bearing value, nested ones included, still decodes to the same text.
std::vector<std::u16string> AllTexts(DcmDataset& dataset)
{
    std::vector<std::u16string> texts;
    CollectTexts(dataset, CharsetDefinitionList(&dataset), texts);
    return texts;
}

// The result of the lookup is ignored here; the code relies on "ISO_IR 192" being a known term.
CharsetDefinition Utf8Definition()
{
    CharsetDefinition utf8;
    LookupDefinedTerm("ISO_IR 192", utf8);
    return utf8;
}

TEST_P(CharsetSamples, DecodesThePatientsName)
{
    std::u16string name;
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(Dataset(), DCM_PatientName, name, GetParam().nested).good());
    EXPECT_EQ(name, GetParam().name);
}

TEST_P(CharsetSamples, ConvertsToUtf8KeepingEveryText)
{
    // A file with no decodable text would make the final comparison pass without testing anything,
    // so the list must not be empty.
    const std::vector<std::u16string> before = AllTexts(Dataset());
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(Dataset(), Utf8Definition()).good());
    EXPECT_EQ(Raw(Dataset(), DCM_SpecificCharacterSet), "ISO_IR 192");
    // After the conversion the stored name must be exactly the UTF-8 form of the expected text.
    // For nested rows the name is looked up inside a sequence item.
    EXPECT_EQ(Raw(Dataset(), DCM_PatientName, GetParam().nested), Utf8(GetParam().name));
    EXPECT_EQ(AllTexts(Dataset()), before);
    std::u16string name;
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(Dataset(), DCM_PatientName, name, GetParam().nested).good());
    EXPECT_EQ(name, GetParam().name);
}

TEST_P(CharsetSamples, EncodesTheNameBackIntoItsSet)
{
    // What the file holds for the name, encoded again from its text under the same set.
    DcmDataset dataset;
    // A new dataset that holds only the row's term. Any change PutUnicodeString makes to that term
    // shows up alone in the next check.
    dataset.putAndInsertString(DCM_SpecificCharacterSet, GetParam().charset);
    ASSERT_TRUE(DcmUnicodeItem::PutUnicodeString(dataset, DCM_PatientName, GetParam().name).good());
    // Take chrJapMulti as an example: its name has no first group that fits the initial set, so
    // writing it turns the item's term into "ISO_IR 192".
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), GetParam().writing == kUtf8 ? "ISO_IR 192" : GetParam().charset);
    // Only kSameBytes rows must match the file byte for byte. kSameText rows escape differently,
    // and kUtf8 rows are no longer in the file's set.
    if (GetParam().writing == kSameBytes) {
        EXPECT_EQ(Raw(dataset, DCM_PatientName), Raw(Dataset(), DCM_PatientName, GetParam().nested));
    }
    std::u16string name;
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(dataset, DCM_PatientName, name).good());
    EXPECT_EQ(name, GetParam().name);
}

// Builds each test's name from the file name up to its first dot, so "chrArab.dcm" becomes
// "chrArab".
INSTANTIATE_TEST_SUITE_P(PydicomCharsetFiles, CharsetSamples, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(CharsetSampleRoundTrip, SingleByteSetsComeBackByteForByte)
{
    for (const char* file : {"chrArab.dcm", "chrFrenMulti.dcm", "chrGerm.dcm", "chrGreek.dcm", "chrHbrw.dcm",
                             "chrRuss.dcm", "chrX2.dcm"}) {
        SCOPED_TRACE(file);
        // The file is loaded twice: `original` stays as read and serves as the reference, while
        // `converted` is changed.
        DcmFileFormat original, converted;
        const auto path = TestSupport::CharsetSamplePath(file);
        ASSERT_TRUE(original.loadFile(path.c_str()).good());
        ASSERT_TRUE(converted.loadFile(path.c_str()).good());
        DcmDataset& dataset = *converted.getDataset();
        const std::string charset = Raw(*original.getDataset(), DCM_SpecificCharacterSet);
        CharsetDefinition back;
        // The file's own term becomes the target of the second conversion, the one back out of
        // UTF-8.
        ASSERT_TRUE(LookupDefinedTerm(charset, back));

        ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, Utf8Definition()).good());
        // Going to UTF-8 and then back must restore both the term and the exact bytes of the five
        // listed elements.
        ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, back).good());
        EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), charset);
        for (const DcmTagKey& key : {DCM_PatientName, DCM_OtherPatientNames, DCM_PatientID, DCM_RETIRED_OtherPatientIDs,
                                     DCM_ReferringPhysicianName})
            EXPECT_EQ(Raw(dataset, key), Raw(*original.getDataset(), key)) << key.toString();
    }
}

// Unlike this file's Patient's Name, which is a kUtf8 row, this value is not a Person Name, and
// writing it keeps "\ISO 2022 IR 87" with the file's exact bytes.
TEST(CharsetSampleRoundTrip, KanjiTextComesBackByteForByte)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(TestSupport::CharsetSamplePath("chrJapMulti.dcm").c_str()).good());
    DcmDataset& original = *file.getDataset();
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    std::u16string history;
    ASSERT_TRUE(DcmUnicodeItem::GetUnicodeString(original, DCM_AdditionalPatientHistory, history).good());
    EXPECT_EQ(history, u"\u305F\u308D\u3046");
    ASSERT_TRUE(DcmUnicodeItem::PutUnicodeString(dataset, DCM_AdditionalPatientHistory, history).good());
    EXPECT_EQ(Raw(dataset, DCM_AdditionalPatientHistory), Raw(original, DCM_AdditionalPatientHistory));
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");
}

// After the conversion the item is in UTF-8, and going from there to an ISO 2022 set is refused
// with EC_CharsetNotAllowed. The term stays unchanged.
TEST(CharsetSampleRoundTrip, Iso2022SetsCannotReplaceUtf8)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(TestSupport::CharsetSamplePath("chrH31.dcm").c_str()).good());
    DcmDataset& dataset = *file.getDataset();
    ASSERT_TRUE(DcmUnicodeItem::ConvertToCharset(dataset, Utf8Definition()).good());
    CharsetDefinition japanese;
    ASSERT_TRUE(LookupDefinedTerm("ISO 2022 IR 87", japanese));
    EXPECT_EQ(DcmUnicodeItem::ConvertToCharset(dataset, japanese), EC_CharsetNotAllowed);
    EXPECT_EQ(Raw(dataset, DCM_SpecificCharacterSet), "ISO_IR 192");
}

TEST(CharsetSampleRoundTrip, ConcurrentConversions)
{
    // Association threads convert datasets of their own at the same time.
    const char* names[] = {"chrH31.dcm", "chrI2.dcm", "chrFren.dcm", "chrX2.dcm"};
    // Eight threads run over the four files, two threads per file (t % 4). Failures are counted in
    // an atomic and checked once, after every thread has joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            DcmFileFormat file;
            // loadAllDataIntoMemory reads every value before any copy is made.
            if (file.loadFile(TestSupport::CharsetSamplePath(names[t % 4]).c_str()).bad() ||
                file.loadAllDataIntoMemory().bad()) {
                ++failures;
                return;
            }
            const std::vector<std::u16string> expected = AllTexts(*file.getDataset());
            for (int round = 0; round < 50; ++round) {
                // Each round converts a new copy. The loaded dataset keeps the file's sets, so
                // every round starts from the same input and is compared with the same expected
                // texts.
                DcmDataset copy(*file.getDataset());
                if (DcmUnicodeItem::ConvertToCharset(copy, Utf8Definition()).bad() || AllTexts(copy) != expected)
                    ++failures;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
