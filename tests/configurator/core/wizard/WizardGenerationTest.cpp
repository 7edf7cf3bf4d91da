// The wizard's configurations: what each router gets for both environments, the files written
// and read back, the order of the worker's reports, and saves and runs that fail.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/EntityBuilder.h"
#include "support/TestSupport.h"
#include "configurator/core/wizard/WizardGeneration.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;
using TestSupport::Entity;
namespace fs = std::filesystem;

namespace {

// A modality entered with everything the wizard does not pass on set away from the defaults.
DcmEntity WithTls(DcmEntity entity)
{
    entity.enableconversion = false;
    entity.deflatednonimage = true;
    entity.secure = true;
    entity.authenticate = false;
    entity.privatekeyfile = "/etc/key.pem";
    entity.certificatefile = "/etc/cert.pem";
    entity.privatepassword = "secret";
    entity.certverification = 2;
    return entity;
}

// Two networks: CT1 and PACS in A, MR1 and (again) PACS in B.
WizardSettings TwoNetworks(const fs::path& folderA, const fs::path& folderB)
{
    WizardSettings settings;
    settings.environment = kWizardTwoNetworks;
    settings.listenPort = 11112;
    settings.jpegQuality = 55;
    settings.jpeg2000Ratio = 1;
    settings.jpegLsDeviation = 7;
    settings.transferSyntax = 26;
    settings.hostA = "router-a.site";
    settings.hostB = "router-b.site";
    settings.modalitiesA = {WithTls(Entity("CT1").Alias("CT scanner").Host("ct.a").Port(104).Syntax(4)),
                            Entity("PACS").Alias("Archive A").Host("pacs.a").Port(4242).Syntax(0)};
    settings.modalitiesB = {Entity("MR1").Alias("MR scanner").Host("mr.b").Port(105).Syntax(24),
                            Entity("PACS").Alias("Archive B").Host("pacs.b").Port(4343).Syntax(3)};
    settings.fileA = (folderA / "router.xml").string();
    settings.fileB = (folderB / "router.xml").string();
    return settings;
}

struct Expected {
    std::string alias, aetitle, host;
    int port, syntax;
};

void ExpectEntities(const DcmConfiguration& config, const std::vector<Expected>& expected, const char* which)
{
    SCOPED_TRACE(which);
    const DcmEntity defaults;
    ASSERT_EQ(config.entities.entitylist.size(), expected.size());
    ASSERT_EQ(config.entities.accesslist.size(), expected.size());
    auto entity = config.entities.entitylist.begin();
    auto access = config.entities.accesslist.begin();
    for (const Expected& e : expected) {
        EXPECT_EQ(entity->alias, e.alias);
        EXPECT_EQ(entity->aetitle, e.aetitle);
        EXPECT_EQ(entity->hostname, e.host) << e.aetitle;
        EXPECT_EQ(entity->port, e.port) << e.aetitle;
        EXPECT_EQ(entity->preferredsyntax, e.syntax) << e.aetitle;
        // Nothing else is taken over: TLS and conversion keep the defaults.
        EXPECT_EQ(entity->enableconversion, defaults.enableconversion) << e.aetitle;
        EXPECT_EQ(entity->deflatednonimage, defaults.deflatednonimage) << e.aetitle;
        EXPECT_EQ(entity->secure, defaults.secure) << e.aetitle;
        EXPECT_EQ(entity->authenticate, defaults.authenticate) << e.aetitle;
        EXPECT_EQ(entity->privatekeyfile, "") << e.aetitle;
        EXPECT_EQ(entity->certificatefile, "") << e.aetitle;
        EXPECT_EQ(entity->privatepassword, "") << e.aetitle;
        EXPECT_EQ(entity->certverification, defaults.certverification) << e.aetitle;
        EXPECT_EQ(access->aetitle, e.aetitle);
        EXPECT_TRUE(access->allowall) << e.aetitle;
        EXPECT_TRUE(access->entities.empty()) << e.aetitle;
        ++entity;
        ++access;
    }
}

// What the wizard sets, and a sample of what it leaves at the defaults.
void ExpectCommon(const DcmConfiguration& config, const WizardSettings& settings)
{
    const DcmConfiguration defaults;
    EXPECT_EQ(config.logmode, 0);
    EXPECT_EQ(config.logmaxsize, 10485760);
    EXPECT_EQ(config.logmaxcount, 10);
    EXPECT_EQ(config.loglevel, 20000);
    EXPECT_EQ(config.insecureport, settings.listenPort);
    EXPECT_EQ(config.maxpdu, 131072);
    EXPECT_EQ(config.codecparams.jpeg.quality, settings.jpegQuality);
    EXPECT_EQ(config.codecparams.jpeg2000.ratio, settings.jpeg2000Ratio);
    EXPECT_EQ(config.codecparams.jpegls.deviation, settings.jpegLsDeviation);
    EXPECT_EQ(config.aetitle, defaults.aetitle);
    EXPECT_EQ(config.enableinsecure, true);
    EXPECT_EQ(config.enablesecure, false);
    EXPECT_EQ(config.secureport, defaults.secureport);
    EXPECT_EQ(config.cyphersuites, defaults.cyphersuites);
    EXPECT_EQ(config.privatekeyfile, "");
    EXPECT_EQ(config.codecparams.jpeg.sv, defaults.codecparams.jpeg.sv);
    EXPECT_FALSE(config.enableforward);
    EXPECT_FALSE(config.enableattributes);
    EXPECT_FALSE(config.enableaemapping);
    EXPECT_TRUE(config.forwardrules.empty());
    EXPECT_TRUE(config.attributes.empty());
}

// Records the reports (from any thread).
struct Recorder {
    std::mutex mutex;
    std::vector<WizardProgress> reports;
    WizardReport Report()
    {
        return [this](const WizardProgress& progress) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(progress);
        };
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> lines;
        for (const auto& r : reports)
            lines.push_back(std::to_string(r.code) + " " + r.text);
        return lines;
    }
};

