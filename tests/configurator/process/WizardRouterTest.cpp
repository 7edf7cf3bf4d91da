// The wizard's files as the outside sees them: well-formed XML (xmllint), and a router that
// starts on each of them and answers a C-ECHO from a modality the wizard configured.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RouterFixture.h"
#include "support/TestSupport.h"
#include "configurator/core/wizard/WizardGeneration.h"
#include "Dicom/config/DcmConfiguration.h"
#include "support/EntityBuilder.h"

using namespace TestSupport;
using namespace Telvane;

namespace {

// Writes the configurations with this router's port as the listen port, checks the file with
// xmllint, starts the router on it and echoes from a configured modality.
void StartAndEcho(const WizardSettings& settings, const std::string& file, const std::string& callingAETitle)
{
    SCOPED_TRACE(file);
    RouterFixture router;
    WizardSettings withPort = settings;
    withPort.listenPort = router.Port();
    std::vector<std::string> reports;
    WizardRunFiles files;
    CreateConfigurationThread(
        withPort, files, [&](const WizardProgress& progress) { reports.push_back(progress.text); },
        std::chrono::milliseconds(0));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "Finished.");
    for (const auto& text : reports)
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;

    const RunResult lint = Run({"xmllint", "--noout", file});
    EXPECT_EQ(lint.code, 0) << lint.err;

    router.WriteConfiguration(ReadFile(file));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const RunResult echo =
        Run({"echoscu", "-aet", callingAETitle, "-aec", "VEDAZORIV", "127.0.0.1", std::to_string(router.Port())});
    EXPECT_EQ(echo.code, 0) << echo.out << echo.err << router.Diagnostics();
    EXPECT_EQ(router.Stop(), 0) << router.Diagnostics();
}

} // namespace

TEST(WizardRouterTest, RouterStartsOnEveryGeneratedFile)
{
    TempDir a, b, single;
    WizardSettings two;
    two.environment = kWizardTwoNetworks;
    two.hostA = "127.0.0.1";
    two.hostB = "localhost";
    two.transferSyntax = 24;
    two.modalitiesA = {Entity("CT1").Alias("CT1 modality").Host("127.0.0.1").Port(104)};
    two.modalitiesB = {Entity("MR1").Alias("MR1 modality").Host("127.0.0.1").Port(104)};
    two.fileA = (a / "router.xml").string();
    two.fileB = (b / "router.xml").string();

    WizardSettings one = two;
    one.environment = kWizardSingleNetwork;
    one.modalitiesA.push_back(Entity("PACS").Alias("PACS modality").Host("127.0.0.1").Port(104));
    one.fileA = (single / "router.xml").string();

    struct Case {
        const WizardSettings& settings;
        std::string file;
        std::string caller;
    } cases[] = {
        {two, two.fileA, "CT1"},
        {two, two.fileB, "MR1"},
        {one, one.fileA, "PACS"},
    };
    for (const Case& c : cases)
        StartAndEcho(c.settings, c.file, c.caller);
}
