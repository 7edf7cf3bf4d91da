// A router.xml edited in the configuration sheet and saved: the file is well-formed XML for
// xmllint, reads back with every edit, and the router starts on it. A cipher list taken through
// the TLS dialog unchanged lets the router admit exactly the suites it admitted before.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <QCheckBox>
#include <QPushButton>

#include "common/AppFolders.h"
#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/controls/CEditEx.h"
#include "support/GuiTestSupport.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using namespace TestSupport;

// Points the program's folders and service manager at the router's data folder for the life of
// the object.
class SheetEnvironment {
public:
    explicit SheetEnvironment(const RouterFixture& router) : oldProgramData_(std::getenv("PROGRAMDATA"))
    {
        setenv("PROGRAMDATA", router.Environment().at("PROGRAMDATA")->c_str(), 1);
        // The restart offer reads the state from a service manager of the test's own.
        setenv("QUENDRA_SERVICE_BACKEND", "supervisor", 1);
        setenv("QUENDRA_RUN_DIR", router.Environment().at("QUENDRA_RUN_DIR")->c_str(), 1);
        setenv("QUENDRA_UNIT_DIR", router.Environment().at("QUENDRA_UNIT_DIR")->c_str(), 1);
    }
    ~SheetEnvironment() { setenv("PROGRAMDATA", oldProgramData_.c_str(), 1); }

private:
    std::string oldProgramData_;
};

TEST(TelvaneSheetRouterTest, AnEditedAndSavedConfigurationRunsTheRouter)
{
    EnsureGuiApplication();
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Access("MODALITY");
    router.WriteConfiguration();
    auto environment = std::make_unique<SheetEnvironment>(router);
    ASSERT_EQ(GetConfigurationFile(), router.ConfigurationFile());

    FakePrompter prompter;
    FakeFileChooser files;
    FakeLauncher launcher;
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), PageServices{prompter, files, launcher});
    prompter.onExec = [&](QDialog&) {
        QWidget& general = *sheet.GetPage(0);
        Control<CEditEx>(general, ControlNames::General::kAETitle).setText(QStringLiteral("EDITED_AE"));
        Control<CEditEx>(general, ControlNames::General::kMaxPdu).setText(QStringLiteral("65536"));
        Control<QCheckBox>(general, ControlNames::General::kPseudonymisation).setChecked(true);
        // The restart offer after the save is closed at once.
        prompter.onExec = [](QDialog&) {};
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    environment.reset();

    const RunResult lint = TestSupport::Run({"xmllint", "--noout", router.ConfigurationFile().string()});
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

// The suites of `probes` that the router's TLS port agrees to with a TLS 1.2 client offering
// only that suite.
std::set<std::string> AdmittedSuites(int port, const std::vector<std::string>& probes)
{
    std::set<std::string> admitted;
    for (const std::string& probe : probes) {
        const RunResult result =
            Run({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-tls1_2", "-cipher", probe},
                {}, std::chrono::seconds(20));
        const std::string suite = probe.substr(0, probe.find(':'));
        if (result.out.find("Cipher is " + suite) != std::string::npos)
            admitted.insert(suite);
    }
    return admitted;
}

TEST(TelvaneSheetRouterTest, ACipherListThroughTheTlsDialogAdmitsWhatItAdmittedBefore)
{
    EnsureGuiApplication();
    const std::vector<std::string> probes = {
        "ADH-AES128-SHA:@SECLEVEL=0",  "AES128-SHA",          "AES256-SHA", "AES128-GCM-SHA256",
        "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-SHA"};
    struct Case {
        const char* list;
        const char* refused; // a suite the list must keep refusing
    } cases[] = {
        {"ALL:-aNULL", "ADH-AES128-SHA"},
        {"DEFAULT:+AES256-SHA:@STRENGTH", "ADH-AES128-SHA"},
        {"AES128-SHA:AES256-SHA:!aNULL:ECDHE-RSA-AES128-GCM-SHA256", "AES128-GCM-SHA256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        RouterFixture router;
        const TestCertificates certificates = MakeTestCertificates(router.Folder());
        ASSERT_TRUE(certificates.ok);
        const int tlsPort = router.EnableTls();
        // TLS only: the router then waits on its TLS port alone.
        router.Config()
            .Entity("MODALITY", 104)
            .Access("MODALITY")
            .Set("dicom", "enableinsecure", false)
            .Set("ssl", "privatekeyfile", certificates.serverKey.string())
            .Set("ssl", "certificatefile", certificates.serverCertificate.string())
            .Set("ssl", "certverification", 2)
            .Set("ssl", "cyphersuites", std::string(c.list));
        router.WriteConfiguration();
        ASSERT_TRUE(router.Start()) << router.Diagnostics();
        const std::set<std::string> before = AdmittedSuites(tlsPort, probes);
        EXPECT_EQ(router.Stop(), 0);
        EXPECT_EQ(before.count(c.refused), 0u);
        EXPECT_FALSE(before.empty()) << "the probes say nothing about a list that admits none of them";

        {
            SheetEnvironment environment(router);
            FakePrompter prompter;
            FakeFileChooser files;
            FakeLauncher launcher;
            CConfiguratorSheet sheet(QStringLiteral("Telvane"), PageServices{prompter, files, launcher});
            prompter.onExec = [&](QDialog&) {
                // General -> Advanced -> OK without a change.
                prompter.onExec = [](QDialog& tls) { Control<QPushButton>(tls, ControlNames::kOk).click(); };
                Control<QPushButton>(*sheet.GetPage(0), ControlNames::General::kTlsSettings).click();
                prompter.onExec = [](QDialog&) {};
                Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
            };
            EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
        }
        DcmConfiguration saved;
        ASSERT_TRUE(saved.ReadXMLConfiguration(router.ConfigurationFile().string()));
        EXPECT_EQ(saved.cyphersuites, c.list);

        ASSERT_TRUE(router.Start()) << router.Diagnostics();
        EXPECT_EQ(AdmittedSuites(router.TlsPort(), probes), before);
        EXPECT_EQ(router.Stop(), 0);
    }
}

} // namespace