constexpr std::chrono::milliseconds kNoPause{0};

// One wizard run on its own (a fresh record of the files it writes).
int RunOnce(const WizardSettings& settings, const WizardReport& report)
{
    WizardRunFiles files;
    return CreateConfigurationThread(settings, files, report, kNoPause);
}

} // namespace

// Router A: network A as entered, then network B at router B; router B: network A at router A,
// then network B as entered. The shared PACS is kept once, network A's entry winning.
TEST(WizardGeneration, TwoRouters)
{
    const WizardSettings settings = TwoNetworks("/unused", "/unused");
    Recorder recorder;
    DcmConfiguration routerA, routerB;
    ASSERT_TRUE(BuildTwoRouterConfigurations(recorder.Report(), routerA, routerB, settings));
    EXPECT_TRUE(recorder.reports.empty());
    ExpectCommon(routerA, settings);
    ExpectCommon(routerB, settings);
    ExpectEntities(routerA,
                   {{"CT scanner", "CT1", "ct.a", 104, 4},
                    {"Archive A", "PACS", "pacs.a", 4242, 0},
                    {"MR scanner", "MR1", "router-b.site", 11112, 26}},
                   "router A");
    ExpectEntities(routerB,
                   {{"CT scanner", "CT1", "router-a.site", 11112, 26},
                    {"Archive A", "PACS", "router-a.site", 11112, 26},
                    {"MR scanner", "MR1", "mr.b", 105, 24}},
                   "router B");
}

// One router: network A as entered; network B (left from an earlier choice) and the host are
// written nowhere.
TEST(WizardGeneration, SingleRouter)
{
    WizardSettings settings = TwoNetworks("/unused", "/unused");
    settings.environment = kWizardSingleNetwork;
    settings.hostA = "router.site";
    Recorder recorder;
    DcmConfiguration router;
    ASSERT_TRUE(BuildSingleRouterConfiguration(recorder.Report(), router, settings));
    EXPECT_TRUE(recorder.reports.empty());
    ExpectCommon(router, settings);
    ExpectEntities(router, {{"CT scanner", "CT1", "ct.a", 104, 4}, {"Archive A", "PACS", "pacs.a", 4242, 0}}, "single");
}

