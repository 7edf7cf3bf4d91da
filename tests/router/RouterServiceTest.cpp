// The service body in-process: start (reported once the router listens), stop, a start-up that
// fails, a stop during start-up, and the bounded shutdown that ends the process with exit code
// 10.

#include "router/routing/RouterScpFactory.h"
#include "router/service/RouterService.h"
#include "TestScp.h"

#include "platform/EventSink.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Records status reports; optionally echoes them to standard error (for death tests).
class RecordingReporter : public Platform::StatusReporter {
public:
    // The reporter only borrows the vector, which must outlive it; a null pointer turns recording
    // off, as the death test does when it wants only the echoed lines.
    explicit RecordingReporter(std::vector<std::pair<Platform::ServiceState, uint32_t>>* reports, bool echo = false)
        : reports_(reports), echo_(echo)
    {
    }
    // Only state and checkpoint are recorded, so tests compare pairs; the wait hint appears only
    // in the echoed line, whose format the death test matches literally.
    void Report(Platform::ServiceState state, uint32_t checkpoint, uint32_t waitHint) override
    {
        if (reports_)
            reports_->emplace_back(state, checkpoint);
        if (echo_)
            std::fprintf(stderr, "status %d checkpoint %u wait %u\n", static_cast<int>(state), checkpoint, waitHint);
    }

private:
    std::vector<std::pair<Platform::ServiceState, uint32_t>>* reports_;
    bool echo_;
};

// Installs an SCP factory for one test and restores the router's own afterwards.
struct FactoryScope {
    // Installing the factory in the constructor and passing an empty one in the destructor ties
    // the override to the test's scope, even when an ASSERT returns early.
    explicit FactoryScope(RouterScpFactory factory) { SetRouterScpFactory(std::move(factory)); }
    ~FactoryScope() { SetRouterScpFactory({}); }
};

// Keeps ids in emission order, so one vector comparison checks both which events were logged and
// their sequence.
std::vector<uint32_t> EventIds(const Platform::MemoryEventSink& sink)
{
    std::vector<uint32_t> ids;
    for (const auto& e : sink.Events())
        ids.push_back(e.id);
    return ids;
}

} // namespace

TEST(RouterService, IdentityAndProductStrings)
{
    RouterService service;
    EXPECT_EQ(service.ServiceName(), "Quendra");
    EXPECT_EQ(service.DisplayName(), "Quendra");
    // The test program has no version record: the defaults stay.
    EXPECT_EQ(service.ProductName(), "VUDOR Azodor");
    EXPECT_EQ(service.ProductVersion(), "x.x");
    EXPECT_EQ(service.FileVersion(), "unknown version");
}

