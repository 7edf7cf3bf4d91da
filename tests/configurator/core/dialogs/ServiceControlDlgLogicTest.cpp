// The service controller's state machine against a service moved by the test.

#include "configurator/core/dialogs/ServiceControlDlgLogic.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedServiceManager.h"

using Platform::ServiceState;
using Telvane::ServiceControl;

namespace {

struct Controlled {
    ScriptedServiceManager* service;
    ServiceControl control;
};

Controlled Make(ServiceState initial)
{
    auto manager = std::make_unique<ScriptedServiceManager>();
    manager->state = initial;
    ScriptedServiceManager* service = manager.get();
    return {service, ServiceControl(std::move(manager))};
}

} // namespace

// The buttons through one restart: both disabled while stopping; Close usable again once the
// start came from the timer; Restart stays disabled when done.
TEST(ServiceControl, RestartStepByStep)
{
    auto [service, control] = Make(ServiceState::Running);
    control.Open();
    EXPECT_EQ(control.View().status, "Service is running");
    EXPECT_TRUE(control.View().restartEnabled);
    EXPECT_TRUE(control.View().closeEnabled);
    EXPECT_FALSE(control.View().progressEnabled);

    control.Restart();
    EXPECT_EQ(service->stops, 1);
    EXPECT_TRUE(control.View().polling);
    EXPECT_TRUE(control.View().progressEnabled);
    EXPECT_FALSE(control.View().restartEnabled);
    EXPECT_FALSE(control.View().closeEnabled);

    control.Tick();
    EXPECT_EQ(control.View().status, "Service is stopping");
    EXPECT_EQ(control.View().progress, 10);
    EXPECT_FALSE(control.View().closeEnabled);

    service->state = ServiceState::Stopped;
    control.Tick();
    EXPECT_EQ(service->starts, 1);
    EXPECT_TRUE(control.View().polling);
    EXPECT_EQ(control.View().progress, 0);
    EXPECT_TRUE(control.View().closeEnabled);
    EXPECT_FALSE(control.View().restartEnabled);

    control.Tick();
    EXPECT_EQ(control.View().status, "Service is starting");
    service->state = ServiceState::Running;
    control.Tick();
    EXPECT_EQ(control.View().status, "Service is running (restarted)");
    EXPECT_FALSE(control.View().polling);
    EXPECT_FALSE(control.View().progressEnabled);
    EXPECT_TRUE(control.View().closeEnabled);
    EXPECT_FALSE(control.View().restartEnabled);
    EXPECT_EQ(service->starts, 1);
    EXPECT_EQ(service->stops, 1);
}

TEST(ServiceControl, Outcomes)
{
    const std::string notInstalled = "The specified service does not exist as an installed service.";
    struct Case {
        const char* name;
        ServiceState initial;
        std::string queryError, startError, stopError;
        ServiceState afterStop;
        // The state set before each tick (none: left as the requests moved it).
        std::vector<std::optional<ServiceState>> ticks;
        std::string status;
        bool restartEnabled;
        int starts, stops;
    };
    using S = ServiceState;
    const Case cases[] = {
        // A stop request only asks: "running" right after it is not "restarted".
        {"running, restarted",
         S::Running,
         "",
         "",
         "",
         S::Running,
         {std::nullopt, std::nullopt, S::StopPending, S::Stopped, std::nullopt, S::Running},
         "Service is running (restarted)",
         false,
         1,
         1},
        {"stopped at open: only started",
         S::Stopped,
         "",
         "",
         "",
         S::StopPending,
         {std::nullopt, S::Running},
         "Service is running (restarted)",
         false,
         1,
         0},
        {"stopped again after the start: no second start",
         S::Stopped,
         "",
         "",
         "",
         S::StopPending,
         {std::nullopt, S::Stopped},
         "Service is stopped (start failed)",
         true,
         1,
         0},
        {"restart whose start fails",
         S::Running,
         "",
         "",
         "",
         S::StopPending,
         {S::Stopped, std::nullopt, S::Stopped},
         "Service is stopped (start failed)",
         true,
         1,
         1},
        {"pending at the click", S::StartPending, "", "", "", S::StopPending, {}, "Service is starting", true, 0, 0},
        {"stop pending at the click",
         S::StopPending,
         "",
         "",
         "",
         S::StopPending,
         {},
         "Service is stopping",
         true,
         0,
         0},
        {"stop refused",
         S::Running,
         "",
         "",
         "Operation not permitted",
         S::StopPending,
         {},
         "Operation not permitted",
         true,
         0,
         1},
        {"start refused",
         S::Stopped,
         "",
         "Failed to start Quendra.service: Access denied",
         "",
         S::StopPending,
         {},
         "Failed to start Quendra.service: Access denied",
         true,
         1,
         0},
        {"not installed", S::Stopped, notInstalled, "", "", S::StopPending, {}, notInstalled, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [service, control] = Make(c.initial);
        service->queryError = c.queryError;
        service->startError = c.startError;
        service->stopError = c.stopError;
        service->afterStop = c.afterStop;
        control.Open();
        if (c.queryError.empty())
            control.Restart();
        for (const auto& state : c.ticks) {
            ASSERT_TRUE(control.View().polling);
            if (state)
                service->state = *state;
            control.Tick();
        }
        EXPECT_FALSE(control.View().polling);
        EXPECT_EQ(control.View().status, c.status);
        EXPECT_EQ(control.View().restartEnabled, c.restartEnabled);
        EXPECT_TRUE(control.View().closeEnabled);
        EXPECT_EQ(service->starts, c.starts);
        EXPECT_EQ(service->stops, c.stops);
        // Nothing happens on later ticks once polling has ended.
        control.Tick();
        EXPECT_EQ(service->starts, c.starts);
    }
}

// A slow stop keeps the bar going round: 10 per tick, back to the start after the end.
TEST(ServiceControl, ProgressWrapsWhileTheStateStaysPending)
{
    auto [service, control] = Make(ServiceState::Running);
    control.Open();
    control.Restart();
    std::vector<int> positions;
    for (int i = 0; i < 13; ++i) {
        control.Tick();
        positions.push_back(control.View().progress);
    }
    EXPECT_EQ(positions, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 10, 20}));
    EXPECT_TRUE(control.View().polling);
    EXPECT_EQ(control.View().status, "Service is stopping");
}

