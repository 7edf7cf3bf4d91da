// A rule built in the rule dialog with its condition and action dialogs, saved in router.xml,
// read back unchanged, and applied by the real router: a "Tag matches" condition on Modality
// with an "Add tag" action changes only the objects that match.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <QComboBox>
#include <QPushButton>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

#include "configurator/core/pages/ConfiguratorPageAttributesLogic.h"
#include "configurator/ui/dialogs/CAttributesDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "Dicom/config/DcmConfiguration.h"
#include "support/DicomFiles.h"
#include "support/GuiTestSupport.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using namespace TestSupport;

using TestSupport::Click;

namespace {

// Finds the CEditEx by object name. A failed ASSERT returns only from this helper, so the test
// goes on and fails later.
void SetText(QWidget& dialog, ControlName id, const QString& text)
{
    auto* edit = dialog.findChild<CEditEx*>(QString::fromLatin1(id.name));
    ASSERT_NE(edit, nullptr) << id.name;
    edit->setText(text);
}

// Serialises the rules into an "attributes" element and prints it, so two rule sets can be
// compared as text.
std::string Saved(const Dicom::DcmAttributes& rules)
{
    TiXmlElement node("attributes");
    EXPECT_TRUE(rules.saveRules(&node));
    TiXmlPrinter printer;
    node.Accept(&printer);
    return printer.CStr();
}

// The rule "CT issuer": Modality matches "CT" → add IssuerOfPatientID "HOSP", through the
// dialogs as a user fills them in.
std::unique_ptr<Dicom::DcmAttribute> RuleFromTheDialogs(FakePrompter& prompter)
{
    // Each modal dialog the prompter executes takes the next script in order: first the condition
    // dialog opened by Add condition, then the action dialog. A third dialog would fail the
    // ASSERT.
    std::deque<std::function<void(QDialog&)>> scripts;
    prompter.onExec = [&](QDialog& d) {
        ASSERT_FALSE(scripts.empty());
        auto script = std::move(scripts.front());
        scripts.pop_front();
        script(d);
    };
    scripts.push_back([](QDialog& d) { // the condition
        // Condition type index 1, which is saved as type="1" below; the tag is 0008,0060
        // (Modality).
        d.findChild<QComboBox*>(ControlNames::Condition::kType.name)->setCurrentIndex(1);
        SetText(d, ControlNames::Condition::kDescription, "CT only");
        SetText(d, ControlNames::Condition::kPattern, "CT");
        SetText(d, ControlNames::TagAddress::kTagGroup, "0008");
        SetText(d, ControlNames::TagAddress::kTagElement, "0060");
        Click(d, ControlNames::kOk);
    });
    scripts.push_back([](QDialog& d) { // the action ("Add tag" is preset)
        SetText(d, ControlNames::Action::kDescription, "issuer for CT");
        SetText(d, ControlNames::TagAddress::kTagGroup, "0010");
        SetText(d, ControlNames::TagAddress::kTagElement, "0021");
        // The add value field is looked up inside the add form, not on the dialog directly.
        auto* form = d.findChild<QWidget*>(ControlNames::Action::kAddForm.name);
        form->findChild<CEditEx*>(ControlNames::Action::kAddValue.name)->setText("HOSP");
        Click(d, ControlNames::kOk);
    });
    // The dialog edits the rule through a raw pointer while the unique_ptr keeps ownership and is
    // returned.
    auto rule = Telvane::NewAttributeRule();
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    SetText(dialog, ControlNames::Rule::kName, "CT issuer");
    Click(dialog, ControlNames::Rule::kAddCondition);
    Click(dialog, ControlNames::Rule::kAddAction);
    Click(dialog, ControlNames::kOk);
    // Both scripts ran, so both Add clicks opened a dialog.
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The script lambda captures the local queue, which dies on return, so the hook is cleared.
    prompter.onExec = nullptr;
    return rule;
}

TEST(AttributeRuleRouterTest, RuleFromTheDialogsChangesOnlyMatchingObjects)
{
    EnsureGuiApplication();
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    // SINK is the only access entry, and conversion is off for it.
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port(), {{"enableconversion", "false"}}).Access("SINK");
    router.WriteConfiguration();
    const std::string path = router.ConfigurationFile().string();

    FakePrompter prompter;
    std::string saved;
    {
        DcmConfiguration config;
        ASSERT_TRUE(config.ReadXMLConfiguration(path));
        ASSERT_TRUE(config.attributes.empty());
        config.attributes.push_back(RuleFromTheDialogs(prompter));
        config.enableattributes = true;
        EXPECT_TRUE(prompter.messages.empty());
        // The text is taken before saving so the read-back can be compared with it exactly.
        saved = Saved(config.attributes);
        ASSERT_TRUE(config.SaveXMLConfiguration(path));
    }
    {
        DcmConfiguration readBack;
        ASSERT_TRUE(readBack.ReadXMLConfiguration(path));
        EXPECT_TRUE(readBack.enableattributes);
        EXPECT_EQ(Saved(readBack.attributes), saved);
    }
    // The condition is written with all of these attributes in this order.
    EXPECT_NE(saved.find(R"(<condition type="1" description="CT only" istrue="true" isregex="false" )"
                         R"(tagkey="00080060" seqkey="ffffffff" seqitem="0" match="CT" />)"),
              std::string::npos)
        << saved;
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    // One storescu run sends a CT and an MR sample through the router to SINK.
    const RunResult sent =
        TestSupport::Run({"storescu", "-aet", "SRC", "-aec", "SINK", "127.0.0.1", std::to_string(router.Port()),
                          SamplePath("CT_small.dcm").string(), SamplePath("MR_small.dcm").string()});
    ASSERT_EQ(sent.code, 0) << sent.out << sent.err << router.Diagnostics();
    ASSERT_TRUE(sink.WaitForFiles(2)) << sink.Output() << router.Diagnostics();
    int checked = 0;
    for (const auto& file : sink.Files()) {
        const auto received = LoadDicomFile(file);
        DcmDataset& dataset = *received->getDataset();
        const std::string modality = Text(dataset, DCM_Modality);
        SCOPED_TRACE(modality);
        // Only the CT object gains IssuerOfPatientID HOSP; the MR object arrives without it.
        EXPECT_EQ(Text(dataset, DCM_IssuerOfPatientID), modality == "CT" ? "HOSP" : "") << router.Log();
        ++checked;
    }
    // Both received files were inspected, not just one.
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(router.Stop(), 0);
}

} // namespace