TEST(RouterService, StopRequestEndsTheServiceInOrder)
{
    std::atomic<TestScp*> created{nullptr};
    const int port = FreePort();
    // The factory ignores its three string arguments and gives each TestScp the port picked above,
    // so the test knows where to wait and connect.
    FactoryScope factory([&](const std::string&, const std::string&, const std::string&) {
        auto scp = std::make_unique<TestScp>();
        scp->port = port;
        created = scp.get();
        return std::unique_ptr<DcmBaseSCP>(std::move(scp));
    });
    RouterService service;
    auto sink = std::make_shared<Platform::MemoryEventSink>();
    service.SetEventSink(sink);
    std::vector<std::pair<Platform::ServiceState, uint32_t>> reports;
    service.SetStatusReporter(std::make_unique<RecordingReporter>(&reports));
    service.SetShutdownTiming(10ms, 50ms, 200);

    // ServiceMain blocks until the service ends, so it runs on its own thread while this thread
    // probes the port and sends the stop.
    std::thread body([&] { service.ServiceMain(); });
    ASSERT_TRUE(WaitForPort(port, 10s));
    // A successful DICOM echo (exit code 0) shows the router accepts associations, not merely that
    // the port is open.
    const RunResult echo =
        TestSupport::Run({"echoscu", "-aet", "ECHO", "-aec", "TESTSCP", "127.0.0.1", std::to_string(port)});
    EXPECT_EQ(echo.code, 0) << echo.err;
    // Timing starts just before the stop request, so the 3s bound covers only the shutdown path.
    const auto start = std::chrono::steady_clock::now();
    service.OnStopRequest();
    body.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    EXPECT_EQ(EventIds(*sink), (std::vector<uint32_t>{RouterService::kEventStarted, RouterService::kEventStopped}));
    EXPECT_EQ(service.ExitCode(), 0);
    EXPECT_EQ(sink->Events()[0].text, "\"Quendra\" started successfully.");
    EXPECT_EQ(sink->Events()[1].text, "\"Quendra\" stopped successfully.");
    // At least three reports are needed before indexing: start pending, running, then the first
    // stop pending.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::make_pair(Platform::ServiceState::StartPending, 1u));
    EXPECT_EQ(reports[1].first, Platform::ServiceState::Running);
    // The loop below continues this numbering, so reports[3] must be StopPending with checkpoint
    // 2, reports[4] checkpoint 3, and so on.
    EXPECT_EQ(reports[2], std::make_pair(Platform::ServiceState::StopPending, 1u));
    // Checkpoints grow by one per shutdown step.
    for (size_t i = 3; i < reports.size(); ++i)
        EXPECT_EQ(reports[i], std::make_pair(Platform::ServiceState::StopPending, static_cast<uint32_t>(i - 1)));
}

// Running (READY=1 under systemd) and "started successfully" come only once the router listens,
// however long its start-up takes.
TEST(RouterService, StartedIsReportedOnlyOnceTheRouterListens)
{
    const int port = FreePort();
    FactoryScope factory([&](const std::string&, const std::string&, const std::string&) {
        auto scp = std::make_unique<TestScp>();
        scp->port = port;
        // During this 1.5s the service must keep sending StartPending with a rising checkpoint and
        // must not yet send Running.
        scp->onInit = [] { std::this_thread::sleep_for(1500ms); }; // a slow start-up (plug-ins)
        return std::unique_ptr<DcmBaseSCP>(std::move(scp));
    });
    // Checks the port at the moment Running is reported; listening stays -1 if Running never
    // arrives, otherwise holds the PortOpen result.
    class ListeningAtRunning : public Platform::StatusReporter {
    public:
        explicit ListeningAtRunning(int port) : port_(port) {}
        void Report(Platform::ServiceState state, uint32_t checkpoint, uint32_t) override
        {
            if (state == Platform::ServiceState::Running)
                listening = PortOpen(port_);
            if (state == Platform::ServiceState::StartPending)
                lastStartCheckpoint = checkpoint;
        }
        std::atomic<int> listening{-1};
        std::atomic<uint32_t> lastStartCheckpoint{0};

    private:
        int port_;
    };
    RouterService service;
    auto sink = std::make_shared<Platform::MemoryEventSink>();
    service.SetEventSink(sink);
    auto reporter = std::make_unique<ListeningAtRunning>(port);
    ListeningAtRunning* seen = reporter.get();
    service.SetStatusReporter(std::move(reporter));
    service.SetShutdownTiming(10ms, 50ms, 200);
    std::thread body([&] { service.ServiceMain(); });
    ASSERT_TRUE(WaitForPort(port, 10s));
    // Waiting for the started event before stopping ensures the Running report and started event
    // happen before the stop request, not racing it.
    ASSERT_TRUE(WaitUntil([&] { return !sink->Events().empty(); }));
    service.OnStopRequest();
    body.join();
    EXPECT_EQ(seen->listening.load(), 1);
    // A checkpoint of at least 2 means StartPending was reported again during the slow start-up,
    // not only once at the beginning.
    EXPECT_GE(seen->lastStartCheckpoint.load(), 2u) << "start pending is reported on while the router starts";
    EXPECT_EQ(EventIds(*sink), (std::vector<uint32_t>{RouterService::kEventStarted, RouterService::kEventStopped}));
}

