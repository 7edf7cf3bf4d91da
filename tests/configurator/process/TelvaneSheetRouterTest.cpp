// A router.xml edited in the configuration sheet and saved: the file is well-formed XML for
// xmllint, reads back with every edit, and the router starts on it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QCheckBox>
#include <QPushButton>

#include "AppFolders.h"
#include "CConfiguratorSheet.h"
#include "CEditEx.h"
#include "GuiTestSupport.h"
#include "RouterFixture.h"
#include "TestSupport.h"
#include "config/DcmConfiguration.h"

namespace {

using namespace testsupport;

TEST(TelvaneSheetRouterTest, AnEditedAndSavedConfigurationRunsTheRouter)
{
    EnsureGuiApplication();
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Access("MODALITY");
    router.WriteConfiguration();
    const std::string oldProgramData = std::getenv("PROGRAMDATA");
    setenv("PROGRAMDATA", router.Environment().at("PROGRAMDATA")->c_str(), 1);
    // The restart offer reads the state from a service manager of the test's own.
    setenv("QUENDRA_SERVICE_BACKEND", "supervisor", 1);
    setenv("QUENDRA_RUN_DIR", router.Environment().at("QUENDRA_RUN_DIR")->c_str(), 1);
    setenv("QUENDRA_UNIT_DIR", router.Environment().at("QUENDRA_UNIT_DIR")->c_str(), 1);
    ASSERT_EQ(GetConfigurationFile(), router.ConfigurationFile());

    FakePrompter prompter;
    FakeFileChooser files;
    FakeLauncher launcher;
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), PageServices{prompter, files, launcher});
    prompter.onExec = [&](QDialog&) {
        QWidget& general = *sheet.GetPage(0);
        Control<CEditEx>(general, "1015").setText(QStringLiteral("EDITED_AE"));
        Control<CEditEx>(general, "1011").setText(QStringLiteral("65536"));
        Control<QCheckBox>(general, "1086").setChecked(true);
        // The restart offer after the save is closed at once.
        prompter.onExec = [](QDialog&) {};
        Control<QPushButton>(sheet, "IDOK").click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    setenv("PROGRAMDATA", oldProgramData.c_str(), 1);

    const RunResult lint = testsupport::Run({"xmllint", "--noout", router.ConfigurationFile().string()});
    EXPECT_EQ(lint.code, 0) << lint.err;
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(router.ConfigurationFile().string()));
    EXPECT_EQ(saved.aetitle, "EDITED_AE");
    EXPECT_EQ(saved.maxpdu, 65536);
    EXPECT_TRUE(saved.enablepseudo);
    EXPECT_EQ(saved.insecureport, router.Port());
    EXPECT_TRUE(saved.entities.HasEntity("MODALITY"));

    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_EQ(router.Stop(), 0);
}

} // namespace