TEST(WizardGeneration, BuildersReportWrongEnvironmentAndMissingModalities)
{
    WizardSettings settings = TwoNetworks("/unused", "/unused");
    {
        Recorder recorder;
        DcmConfiguration router;
        EXPECT_TRUE(BuildSingleRouterConfiguration(recorder.Report(), router, settings));
        EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"2 Error: wrong environment"});
        EXPECT_EQ(router.entities.entitylist.size(), 2u) << "the build goes on";
    }
    settings.modalitiesB.clear();
    {
        Recorder recorder;
        DcmConfiguration routerA, routerB;
        EXPECT_FALSE(BuildTwoRouterConfigurations(recorder.Report(), routerA, routerB, settings));
        EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"2 Error: no modalities"});
        EXPECT_TRUE(routerA.entities.entitylist.empty());
    }
    // A run that builds nothing writes nothing, and still finishes.
    TestSupport::TempDir folder;
    settings.fileA = (folder / "router.xml").string();
    settings.fileB = (folder / "router_b.xml").string();
    Recorder recorder;
    EXPECT_EQ(RunOnce(settings, recorder.Report()), 0);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "2 Error: no modalities", "4 Finished."}));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Both environments written into folders of their own, mode 0600, and read back as built.
TEST(WizardGeneration, FilesReadBack)
{
    TestSupport::TempDir a, b;
    const WizardSettings two = TwoNetworks(a.path(), b.path());
    Recorder recorder;
    EXPECT_EQ(RunOnce(two, recorder.Report()), 0);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                        "1 Configuration of Router B saved.", "4 Finished."}));
    for (const std::string& file : {two.fileA, two.fileB}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    DcmConfiguration readA, readB;
    ASSERT_TRUE(readA.ReadXMLConfiguration(two.fileA));
    ASSERT_TRUE(readB.ReadXMLConfiguration(two.fileB));
    ExpectCommon(readA, two);
    ExpectCommon(readB, two);
    ExpectEntities(readA,
                   {{"CT scanner", "CT1", "ct.a", 104, 4},
                    {"Archive A", "PACS", "pacs.a", 4242, 0},
                    {"MR scanner", "MR1", "router-b.site", 11112, 26}},
                   "router A read back");
    ExpectEntities(readB,
                   {{"CT scanner", "CT1", "router-a.site", 11112, 26},
                    {"Archive A", "PACS", "router-a.site", 11112, 26},
                    {"MR scanner", "MR1", "mr.b", 105, 24}},
                   "router B read back");

    TestSupport::TempDir single;
    WizardSettings one = TwoNetworks(single.path(), single.path());
    one.environment = kWizardSingleNetwork;
    one.fileB.clear();
    Recorder singleRecorder;
    EXPECT_EQ(RunOnce(one, singleRecorder.Report()), 0);
    EXPECT_EQ(singleRecorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration saved.", "4 Finished."}));
    DcmConfiguration readOne;
    ASSERT_TRUE(readOne.ReadXMLConfiguration(one.fileA));
    ExpectEntities(readOne, {{"CT scanner", "CT1", "ct.a", 104, 4}, {"Archive A", "PACS", "pacs.a", 4242, 0}},
                   "single read back");
}

// Router B's folder lies under a regular file: B is reported unsaved, A is saved all the same,
// and the run still finishes.
TEST(WizardGeneration, FailedSaveIsReportedAndTheRunFinishes)
{
    TestSupport::TempDir a, b;
    TestSupport::WriteFile(b / "plain", "not a folder");
    WizardSettings settings = TwoNetworks(a.path(), b.path() / "plain");
    Recorder recorder;
    EXPECT_EQ(RunOnce(settings, recorder.Report()), 0);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                        "2 Error: Configuration of Router B not saved.", "4 Finished."}));
    EXPECT_TRUE(fs::exists(settings.fileA));

    settings.environment = kWizardSingleNetwork;
    settings.fileA = settings.fileB;
    Recorder single;
    RunOnce(settings, single.Report());
    EXPECT_EQ(single.Lines(), (std::vector<std::string>{"0 Start ... please wait.", "2 Error: Configuration not saved.",
                                                        "4 Finished."}));
}

