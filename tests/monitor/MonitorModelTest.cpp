// The status monitor's logic without any window: icons, count texts, options with their
// defaults and limits, the open failures and the daily counter reset.

#include <gtest/gtest.h>

#include "MonitorFakes.h"
#include "monitor/model/OmbrelMonitor.h"

using namespace Ombrel;
using namespace MonitorTest;

namespace {

// The monitor is built on these members, so tests steer it by changing their fields between calls.
struct MonitorModelTest : testing::Test {
    FakeStatusSource status;
    MapSettingsStore settings;
    FakeClock clock;

    std::unique_ptr<OmbrelMonitor> Start()
    {
        auto monitor = std::make_unique<OmbrelMonitor>(status, settings, clock);
        // Options are loaded for a 1920×1040 area and a 220×120 window; OpenStatus's result and
        // message are ignored, so tests with a failing source still get a monitor.
        monitor->LoadOptions({0, 0, 1920, 1040}, {220, 120});
        std::string message;
        monitor->OpenStatus(message);
        return monitor;
    }
};

TEST(MonitorModel, StateIconPerServiceState)
{
    // States 0 and 4 are idle, 1 and 3 pending, 2 active; every other value, negatives and the int
    // maximum included, is unknown.
    const std::pair<std::int32_t, IconId> cases[] = {
        {0, kIconIdle}, {1, kIconPending},      {2, kIconActive},        {3, kIconPending},
        {4, kIconIdle}, {5, kIconUnknownState}, {-1, kIconUnknownState}, {0x7fffffff, kIconUnknownState},
    };
    for (const auto& [state, icon] : cases)
        EXPECT_EQ(StateIcon(state), icon) << "state " << state;
}

TEST_F(MonitorModelTest, CountersGiveLightsTextsAndTrayIcon)
{
    struct Case {
        const char* what;
        std::array<CounterValues, kCounterCount> counters; // {active, errors, transfers}
        std::array<IconId, kCounterCount> lights;
        std::array<const char*, kCounterCount> transfers;
        std::array<const char*, kCounterCount> errors;
        IconId tray;
    };
    const Case cases[] = {
        {"all zero",
         {},
         {kIconIdle, kIconIdle, kIconIdle, kIconIdle},
         {"0", "0", "0", "0"},
         {"0", "0", "0", "0"},
         kIconMain},
        {"each index its own values",
         {CounterValues{0, 1, 2}, CounterValues{0, 3, 4}, CounterValues{2, 5, 6}, CounterValues{0, 7, 8}},
         {kIconIdle, kIconIdle, kIconActive, kIconIdle},
         {"2", "4", "6", "8"},
         {"1", "3", "5", "7"},
         kIconTrayActive},
        {"forward active only",
         {CounterValues{}, CounterValues{}, CounterValues{}, CounterValues{1, 0, 0}},
         {kIconIdle, kIconIdle, kIconIdle, kIconActive},
         {"0", "0", "0", "0"},
         {"0", "0", "0", "0"},
         kIconTrayActive},
        {"a negative active count is activity too",
         {CounterValues{-1, 0, 0}, CounterValues{}, CounterValues{}, CounterValues{}},
         {kIconActive, kIconIdle, kIconIdle, kIconIdle},
         {"0", "0", "0", "0"},
         {"0", "0", "0", "0"},
         kIconTrayActive},
        {"eight digits, more, negative",
         {CounterValues{0, 99999999, 12345678}, CounterValues{0, 2147483647, 123456789},
          CounterValues{0, -5, -2147483647 - 1}, CounterValues{}},
         {kIconIdle, kIconIdle, kIconIdle, kIconIdle},
         {"12345678", "123456789", "-2147483648", "0"},
         {"99999999", "2147483647", "-5", "0"},
         kIconMain},
    };
    auto monitor = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the running state the state icon is active whatever the counters hold.
        status.snapshot.state = kStateRunning;
        status.snapshot.counters = c.counters;
        const MonitorView view = monitor->Refresh();
        EXPECT_EQ(view.stateIcon, kIconActive);
        for (int i = 0; i < kCounterCount; ++i) {
            EXPECT_EQ(view.counters[i].light, c.lights[i]) << "index " << i;
            EXPECT_EQ(view.counters[i].transfers, c.transfers[i]) << "index " << i;
            EXPECT_EQ(view.counters[i].errors, c.errors[i]) << "index " << i;
        }
        EXPECT_EQ(view.trayIcon, c.tray);
    }
    // Each Refresh on an open block checks once for a replaced block: five cases, five checks.
    EXPECT_EQ(status.reopenChecks, static_cast<int>(std::size(cases)));
}

TEST_F(MonitorModelTest, BlockNotOpenShowsStateZeroAndZeroCounts)
{
    // The source never opens, so its running state and counts must never reach the view.
    status.opens = false;
    status.snapshot.state = kStateRunning;
    status.snapshot.counters[kStore] = {1, 2, 3};
    auto monitor = Start();
    const MonitorView view = monitor->Refresh();
    EXPECT_EQ(view.stateIcon, kIconIdle);
    for (const CounterView& row : view.counters) {
        EXPECT_EQ(row.light, kIconIdle);
        EXPECT_EQ(row.transfers, "0");
        EXPECT_EQ(row.errors, "0");
    }
    EXPECT_EQ(view.trayIcon, kIconMain);
    // No reopen check is made while the block is not open.
    EXPECT_EQ(status.reopenChecks, 0);
}

