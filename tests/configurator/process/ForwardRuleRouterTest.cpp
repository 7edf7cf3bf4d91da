// Forward rules made on the forward rules page of the configuration sheet, saved by "Save and
// Exit", read back with their destinations' AE titles, and applied by the real router: an object
// sent by storescu arrives at the destination of the enabled conditional rule; the rule switched
// off on the page sends nothing.

#include <cstdlib>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "common/AppFolders.h"
#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/core/app/ConfiguratorSheetLogic.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "support/GuiTestSupport.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using namespace TestSupport;

using TestSupport::Click;

namespace {

// Two rules through the page as a user makes them: "from SRC" to SINK, with the condition
// calling AE = SRC?; "all back" to SRC, always, then switched off by its check box.
void MakeRules(QWidget& page, FakePrompter& prompter)
{
    Control<QCheckBox>(page, ControlNames::Forward::kEnable).click();
    prompter.onExec = [&](QDialog& d) {
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("from SRC");
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(1);
        Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).setCurrentText("SINK");
        prompter.onExec = [](QDialog& c) {
            Control<QComboBox>(c, ControlNames::ForwardCondition::kType).setCurrentIndex(0);
            Control<QLineEdit>(c, ControlNames::ForwardCondition::kFirst).setText("SR?");
            Click(c, ControlNames::kOk);
        };
        Click(d, ControlNames::ForwardRule::kAdd);
        Click(d, ControlNames::kOk);
    };
    Click(page, ControlNames::Forward::kAdd);
    prompter.onExec = [](QDialog& d) {
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("all back");
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(0);
        Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).setCurrentText("SRC");
        Click(d, ControlNames::kOk);
    };
    Click(page, ControlNames::Forward::kAdd);
    prompter.onExec = nullptr;

    auto& list = Control<CReportListCtrl>(page, ControlNames::Forward::kList);
    ASSERT_EQ(list.rowCount(), 2);
    list.item(1, 0)->setCheckState(Qt::Unchecked);
}

TEST(ForwardRuleRouterTest, RulesFromTheSheetForwardThroughTheRouter)
{
    EnsureGuiApplication();
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    const fs::path spool = router.Folder() / "spool";
    fs::create_directories(spool);
    router.Config()
        .Set("forward", "storefolder", spool.string())
        .Set("forward", "waittime", 1)
        .Entity("SRC", 104)
        .Entity("SINK", sink.Port(), {{"enableconversion", "false"}})
        .Access("ROUTER");
    router.WriteConfiguration();
    const std::string path = router.ConfigurationFile().string();
    const std::string oldProgramData = std::getenv("PROGRAMDATA");
    setenv("PROGRAMDATA", router.Environment().at("PROGRAMDATA")->c_str(), 1);
    ASSERT_EQ(GetConfigurationFile(), router.ConfigurationFile());

    FakePrompter prompter;
    FakeFileChooser files;
    FakeLauncher launcher;
    QString serviceTitle;
    {
        // The restart offer reads the state from a service manager of the test's own.
        setenv("QUENDRA_SERVICE_BACKEND", "supervisor", 1);
        setenv("QUENDRA_RUN_DIR", router.Environment().at("QUENDRA_RUN_DIR")->c_str(), 1);
        setenv("QUENDRA_UNIT_DIR", router.Environment().at("QUENDRA_UNIT_DIR")->c_str(), 1);
        CConfiguratorSheet sheet(QStringLiteral("Telvane"), PageServices{prompter, files, launcher});
        prompter.onExec = [&](QDialog&) {
            ASSERT_TRUE(sheet.SetActivePage(Telvane::kPageForward));
            QWidget& page = *sheet.GetPage(Telvane::kPageForward);
            MakeRules(page, prompter);
            // After the save the service controller offers the restart; it is closed.
            prompter.onExec = [&](QDialog& service) { serviceTitle = service.windowTitle(); };
            Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
        };
        EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    }
    setenv("PROGRAMDATA", oldProgramData.c_str(), 1);
    // No box: the sheet's word that it saved is in the service controller.
    EXPECT_EQ(prompter.messages.size(), 0u);
    EXPECT_EQ(serviceTitle, "Quendra Service Controller");
    {
        DcmConfiguration readBack;
        ASSERT_TRUE(readBack.ReadXMLConfiguration(path));
        EXPECT_TRUE(readBack.enableforward);
        ASSERT_EQ(readBack.forwardrules.size(), 2u);
        const Dicom::Rule& first = readBack.forwardrules.front();
        const Dicom::Rule& second = readBack.forwardrules.back();
        EXPECT_EQ(first.description, "from SRC");
        EXPECT_EQ(first.status, 1);
        EXPECT_EQ(first.type, 1);
        EXPECT_EQ(first.aetitle, "SINK") << "the destination is stored as its AE title";
        ASSERT_EQ(first.conditions->size(), 1u);
        EXPECT_EQ(first.conditions->front().type, 0);
        EXPECT_EQ(first.conditions->front().aetitle, "SR?");
        EXPECT_EQ(second.aetitle, "SRC");
        EXPECT_EQ(second.status, 0) << "switched off by its check box";
    }

    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const RunResult sent = TestSupport::Run({"storescu", "-aet", "SRC", "-aec", "ROUTER", "127.0.0.1",
                                             std::to_string(router.Port()), SamplePath("CT_small.dcm").string()});
    ASSERT_EQ(sent.code, 0) << sent.out << sent.err << router.Diagnostics();
    ASSERT_TRUE(sink.WaitForFiles(1)) << sink.Output() << router.Log();
    EXPECT_EQ(sink.Files().size(), 1u);
    EXPECT_EQ(router.Stop(), 0);
    // One destination, one task: none for the rule switched off.
    EXPECT_TRUE(router.LogContains("DEBUG", "Create new forward task '1-1' for AE 'SINK'")) << router.Log();
    for (const auto& line : router.LogLines())
        EXPECT_EQ(line.text.find("forward task '1-2'"), std::string::npos) << line.text;
}

} // namespace