// A file that is there is kept beside before it is replaced, under a name no older copy has; one
// that cannot be kept is not replaced. Step 5 says so beforehand.
TEST(WizardGeneration, ReplacedFilesAreKeptBeside)
{
    TestSupport::TempDir a, b;
    WizardSettings settings = TwoNetworks(a.path(), b.path());
    const WizardRunFiles fresh;
    EXPECT_EQ(ReplacedFilesNotice(settings, fresh), "");
    TestSupport::WriteFile(settings.fileA, "working A");
    EXPECT_EQ(ReplacedFilesNotice(settings, fresh), "The existing file " + settings.fileA +
                                                        " is replaced; a copy of it is kept as " + settings.fileA +
                                                        ".bak.");
    TestSupport::WriteFile(settings.fileA + ".bak", "an older copy");
    const std::string noticeA = "The existing file " + settings.fileA + " is replaced; a copy of it is kept as " +
                                settings.fileA + ".1.bak (the older copies beside it stay as they are).";
    EXPECT_EQ(ReplacedFilesNotice(settings, fresh), noticeA);
    // Router B's file is a folder: it can be neither kept nor replaced, and the step says so.
    fs::create_directory(settings.fileB);
    EXPECT_EQ(ReplacedFilesNotice(settings, fresh),
              noticeA + "\nThe existing " + settings.fileB +
                  " cannot be replaced: no copy of it can be kept (it is a folder). Move it away, or go back and "
                  "choose another folder.");

    Recorder recorder;
    EXPECT_EQ(RunOnce(settings, recorder.Report()), 0);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                        "2 Error: the existing file '" + settings.fileB + "' could not be kept as '" +
                                            settings.fileB + ".bak' (it is a folder); it is not replaced.",
                                        "2 Error: Configuration of Router B not saved.", "4 Finished."}));
    EXPECT_EQ(TestSupport::ReadFile(settings.fileA + ".1.bak"), "working A");
    EXPECT_EQ(TestSupport::ReadFile(settings.fileA + ".bak"), "an older copy");
    DcmConfiguration readA;
    EXPECT_TRUE(readA.ReadXMLConfiguration(settings.fileA));
    EXPECT_TRUE(fs::is_directory(settings.fileB));
    EXPECT_FALSE(fs::exists(settings.fileB + ".bak"));
}

// A run that writes a file again (step 5 after Back and another folder for router B) keeps the one
// copy of the file as it was before the run, and never takes its own output for the original; the
// next run keeps that output under a name of its own. A file the run made has no copy.
TEST(WizardGeneration, ARetryKeepsTheFileAsItWasBeforeTheRun)
{
    TestSupport::TempDir conf, elsewhere;
    TestSupport::WriteFile(conf / "plain", "not a folder");
    WizardSettings settings = TwoNetworks(conf.path(), conf.path() / "plain");
    TestSupport::WriteFile(settings.fileA, "the original");
    WizardRunFiles run;
    Recorder first;
    EXPECT_EQ(CreateConfigurationThread(settings, run, first.Report(), kNoPause), 0);
    EXPECT_EQ(first.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                        "2 Error: Configuration of Router B not saved.", "4 Finished."}));
    const std::string outputA = TestSupport::ReadFile(settings.fileA);

    settings.fileB = (elsewhere / "router.xml").string();
    EXPECT_EQ(ReplacedFilesNotice(settings, run), "The file " + settings.fileA +
                                                      " is written again; the copy of it as it was before this "
                                                      "wizard stays in " +
                                                      settings.fileA + ".bak.");
    Recorder retry;
    EXPECT_EQ(CreateConfigurationThread(settings, run, retry.Report(), kNoPause), 0);
    EXPECT_EQ(retry.Lines(), (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                                       "1 Configuration of Router B saved.", "4 Finished."}));
    EXPECT_EQ(TestSupport::ReadFile(settings.fileA + ".bak"), "the original");
    EXPECT_FALSE(fs::exists(settings.fileA + ".1.bak"));
    // Router B's file was made by this run: written again, nothing to keep.
    EXPECT_EQ(ReplacedFilesNotice(settings, run),
              "The file " + settings.fileA +
                  " is written again; the copy of it as it was before this wizard stays in " + settings.fileA +
                  ".bak.\nThe file " + settings.fileB + ", written by this wizard, is written again.");
    EXPECT_EQ(CreateConfigurationThread(settings, run, retry.Report(), kNoPause), 0);
    EXPECT_FALSE(fs::exists(settings.fileB + ".bak"));

    // A second wizard: the first one's output is kept beside, the original stays.
    Recorder second;
    EXPECT_EQ(RunOnce(settings, second.Report()), 0);
    EXPECT_EQ(TestSupport::ReadFile(settings.fileA + ".bak"), "the original");
    EXPECT_EQ(TestSupport::ReadFile(settings.fileA + ".1.bak"), outputA);
    EXPECT_EQ(TestSupport::ReadFile(settings.fileB + ".bak"), TestSupport::ReadFile(settings.fileB));
}