TEST_F(MonitorModelTest, OptionsDefaultsAndLimits)
{
    struct Case {
        const char* what;
        std::map<std::string, std::int32_t> stored;
        ScreenArea area;
        MonitorOptions expected;
    };
    const ScreenArea screen{0, 0, 1920, 1040};
    // Fields are refresh time, start visible, daily counter, X, Y; the default position is the
    // area's far corner minus the window: 1920 − 220 = 1700 and 1040 − 120 = 920.
    const Case cases[] = {
        {"nothing stored: lower right corner", {}, screen, {500, 1, 0, 1700, 920}},
        {"stored values",
         {{"RefreshTime", 250}, {"StartVisible", 0}, {"DailyCounter", 1}, {"PosX", 30}, {"PosY", 40}},
         screen,
         {250, 0, 1, 30, 40}},
        {"left and above the area", {{"PosX", -50}, {"PosY", -1}}, screen, {500, 1, 0, 0, 0}},
        {"right of and below the area", {{"PosX", 5000}, {"PosY", 1000}}, screen, {500, 1, 0, 1700, 920}},
        {"the last position that fits", {{"PosX", 1700}, {"PosY", 920}}, screen, {500, 1, 0, 1700, 920}},
        {"area not at the origin", {{"PosX", -50}, {"PosY", 10}}, {100, 30, 800, 600}, {500, 1, 0, 100, 30}},
        {"area not at the origin, default", {}, {100, 30, 800, 600}, {500, 1, 0, 680, 510}},
        {"area smaller than the window", {{"PosX", 5}}, {0, 0, 100, 100}, {500, 1, 0, 0, 0}},
        {"refresh time 0", {{"RefreshTime", 0}}, screen, {10, 1, 0, 1700, 920}},
        {"refresh time negative", {{"RefreshTime", -20}}, screen, {10, 1, 0, 1700, 920}},
        {"refresh time 9", {{"RefreshTime", 9}}, screen, {10, 1, 0, 1700, 920}},
        {"refresh time 10", {{"RefreshTime", 10}}, screen, {10, 1, 0, 1700, 920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.values = c.stored;
        // A fresh monitor per case reads that case's stored values; the status block need not be
        // open for this.
        OmbrelMonitor monitor(status, settings, clock);
        monitor.LoadOptions(c.area, {220, 120});
        const MonitorOptions& o = monitor.Options();
        EXPECT_EQ(o.refreshTime, c.expected.refreshTime);
        EXPECT_EQ(o.startVisible, c.expected.startVisible);
        EXPECT_EQ(o.dailyCounter, c.expected.dailyCounter);
        EXPECT_EQ(o.posX, c.expected.posX);
        EXPECT_EQ(o.posY, c.expected.posY);
    }
}

TEST_F(MonitorModelTest, OptionsChangeAndSave)
{
    auto monitor = Start();
    // Arguments are start visible, daily counter and refresh time; the result is true only when
    // the effective refresh time changes.
    EXPECT_FALSE(monitor->ApplyOptions(0, 1, 500)) << "same refresh time: the timer keeps running";
    EXPECT_EQ(monitor->Options().startVisible, 0);
    EXPECT_EQ(monitor->Options().dailyCounter, 1);
    EXPECT_TRUE(monitor->ApplyOptions(0, 1, 1000));
    EXPECT_EQ(monitor->Options().refreshTime, 1000);
    EXPECT_TRUE(monitor->ApplyOptions(0, 1, 0));
    EXPECT_EQ(monitor->Options().refreshTime, 10);
    EXPECT_FALSE(monitor->ApplyOptions(0, 1, 3)) << "3 ms is used as 10 ms, as before";
    // A value wider than 32 bits is clamped to 2147483647.
    EXPECT_TRUE(monitor->ApplyOptions(1, 0, 10'000'000'000LL));
    EXPECT_EQ(monitor->Options().refreshTime, 2147483647);

    EXPECT_TRUE(settings.values.empty()) << "options are written only on exit";
    // The window position passed here is stored as given, with no clamping, so -7 is kept.
    monitor->SaveOptions(-7, 33);
    const std::map<std::string, std::int32_t> expected{
        {"RefreshTime", 2147483647}, {"StartVisible", 1}, {"DailyCounter", 0}, {"PosX", -7}, {"PosY", 33}};
    EXPECT_EQ(settings.values, expected);
}

TEST_F(MonitorModelTest, OpenFailureMessages)
{
    status.opens = false;
    OmbrelMonitor monitor(status, settings, clock);
    std::string message;

    // Access denied gives a fixed message with no reason text.
    status.accessDenied = true;
    EXPECT_FALSE(monitor.OpenStatus(message));
    EXPECT_EQ(message, "Access to the global shared memory is denied. Check the router service is started since.");

    status.accessDenied = false;
    // Other failures append two newlines, "Reason:", a tab and the source's error text.
    status.errorText = "Cannot create global memory file mapping: 0024 - Too many open files";
    EXPECT_FALSE(monitor.OpenStatus(message));
    EXPECT_EQ(message,
              "Could not connect to shared memory. Status information of the router process will not be available."
              "\n\nReason:\tCannot create global memory file mapping: 0024 - Too many open files");
    EXPECT_FALSE(monitor.IsStatusOpen());

    // Percent sequences must appear verbatim in the message.
    status.errorText = "%s%n";
    EXPECT_FALSE(monitor.OpenStatus(message));
    EXPECT_NE(message.find("Reason:\t%s%n"), std::string::npos) << "the reason is text, never a format";

    status.opens = true;
    // A successful open clears the message.
    EXPECT_TRUE(monitor.OpenStatus(message));
    EXPECT_TRUE(message.empty());
}

TEST_F(MonitorModelTest, DailyResetOnTheFirstCheckOfANewDay)
{
    struct Check {
        int day, hour, minute, second;
        bool reset;
    };
    struct Case {
        const char* what;
        int startDay, startHour, startMinute, startSecond;
        std::vector<Check> checks;
    };
    // Each case starts a monitor at the given time and then checks at later times. A reset happens
    // on the first check whose day differs from the last day seen, at any hour, and never on the
    // day the monitor started.
    const Case cases[] = {
        {"same day: nothing", 9, 12, 0, 0, {{9, 12, 1, 0, false}, {9, 23, 59, 59, false}}},
        {"across midnight: once",
         9,
         23,
         58,
         30,
         {{9, 23, 59, 30, false}, {10, 0, 0, 30, true}, {10, 0, 1, 30, false}, {10, 12, 0, 0, false}}},
        {"a skipped minute cannot miss midnight", 9, 23, 59, 0, {{9, 23, 59, 59, false}, {10, 0, 1, 1, true}}},
        {"the whole first minute skipped, late in the day", 9, 8, 0, 0, {{10, 17, 45, 0, true}}},
        {"not at start, even in the first minute", 10, 0, 0, 10, {{10, 0, 0, 50, false}, {10, 0, 1, 50, false}}},
        {"two midnights", 9, 12, 0, 0, {{10, 0, 0, 5, true}, {10, 23, 59, 5, false}, {11, 0, 0, 5, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new source per case resets the counts and the open flag while the fixture keeps the
        // same object.
        status = FakeStatusSource{};
        // The daily option must be stored before Start loads the options.
        settings.values = {{"DailyCounter", 1}};
        clock.Set(2024, 3, c.startDay, c.startHour, c.startMinute, c.startSecond);
        auto monitor = Start();
        int expectedResets = 0;
        for (const Check& check : c.checks) {
            clock.Set(2024, 3, check.day, check.hour, check.minute, check.second);
            // Counts are refilled before each check so that a reset shows as "0" transfers instead
            // of "3".
            status.snapshot.counters[kStore] = {1, 2, 3};
            EXPECT_EQ(monitor->DailyCheck(), check.reset)
                << "check at day " << check.day << " " << check.hour << ":" << check.minute;
            expectedResets += check.reset ? 1 : 0;
            EXPECT_EQ(status.resets, expectedResets);
            if (check.reset) {
                EXPECT_EQ(monitor->Refresh().counters[kStore].transfers, "0");
            }
        }
    }
}

TEST_F(MonitorModelTest, DailyResetNeedsTheOptionAndAWritableBlock)
{
    clock.Set(2024, 3, 9, 23, 59);
    // Nothing is stored, so the daily option is off.
    auto monitor = Start(); // DailyCounter 0
    clock.Set(2024, 3, 10, 0, 0, 30);
    EXPECT_FALSE(monitor->DailyCheck());
    // Switched on later that day: the day's counts stay until the next midnight.
    monitor->ApplyOptions(1, 1, 500);
    clock.Set(2024, 3, 10, 10, 0);
    EXPECT_FALSE(monitor->DailyCheck());
    clock.Set(2024, 3, 11, 0, 0, 20);
    EXPECT_TRUE(monitor->DailyCheck());
    EXPECT_EQ(status.resets, 1);

    // A read-only block cannot be reset, so the next midnight passes without a reset.
    status.readOnly = true;
    EXPECT_FALSE(monitor->CanResetCounters());
    clock.Set(2024, 3, 12, 0, 0, 20);
    EXPECT_FALSE(monitor->DailyCheck());
    EXPECT_EQ(status.resets, 1);

    status.readOnly = false;
    status.opens = false;
    settings.values = {{"DailyCounter", 1}};
    // A monitor whose block never opened cannot reset either, even with the option on.
    auto closed = Start();
    clock.Set(2024, 3, 13, 0, 0, 20);
    EXPECT_FALSE(closed->DailyCheck());
    EXPECT_EQ(status.resets, 1);
}

} // namespace
