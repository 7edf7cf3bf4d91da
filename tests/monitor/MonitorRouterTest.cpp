// The monitor against a real router: what `Router -console` publishes in its status block is
// what the monitor shows, from start to stop; two routers with their own data folders keep their
// own blocks, and a router that stops leaves nothing in /dev/shm.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/DcmStatus.h"
#include "monitor/model/DcmStatusSource.h"
#include "support/DicomTestPeer.h"
#include "MonitorFakes.h"
#include "monitor/model/OmbrelMonitor.h"
#include "support/RouterFixture.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"

using namespace TestSupport;

namespace {

// storescu of samples to the router, as MODALITY calling ARCHIVE.
RunResult StoreSamples(const RouterFixture& router, const std::vector<std::string>& samples)
{
    std::vector<std::string> argv = {
        "storescu", "-aet", "MODALITY", "-aec", "ARCHIVE", "127.0.0.1", std::to_string(router.Port())};
    for (const std::string& sample : samples)
        argv.push_back(SamplePath(sample).string());
    return Run(argv);
}

// What the status monitor program shows when it is started with this environment (the probe
// opens the block as the program does); the lines "state=..." and "Store=...".
std::string MonitorShows(const std::map<std::string, std::optional<std::string>>& env)
{
    const RunResult probe = Run({(BinDir() / "ombrel_probe").string(), "-"}, env);
    std::string shown;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("state=", 0) == 0 || line.rfind("Store=", 0) == 0 || line.rfind("message=", 0) == 0)
            shown += line + "\n";
    return shown;
}

} // namespace

TEST(MonitorWithRouter, ShowsTheRouterStateAndItsStoreCounters)
{
    DicomTestPeer archive;
    ASSERT_TRUE(archive.Start());
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Entity("ARCHIVE", archive.Port()).Access("ARCHIVE");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    Ombrel::DcmStatusSource status(router.StatusName());
    MonitorTest::MapSettingsStore settings;
    Ombrel::SystemMonitorClock clock;
    Ombrel::OmbrelMonitor monitor(status, settings, clock);
    monitor.LoadOptions({0, 0, 1024, 768}, {200, 100});
    std::string message;
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;

    Ombrel::MonitorView view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, Ombrel::kIconActive);
    EXPECT_EQ(view.counters[Ombrel::kStore].transfers, "0");

    const RunResult store =
        TestSupport::Run({"storescu", "-aet", "MODALITY", "-aec", "ARCHIVE", "127.0.0.1", std::to_string(router.Port()),
                          SamplePath("CT_small.dcm").string(), SamplePath("MR_small.dcm").string()});
    ASSERT_EQ(store.code, 0) << store.err << router.Diagnostics();

    view = monitor.Refresh();
    EXPECT_EQ(view.counters[Ombrel::kStore].transfers, "2");
    EXPECT_EQ(view.counters[Ombrel::kStore].errors, "0");
    EXPECT_EQ(view.counters[Ombrel::kFind].transfers, "0");

    EXPECT_EQ(router.Stop(), 0) << router.Diagnostics();
    // The router clears the block on its way out: the monitor falls back to "no service".
    view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, Ombrel::kIconIdle);
}

TEST(MonitorWithRouter, TwoRoutersKeepTheirOwnBlocksAndLeaveNothingBehind)
{
    DicomTestPeer archive;
    ASSERT_TRUE(archive.Start());
    RouterFixture first;
    RouterFixture second;
    for (RouterFixture* router : {&first, &second}) {
        router->UseDataFolderStatusName();
        router->Config().Entity("MODALITY", 104).Entity("ARCHIVE", archive.Port()).Access("ARCHIVE");
        ASSERT_TRUE(router->Start()) << router->Diagnostics();
    }
    ASSERT_NE(first.StatusName(), second.StatusName());
    ASSERT_EQ(first.StatusName().rfind("DcmStatus-", 0), 0u) << first.StatusName();

    ASSERT_EQ(StoreSamples(first, {"CT_small.dcm", "MR_small.dcm"}).code, 0) << first.Diagnostics();
    ASSERT_EQ(StoreSamples(second, {"CT_small.dcm"}).code, 0) << second.Diagnostics();

    // A monitor started with a router's data folder shows that router's counters; the test
    // override of the name wins over the data folder.
    const auto dataOf = [](const RouterFixture& router) { return (router.Folder() / "data").string(); };
    const std::string running = "state=" + std::to_string(Ombrel::kIconActive) + "\n";
    const std::string idle = std::to_string(Ombrel::kIconIdle);
    EXPECT_EQ(MonitorShows({{"PROGRAMDATA", dataOf(first)}, {"QUENDRA_STATUS_NAME", std::nullopt}}),
              "message=\n" + running + "Store=" + idle + "/2/0\n");
    EXPECT_EQ(MonitorShows({{"PROGRAMDATA", dataOf(second)}, {"QUENDRA_STATUS_NAME", std::nullopt}}),
              "message=\n" + running + "Store=" + idle + "/1/0\n");
    EXPECT_EQ(MonitorShows({{"PROGRAMDATA", dataOf(first)}, {"QUENDRA_STATUS_NAME", second.StatusName()}}),
              "message=\n" + running + "Store=" + idle + "/1/0\n");

    // A monitor that holds the first router's block while that router stops and starts again.
    Ombrel::DcmStatusSource status(DcmStatus::NameForDataFolder(first.DataFolder()));
    MonitorTest::MapSettingsStore settings;
    Ombrel::SystemMonitorClock clock;
    Ombrel::OmbrelMonitor monitor(status, settings, clock);
    std::string message;
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;
    EXPECT_EQ(monitor.Refresh().counters[Ombrel::kStore].transfers, "2");

    EXPECT_EQ(first.Stop(), 0) << first.Diagnostics();
    Ombrel::MonitorView view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, Ombrel::kIconIdle);
    EXPECT_EQ(view.counters[Ombrel::kStore].transfers, "0");
    EXPECT_FALSE(StatusTest::BlockLeftBehind(first.StatusName())) << "removed although the monitor has it open";
    EXPECT_EQ(MonitorShows({{"PROGRAMDATA", dataOf(second)}, {"QUENDRA_STATUS_NAME", std::nullopt}}),
              "message=\n" + running + "Store=" + idle + "/1/0\n")
        << "the other router's block is untouched";

    ASSERT_TRUE(first.Start()) << first.Diagnostics();
    view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, Ombrel::kIconActive) << "the monitor finds the restarted router's block";
    ASSERT_EQ(StoreSamples(first, {"CT_small.dcm"}).code, 0) << first.Diagnostics();
    EXPECT_EQ(monitor.Refresh().counters[Ombrel::kStore].transfers, "1");

    EXPECT_EQ(first.Stop(), 0) << first.Diagnostics();
    EXPECT_EQ(second.Stop(), 0) << second.Diagnostics();
    EXPECT_FALSE(StatusTest::BlockLeftBehind(first.StatusName()));
    EXPECT_FALSE(StatusTest::BlockLeftBehind(second.StatusName()));
}