// However the steps were walked, two modalities of one name are never written: a name in both
// networks (with AE titles of their own) stops the run before any file.
TEST(WizardGeneration, ANameInBothNetworksWritesNothing)
{
    TestSupport::TempDir a, b;
    WizardSettings settings = TwoNetworks(a.path(), b.path());
    settings.modalitiesB.push_back(Entity("XB").Alias("X").Host("x.b"));
    settings.modalitiesA.push_back(Entity("XA").Alias("X").Host("x.a"));
    Recorder recorder;
    EXPECT_EQ(RunOnce(settings, recorder.Report()), 0);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                    "0 Start ... please wait.",
                                    "2 Error: two modalities have the name 'X' (in network A and in network B); give "
                                    "each its own name in step 3. No file is written.",
                                    "4 Finished."}));
    EXPECT_FALSE(fs::exists(settings.fileA));
    EXPECT_FALSE(fs::exists(settings.fileB));
    // One network: network B is not written, so its names do not count.
    settings.environment = kWizardSingleNetwork;
    settings.fileB.clear();
    Recorder single;
    EXPECT_EQ(RunOnce(settings, single.Report()), 0);
    EXPECT_EQ(single.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration saved.", "4 Finished."}));
}

// An exception inside the run ends it with the exception and failure reports.
TEST(WizardGeneration, ExceptionEndsTheRunWithAFailure)
{
    TestSupport::TempDir a, b;
    const WizardSettings settings = TwoNetworks(a.path(), b.path());
    std::vector<std::string> lines;
    const WizardReport throwingOnStart = [&](const WizardProgress& progress) {
        lines.push_back(std::to_string(progress.code) + " " + progress.text);
        if (progress.code == WizardProgress::kStart)
            throw std::runtime_error("report failed");
    };
    EXPECT_EQ(RunOnce(settings, throwingOnStart), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"0 Start ... please wait.", "2 Exception in 'CreateConfiguration()'",
                                               "3 Failure: an error occured"}));
    EXPECT_FALSE(fs::exists(settings.fileA));
}

// The worker thread reports in order; the last report closes the run.
TEST(WizardGeneration, WorkerReportsInOrder)
{
    TestSupport::TempDir a, b;
    const WizardSettings settings = TwoNetworks(a.path(), b.path());
    Recorder recorder;
    std::atomic<int> closing{0};
    {
        WizardWorker worker;
        WizardRunFiles files;
        std::string error;
        ASSERT_TRUE(worker.Start(
            settings, files,
            [&](const WizardProgress& progress) {
                recorder.Report()(progress);
                if (IsClosingProgress(progress.code))
                    ++closing;
            },
            kNoPause, error))
            << error;
    }
    EXPECT_EQ(closing.load(), 1);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"0 Start ... please wait.", "1 Configuration of Router A saved.",
                                        "1 Configuration of Router B saved.", "4 Finished."}));
}