// A router that ends before it listens has failed to start: no "started", the start-failed
// event, and a failing exit code.
TEST(RouterService, FailedStartUpIsAFailure)
{
    FactoryScope factory([](const std::string&, const std::string&, const std::string&) {
        auto scp = std::make_unique<TestScp>();
        // The failing init result ends the router before it listens, so no port is needed here.
        scp->initResult = OFCondition(0, 5, OF_error, "Configuration error");
        return std::unique_ptr<DcmBaseSCP>(std::move(scp));
    });
    RouterService service;
    auto sink = std::make_shared<Platform::MemoryEventSink>();
    service.SetEventSink(sink);
    // The second timing value is 1s, so the 900ms bound below fails if the service waited that
    // long on a router that had already ended.
    service.SetShutdownTiming(10ms, 1s, 200);
    const auto start = std::chrono::steady_clock::now();
    service.ServiceMain();
    // No shutdown step was needed: the router had already ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_EQ(EventIds(*sink), (std::vector<uint32_t>{RouterService::kEventStartFailed}));
    EXPECT_EQ(sink->Events()[0].text, "Failed to start the service, Error: Refer to log file.");
    EXPECT_EQ(service.ExitCode(), RouterService::kFailedExitCode);
}

TEST(RouterService, StopDuringStartupIsNotLost)
{
    // The service is declared before the factory scope, so it is destroyed after the factory whose
    // onInit holds a reference to it.
    RouterService service;
    std::atomic<TestScp*> created{nullptr};
    FactoryScope factory([&](const std::string&, const std::string&, const std::string&) {
        auto scp = std::make_unique<TestScp>();
        scp->port = FreePort();
        TestScp* raw = scp.get();
        scp->onInit = [&service] {
            // The stop arrives while the SCP is still starting.
            service.OnStopRequest();
            // The sleep keeps start-up running after the stop request, so the service must
            // remember a stop that arrived before it was listening.
            std::this_thread::sleep_for(300ms);
        };
        created = raw;
        return std::unique_ptr<DcmBaseSCP>(std::move(scp));
    });
    auto sink = std::make_shared<Platform::MemoryEventSink>();
    service.SetEventSink(sink);
    service.SetShutdownTiming(10ms, 50ms, 200);
    const auto start = std::chrono::steady_clock::now();
    service.ServiceMain();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Stopped before it listened: never reported started, and a clean end.
    EXPECT_EQ(EventIds(*sink), (std::vector<uint32_t>{RouterService::kEventStopped}));
    EXPECT_EQ(service.ExitCode(), 0);
}

TEST(RouterServiceDeathTest, HungRouterEndsTheProcessWithExitCode10)
{
    // The threadsafe style re-runs the test binary for the child, which suits a death test that
    // starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetRouterScpFactory([](const std::string&, const std::string&, const std::string&) {
                auto scp = std::make_unique<TestScp>();
                scp->plainEnabled = false;
                // A start-up that never returns and never looks at the stop request.
                scp->onInit = [] {
                    for (;;)
                        std::this_thread::sleep_for(1s);
                };
                return std::unique_ptr<DcmBaseSCP>(std::move(scp));
            });
            RouterService service;
            service.SetEventSink(std::make_shared<Platform::StreamEventSink>("Quendra", stderr));
            service.SetStatusReporter(std::make_unique<RecordingReporter>(nullptr, true));
            service.SetShutdownTiming(1ms, 1ms, 200);
            std::thread stopper([&service] {
                // The delay lets ServiceMain enter the hanging start-up before the stop request
                // arrives.
                std::this_thread::sleep_for(50ms);
                service.OnStopRequest();
            });
            stopper.detach();
            service.ServiceMain();
            std::exit(0); // not reached
        },
        ::testing::ExitedWithCode(RouterService::kForcedExitCode),
        "status 3 checkpoint 201 wait 10000\n"
        "Quendra: Failed to stop the service, Error: Application shutdown time exceeded - terminated abnormally\\.\\.\n"
        "status 1 checkpoint 0");
}
