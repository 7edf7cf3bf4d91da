// The monitor against a real router: what `Router -console` publishes in its status block is
// what the monitor shows, from start to stop.

#include <gtest/gtest.h>

#include <string>

#include "DcmStatusSource.h"
#include "DicomTestPeer.h"
#include "MonitorFakes.h"
#include "OmbrelMonitor.h"
#include "RouterFixture.h"
#include "TestSupport.h"

using namespace testsupport;

TEST(MonitorWithRouter, ShowsTheRouterStateAndItsStoreCounters)
{
    DicomTestPeer archive;
    ASSERT_TRUE(archive.Start());
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Entity("ARCHIVE", archive.Port()).Access("ARCHIVE");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    ombrel::DcmStatusSource status(router.StatusName());
    monitortest::MapSettingsStore settings;
    ombrel::SystemMonitorClock clock;
    ombrel::OmbrelMonitor monitor(status, settings, clock);
    monitor.LoadOptions({0, 0, 1024, 768}, {200, 100});
    std::string message;
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;

    ombrel::MonitorView view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, ombrel::kIconActive);
    EXPECT_EQ(view.counters[ombrel::kStore].transfers, "0");

    const RunResult store = testsupport::Run({"storescu", "-aet", "MODALITY", "-aec", "ARCHIVE", "127.0.0.1",
                                 std::to_string(router.Port()), SamplePath("CT_small.dcm").string(),
                                 SamplePath("MR_small.dcm").string()});
    ASSERT_EQ(store.code, 0) << store.err << router.Diagnostics();

    view = monitor.Refresh();
    EXPECT_EQ(view.counters[ombrel::kStore].transfers, "2");
    EXPECT_EQ(view.counters[ombrel::kStore].errors, "0");
    EXPECT_EQ(view.counters[ombrel::kFind].transfers, "0");

    EXPECT_EQ(router.Stop(), 0) << router.Diagnostics();
    // The router clears the block on its way out: the monitor falls back to "no service".
    view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, ombrel::kIconIdle);
}
