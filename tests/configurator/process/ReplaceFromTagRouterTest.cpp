// An action stored by the action dialog's logic, run by the real router: a "Replace from tag"
// action on item 1 of a sequence changes the first item of the received object.

#include <memory>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

#include "configurator/core/dialogs/AttributeActionDlgLogic.h"
#include "Dicom/attributes/DcmAttributes.h"
#include "support/DicomFiles.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"

using namespace TestSupport;

namespace {

// PatientID at the top level and in both items of OtherPatientIDsSequence.
const char* const kDump = R"((0008,0016) UI =CTImageStorage
(0008,0018) UI [1.2.826.0.1.3680043.10.1137.28.1]
(0010,0010) PN [DOE^JOHN]
(0010,0020) LO [TOP]
(0010,1002) SQ (Sequence with explicit length #=2)
  (fffe,e000) na (Item with explicit length #=1)
    (0010,0020) LO [FIRST]
  (fffe,e00d) na (ItemDelimitationItem for re-encoding)
  (fffe,e000) na (Item with explicit length #=1)
    (0010,0020) LO [SECOND]
  (fffe,e00d) na (ItemDelimitationItem for re-encoding)
(fffe,e0dd) na (SequenceDelimitationItem for re-encoding)
)";

// One rule whose action the dialog would store for: target PatientID in item 1 of
// OtherPatientIDsSequence, taken from PatientName.
std::string RuleXml()
{
    // The dialog's values, turned into an action by CreateActionFromValues, so the stored rule is
    // the one the dialog logic would build from these fields.
    Telvane::AttributeActionValues values;
    values.type = Dicom::DcmAttributeAction::ReplaceFromSource;
    values.tagGroup = 0x0010;
    values.tagElement = 0x0020;
    values.inSequence = true;
    values.seqGroup = 0x0010;
    values.seqElement = 0x1002;
    // Item 1 is expected to name the first item of the sequence, index 0 in DCMTK's lookup; the
    // test below checks that FIRST is replaced and SECOND is kept.
    values.item = 1;
    values.replaceTag.group = 0x0010;
    values.replaceTag.element = 0x0010;
    Dicom::DcmAttribute rule;
    rule.SetName("first item");
    rule.GetActions().push_back(Telvane::CreateActionFromValues(values));
    // The rule saves itself into an "attribute" element, and the printer turns that element into
    // the XML text that the configuration takes as a child of "attributes".
    TiXmlElement node("attribute");
    rule.save(&node);
    TiXmlPrinter printer;
    node.Accept(&printer);
    return printer.CStr();
}

std::string ItemValue(DcmItem& dataset, unsigned long item)
{
    DcmItem* found = nullptr;
    OFString value;
    // The || stops at the first failure, so found is read only after the item lookup has
    // succeeded; a missing sequence, item or PatientID all give "<missing>".
    if (dataset.findAndGetSequenceItem(DCM_OtherPatientIDsSequence, found, static_cast<int>(item)).bad() ||
        found->findAndGetOFString(DCM_PatientID, value).bad())
        return "<missing>";
    return value.c_str();
}

TEST(ReplaceFromTagRouterTest, ItemOneIsTheFirstItem)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    router.Config()
        .Entity("SRC", 104)
        .Entity("SINK", sink.Port(), {{"enableconversion", "false"}})
        .Access("SINK")
        .Set("attributes", "enable", true)
        .Child("attributes", RuleXml());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    TempDir temp;
    const fs::path file = temp / "sequence.dcm";
    ASSERT_TRUE(Dump2Dcm(kDump, file));
    // storescu sends the file as SRC to the router's port with SINK as the called title, and the
    // router passes it on to the sink.
    const RunResult sent = TestSupport::Run(
        {"storescu", "-aet", "SRC", "-aec", "SINK", "127.0.0.1", std::to_string(router.Port()), file.string()});
    ASSERT_EQ(sent.code, 0) << sent.out << sent.err << router.Diagnostics();
    ASSERT_TRUE(sink.WaitForFiles(1)) << sink.Output() << router.Diagnostics();

    const auto received = LoadDicomFile(sink.Files().front());
    DcmDataset& dataset = *received->getDataset();
    // Index 0 is the first item: its FIRST has been replaced by the PatientName value.
    EXPECT_EQ(ItemValue(dataset, 0), "DOE^JOHN") << router.Log();
    EXPECT_EQ(ItemValue(dataset, 1), "SECOND");
    // Index 2 would be a third item; the sequence must still hold only its two.
    EXPECT_EQ(ItemValue(dataset, 2), "<missing>") << "no item was added";
    // The top-level PatientID stays TOP, because the action targets only the item inside the
    // sequence.
    EXPECT_EQ(Text(dataset, DCM_PatientID), "TOP");
    EXPECT_EQ(router.Stop(), 0);
}

} // namespace
