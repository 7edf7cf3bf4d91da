// Action type 9: the whole dataset to UTF-8.

#include "AttributeTestSupport.h"
#include "Dicom/attributes/actions/DcmAttributeActionConvertToUtf8.h"
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;
using namespace Dicom;

namespace {

// getAndRemoveDataset detaches the dataset from the DcmFileFormat and hands ownership to the
// caller, so the dataset outlives the file object that is destroyed at the end of this statement.
std::unique_ptr<DcmDataset> LoadCharsetSample(const std::string& name)
{
    return std::unique_ptr<DcmDataset>(LoadDicomFile(CharsetSamplePath(name))->getAndRemoveDataset());
}

// MR_small has no Specific Character Set: converting it sets ISO_IR 192 and leaves the plain ASCII
// name byte for byte as it was.
TEST(ConvertToUtf8Action, PlainAsciiKeepsItsBytes)
{
    auto dataset = LoadSampleDataset("MR_small.dcm");
    ASSERT_EQ(Value(dataset.get(), DCM_SpecificCharacterSet), "<missing>");
    const std::string name = Value(dataset.get(), DCM_PatientName);
    DcmAttributeActionConvertToUtf8 action;
    LogCapture capture;
    EXPECT_TRUE(action.process(7, dataset.get()));
    EXPECT_TRUE(capture.Has(kInfo, "Attributes<7>: to UTF8: dataset converted")) << capture.Dump();
    EXPECT_EQ(Value(dataset.get(), DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Value(dataset.get(), DCM_PatientName), name);
}

TEST(ConvertToUtf8Action, AccentedAndJapaneseNames)
{
    const struct {
        const char* file;
        const char* utf8Name;
    } cases[] = {
        {"chrFren.dcm", "Buc^J\xC3\xA9r\xC3\xB4me"},
        {"chrGerm.dcm", "\xC3\x84neas^R\xC3\xBC"
                        "diger"},
        {"chrH31.dcm", "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
                       "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
    };
    DcmAttributeActionConvertToUtf8 action;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto dataset = LoadCharsetSample(c.file);
        EXPECT_TRUE(action.process(1, dataset.get()));
        EXPECT_EQ(Value(dataset.get(), DCM_SpecificCharacterSet), "ISO_IR 192");
        EXPECT_EQ(Value(dataset.get(), DCM_PatientName), c.utf8Name);
    }
}

TEST(ConvertToUtf8Action, FailureLeavesTheDatasetAsItWas)
{
    // The dataset is built in memory with an escape sequence the conversion rejects. process
    // returns false with a warning, and the character set and the name keep their old values, so a
    // failed conversion leaves nothing half changed.
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    dataset.putAndInsertString(DCM_PatientName, "\x1b$B;3ED\x1b(B");
    dataset.putAndInsertString(DCM_PatientComments, "bad \x1b(C escape");
    DcmAttributeActionConvertToUtf8 action;
    LogCapture capture;
    EXPECT_FALSE(action.process(4, &dataset));
    EXPECT_TRUE(capture.Has(kWarn, "Attributes<4>: to UTF8: failed to convert dataset - action "
                                   "failed (Encountered invalid escape character (invalid escape "
                                   "specific character set information))"))
        << capture.Dump();
    EXPECT_EQ(Value(&dataset, DCM_SpecificCharacterSet), "\\ISO 2022 IR 87");
    EXPECT_EQ(Value(&dataset, DCM_PatientName), "\x1b$B;3ED\x1b(B");
}

TEST(ConvertToUtf8Action, IgnoresItsTagAndWorkingItem)
{
    TiXmlDocument document;
    // The element carries a tag, a seq key and an item that this action type ignores. The action
    // still converts the whole dataset, creates no sequence, and its save writes the same
    // attributes back.
    document.Parse(R"(<action type="9" description="normalise" tagkey="00100010" seqkey="00081110" seqitem="3"/>)",
                   nullptr, TIXML_ENCODING_UTF8);
    auto action = DcmAttributeActionFactory::load(0, DcmAttributeAction::ConvertToUtf8, document.RootElement());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->getType(), DcmAttributeAction::ConvertToUtf8);
    EXPECT_EQ(action->getDescription(), "normalise");

    auto dataset = LoadCharsetSample("chrFren.dcm");
    EXPECT_TRUE(action->process(2, dataset.get()));
    // ItemCount gives -1 when the sequence is absent, so the seqkey in the XML did not create a
    // working item.
    EXPECT_EQ(ItemCount(*dataset, DCM_ReferencedStudySequence), -1); // nothing created

    TiXmlElement saved("action");
    EXPECT_TRUE(action->save(&saved));
    TiXmlPrinter printer;
    // Stream printing emits the element on one line with no indentation, which the exact string
    // comparison below depends on.
    printer.SetStreamPrinting();
    saved.Accept(&printer);
    EXPECT_STREQ(printer.CStr(),
                 R"(<action type="9" description="normalise" tagkey="00100010" seqkey="00081110" seqitem="3" />)");
}

TEST(ConvertToUtf8Action, RunsAsARule)
{
    // Run through DcmAttributes, the action is saved with its type and description, traced under
    // its display name, and converts the Greek sample.
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes><attribute name="utf8"><actionlist>
        <action type="9" description="d"/></actionlist></attribute></attributes>)");
    EXPECT_NE(SaveRules(rules).find(R"(<action type="9" description="d")"), std::string::npos) << SaveRules(rules);
    auto dataset = LoadCharsetSample("chrGreek.dcm");
    LogCapture capture;
    EXPECT_TRUE(rules.process(9, dataset.get(), "MODALITY", "ROUTER"));
    EXPECT_TRUE(capture.Has(kTrace, "Attributes<9>: process action 'Convert to UTF8 (whole dataset)'"))
        << capture.Dump();
    EXPECT_EQ(Value(dataset.get(), DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(Value(dataset.get(), DCM_PatientName),
              "\xCE\x94\xCE\xB9\xCE\xBF\xCE\xBD\xCF\x85\xCF\x83\xCE\xB9\xCE\xBF\xCF\x82");
}

} // namespace
