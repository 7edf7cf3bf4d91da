// Access lists and an AE title mapping edited on their pages, saved in router.xml, read back
// unchanged and applied by the real router: echoscu gets in only as a caller the saved list
// allows, and nobody gets into an entity whose list was left empty (the question answered No).

#include <chrono>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "configurator/ui/pages/CConfiguratorPageAEMapping.h"
#include "configurator/ui/pages/CConfiguratorPageAccess.h"
#include "support/GuiTestSupport.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Picks the first exact match in the modalities list; the alias must be present, since front() is
// taken on the result.
void SelectModality(QWidget& page, const QString& alias)
{
    auto& list = Control<QListWidget>(page, ControlNames::Access::kModalities);
    list.setCurrentItem(list.findItems(alias, Qt::MatchExactly).front());
}

// "ARCHIVE:all" or "ARCHIVE:MODALITY,OTHER" for every access entry, in list order.
std::string AccessText(const DcmEntities& entities)
{
    std::string text;
    for (const DcmAccess& access : entities.accesslist) {
        // An entry with allowall off and no callers reads as "VAULT:".
        text += (text.empty() ? "" : " ") + access.aetitle + ":" + (access.allowall ? "all" : "");
        std::string callers;
        for (const DcmEntity& entity : access.entities)
            callers += (callers.empty() ? "" : ",") + entity.aetitle;
        text += callers;
    }
    return text;
}

// Exit code 0 means the called entity accepted MODALITY's association; the run is cut off after 30
// seconds.
RunResult Echo(int port, const std::string& calling, const std::string& called)
{
    return TestSupport::Run({"echoscu", "-aet", calling, "-aec", called, "127.0.0.1", std::to_string(port)}, {}, 30s);
}

} // namespace

// Edits happen on two pages over one loaded config. That config is saved, read back into a fresh
// object, and then the router started on that file is probed with echoscu.
TEST(AccessMappingRouterTest, SavedAccessListsDecideWhoGetsIn)
{
    EnsureGuiApplication();
    // ARCHIVE and VAULT both point at this storescp. It must listen before the router starts so an
    // accepted echo has a real peer.
    TempDir received("quendra-storescp");
    const int sinkPort = FreePort();
    ChildProcess storescp;
    ASSERT_TRUE(
        storescp.Start({"storescp", "-aet", "ARCHIVE", "-od", received.path().string(), std::to_string(sinkPort)}));
    ASSERT_TRUE(WaitForPort(sinkPort));

    RouterFixture router;
    // Both access entries start open to everyone, as the first read-back below confirms with
    // "ARCHIVE:all VAULT:all".
    router.Config()
        .Entity("MODALITY", 104)
        .Entity("OTHER", 104)
        .Entity("ARCHIVE", sinkPort)
        .Entity("VAULT", sinkPort)
        .Access("ARCHIVE")
        .Access("VAULT");
    router.WriteConfiguration();
    const std::string path = router.ConfigurationFile().string();

    FakePrompter prompter;
    FakeFileChooser files;
    FakeLauncher launcher;
    const PageServices services{prompter, files, launcher};
    {
        // Scoped so the edited config is gone before readBack parses the file anew.
        DcmConfiguration config;
        ASSERT_TRUE(config.ReadXMLConfiguration(path));
        ASSERT_EQ(AccessText(config.entities), "ARCHIVE:all VAULT:all");

        CConfiguratorPageAccess access(services);
        access.SetConfiguration(&config);
        access.show();
        // Each page is entered before edits and left after; leave() is where the empty-list
        // question comes up.
        access.enter();
        // ARCHIVE: only MODALITY may call it.
        SelectModality(access, "ARCHIVE");
        // Clicking turns off the allow-all that ARCHIVE started with; MODALITY is then moved from
        // the available list into the allowed list.
        Control<QCheckBox>(access, ControlNames::Access::kAllowAll).click();
        auto& available = Control<QListWidget>(access, ControlNames::Access::kAvailable);
        available.findItems("MODALITY", Qt::MatchExactly).front()->setSelected(true);
        Control<QPushButton>(access, ControlNames::Access::kAllow).click();
        // VAULT: nobody; the question on leaving is answered No.
        SelectModality(access, "VAULT");
        Control<QCheckBox>(access, ControlNames::Access::kAllowAll).click();
        // The No answer is queued before leave(). leave() still returns true after asking exactly
        // once, and VAULT keeps an empty list.
        prompter.answers = {Prompter::Answer::No};
        EXPECT_TRUE(access.leave());
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.contains("No modality will be\nable to connect to 'VAULT'"));

        CConfiguratorPageAEMapping mapping(services);
        mapping.SetConfiguration(&config);
        mapping.show();
        mapping.enter();
        Control<QCheckBox>(mapping, ControlNames::AEMapping::kEnable).click();
        // The mapping dialog opened by Add is filled by this script: incoming MODALITY, outgoing
        // MAPPED, then OK.
        prompter.onExec = [](QDialog& dialog) {
            auto& incoming = Control<QComboBox>(dialog, ControlNames::Mapping::kIncoming);
            incoming.setCurrentIndex(incoming.findText("MODALITY"));
            Control<QLineEdit>(dialog, ControlNames::Mapping::kOutgoing).setText("MAPPED");
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        Control<QPushButton>(mapping, ControlNames::AEMapping::kAdd).click();
        EXPECT_TRUE(mapping.leave());

        ASSERT_TRUE(config.SaveXMLConfiguration(path));
    }
    {
        DcmConfiguration readBack;
        ASSERT_TRUE(readBack.ReadXMLConfiguration(path));
        // VAULT has neither allow-all nor callers, and the mapping round-trips as the single pair
        // MODALITY to MAPPED.
        EXPECT_EQ(AccessText(readBack.entities), "ARCHIVE:MODALITY VAULT:");
        EXPECT_TRUE(readBack.enableaemapping);
        EXPECT_EQ(readBack.aemapping.Entries(), (Dicom::DcmAETitleMapping::Map{{"MODALITY", "MAPPED"}}));
    }

    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    // The router accepts the empty list and only warns about it.
    EXPECT_TRUE(router.HasLogLine("WARN", "Config: access list for 'VAULT' is empty (no modality may connect)"))
        << router.Log();
    struct Case {
        const char* calling;
        const char* called;
        bool admitted;
    };
    // Only MODALITY calling ARCHIVE is admitted: OTHER is not on ARCHIVE's list, and VAULT admits
    // nobody.
    const Case cases[] = {
        {"MODALITY", "ARCHIVE", true},
        {"OTHER", "ARCHIVE", false},
        {"MODALITY", "VAULT", false},
        {"OTHER", "VAULT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calling) + " -> " + c.called);
        const RunResult echo = Echo(router.Port(), c.calling, c.called);
        EXPECT_EQ(echo.code == 0, c.admitted) << echo.out << echo.err << router.Log();
    }
    // The mapping is applied on the admitted association.
    EXPECT_TRUE(router.LogContains("DEBUG", "AE title mapping: MODALITY -> MAPPED")) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    // The router is stopped first, then storescp gets SIGTERM.
    storescp.Signal(SIGTERM);
}
