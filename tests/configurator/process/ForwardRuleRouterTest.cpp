// Forward rules made on the forward rules page, saved in router.xml, read back with their
// destinations' AE titles, and applied by the real router: an object sent by storescu arrives
// at the destination of the enabled conditional rule; the rule switched off on the page sends
// nothing.

#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "CConfiguratorPageForward.h"
#include "CReportListCtrl.h"
#include "GuiTestSupport.h"
#include "RouterFixture.h"
#include "StoreScp.h"
#include "TestSupport.h"
#include "config/DcmConfiguration.h"

using namespace testsupport;

namespace {

void Click(QWidget& parent, const char* id)
{
    auto* button = parent.findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Two rules through the page as a user makes them: "from SRC" to SINK, with the condition
// calling AE = SRC; "all back" to SRC, always, then switched off by its check box.
void MakeRules(DcmConfiguration& configuration, FakePrompter& prompter)
{
    FakeFileChooser files;
    FakeLauncher launcher;
    CConfiguratorPageForward page(PageServices{prompter, files, launcher});
    page.SetConfiguration(&configuration);
    page.resize(620, 420);
    page.show();
    page.enter();
    Control<QCheckBox>(page, "1036").click();

    prompter.onExec = [&](QDialog& d) {
        Control<QLineEdit>(d, "1137").setText("from SRC");
        Control<QComboBox>(d, "1132").setCurrentIndex(1);
        Control<QComboBox>(d, "1009").setCurrentText("SINK");
        prompter.onExec = [](QDialog& c) {
            Control<QComboBox>(c, "1007").setCurrentIndex(0);
            Control<QLineEdit>(c, "1006").setText("SR?");
            Click(c, "1");
        };
        Click(d, "1114");
        Click(d, "1");
    };
    Click(page, "1114");
    prompter.onExec = [](QDialog& d) {
        Control<QLineEdit>(d, "1137").setText("all back");
        Control<QComboBox>(d, "1132").setCurrentIndex(0);
        Control<QComboBox>(d, "1009").setCurrentText("SRC");
        Click(d, "1");
    };
    Click(page, "1114");
    prompter.onExec = nullptr;

    auto& list = Control<CReportListCtrl>(page, "1136");
    ASSERT_EQ(list.rowCount(), 2);
    list.item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(page.leave());
}

TEST(ForwardRuleRouterTest, RulesFromThePageForwardThroughTheRouter)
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

    FakePrompter prompter;
    {
        DcmConfiguration configuration;
        ASSERT_TRUE(configuration.ReadXMLConfiguration(path));
        ASSERT_FALSE(configuration.enableforward);
        MakeRules(configuration, prompter);
        EXPECT_TRUE(prompter.messages.empty());
        ASSERT_TRUE(configuration.SaveXMLConfiguration(path));
    }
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
    const RunResult sent = testsupport::Run({"storescu", "-aet", "SRC", "-aec", "ROUTER", "127.0.0.1", std::to_string(router.Port()),
                                SamplePath("CT_small.dcm").string()});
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