TEST(ServiceControl, StateTexts)
{
    EXPECT_EQ(Telvane::GetStateText(ServiceState::Stopped), "Service is stopped");
    EXPECT_EQ(Telvane::GetStateText(ServiceState::StartPending), "Service is starting");
    EXPECT_EQ(Telvane::GetStateText(ServiceState::StopPending), "Service is stopping");
    EXPECT_EQ(Telvane::GetStateText(ServiceState::Running), "Service is running");
    EXPECT_EQ(Telvane::GetStateText(static_cast<ServiceState>(7)), "Unknown service state");
}

// A start that keeps failing, or never completes, ends the polling; Close is usable again after a
// bounded number of polls whatever the service does.
TEST(ServiceControl, FailingOrEndlessStartsEnd)
{
    using S = ServiceState;
    struct Case {
        const char* name;
        S initial;
        Platform::ServiceFailure failureAtOpen;
        S afterStart;
        Platform::ServiceFailure failureAfterStart; // reported from the third poll after the start on
        std::string status;
        int polls; // until the polling ends
        int stops;
    };
    const Case cases[] = {
        {"fails, the manager restarts it",
         S::Stopped,
         {},
         S::StartPending,
         {true, true},
         "Service is stopped (start failed, the service manager tries again)",
         3,
         0},
        {"fails for good", S::Stopped, {}, S::StartPending, {true, false}, "Service is stopped (start failed)", 3, 0},
        {"never running",
         S::Stopped,
         {},
         S::StartPending,
         {},
         "Service is starting (not running after 90 seconds)",
         ServiceControl::kStartTicks,
         0},
        // A failed service waiting to be started again is restarted at once: stopped first.
        {"failing at the click",
         S::StartPending,
         {true, true},
         S::StartPending,
         {true, true},
         "Service is stopped (start failed, the service manager tries again)",
         3,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [service, control] = Make(c.initial);
        service->failure = c.failureAtOpen;
        service->afterStop = S::Stopped;
        service->afterStart = c.afterStart;
        control.Open();
        // Opened on a failed service (the service manager reports it starting while it waits to
        // start it again), it reads as after the controller's own start.
        if (c.failureAtOpen.failed) {
            EXPECT_EQ(control.View().status, "Service is stopped (start failed, the service manager tries again)");
        }
        control.Restart();
        EXPECT_EQ(service->stops, c.stops);
        if (c.stops > 0) {
            service->failure = {};
            control.Tick(); // sees the service stopped and starts it
        }
        ASSERT_EQ(service->starts, 1);
        int polls = 0;
        while (control.View().polling && polls < 1000) {
            ++polls;
            if (polls == 3)
                service->failure = c.failureAfterStart;
            control.Tick();
            if (control.View().polling) {
                EXPECT_EQ(control.View().closeEnabled, c.stops > 0 || polls >= ServiceControl::kCloseTicks) << polls;
            }
        }
        EXPECT_EQ(polls, c.polls);
        EXPECT_EQ(control.View().status, c.status);
        EXPECT_TRUE(control.View().closeEnabled);
        EXPECT_TRUE(control.View().restartEnabled);
        EXPECT_EQ(service->starts, 1) << "never started a second time by the controller";
    }

    // Opened after a start that failed for good.
    auto [failedService, failedControl] = Make(S::Stopped);
    failedService->failure = {true, false};
    failedControl.Open();
    EXPECT_EQ(failedControl.View().status, "Service is stopped (start failed)");
    EXPECT_TRUE(failedControl.View().restartEnabled);

    // A stop that never ends keeps polling (the bar goes round) but Close is usable again.
    auto [service, control] = Make(S::Running);
    control.Open();
    control.Restart();
    for (int poll = 1; poll <= 30; ++poll) {
        control.Tick();
        EXPECT_EQ(control.View().closeEnabled, poll >= ServiceControl::kCloseTicks) << poll;
    }
    EXPECT_TRUE(control.View().polling);
    EXPECT_EQ(control.View().status, "Service is stopping");
}
