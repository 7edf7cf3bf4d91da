/*
 * Tests DcmStopWatch against FakeClock, a clock whose counter, frequency and tick count the test
 * sets by hand. Elapsed seconds come from the high-resolution counter divided by its frequency
 * when the counter works, and from the millisecond tick count otherwise.
 */
#include "common/DcmStopWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A clock the test sets by hand; the high-resolution counter can be switched off.
class FakeClock : public Platform::MonotonicClock {
public:
    bool counterWorks = true;
    int64_t counter = 0;
    int64_t frequency = 1000;
    uint32_t ticks = 0;

    bool QueryCounter(int64_t& value) const override
    {
        value = counter;
        return counterWorks;
    }
    bool QueryFrequency(int64_t& value) const override
    {
        value = frequency;
        return counterWorks;
    }
    uint32_t TickCount() const override { return ticks; }
};

} // namespace

TEST(DcmStopWatch, HighResolutionCounter)
{
    FakeClock clock;
    clock.counter = 1000;
    DcmStopWatch watch(clock);
    clock.counter = 3500;
    // (3500 - 1000) counts at 1000 per second give 2.5 seconds.
    EXPECT_DOUBLE_EQ(watch.GetElapsedSeconds(), 2.5);
    watch.Restart();
    EXPECT_DOUBLE_EQ(watch.GetElapsedSeconds(), 0.0);
}

TEST(DcmStopWatch, TickFallback)
{
    struct Case {
        uint32_t start;
        uint32_t now;
        double seconds;
    };
    const Case cases[] = {
        {5000, 5000, 0.01}, // no tick passed: never 0
        {5000, 6500, 1.5},
        {0xFFFFFF00u, 0x00000064u, 0.356}, // across the 32-bit wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.now);
        FakeClock clock;
        clock.counterWorks = false;
        clock.ticks = c.start;
        DcmStopWatch watch(clock);
        clock.ticks = c.now;
        EXPECT_DOUBLE_EQ(watch.GetElapsedSeconds(), c.seconds) << c.start << " -> " << c.now;
    }
}

TEST(DcmStopWatch, ZeroFrequencyFallsBackToTicks)
{
    FakeClock clock;
    // The counter still answers, but a zero frequency cannot be divided by, so the watch uses
    // ticks: 350 - 100 = 250 ms gives 0.25 s, and the jump of the counter to 99999 is ignored.
    clock.frequency = 0;
    clock.ticks = 100;
    DcmStopWatch watch(clock);
    clock.counter = 99999;
    clock.ticks = 350;
    EXPECT_DOUBLE_EQ(watch.GetElapsedSeconds(), 0.25);
}

TEST(DcmStopWatch, SystemClockMeasuresRealTime)
{
    DcmStopWatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = watch.GetElapsedSeconds();
    // The lower bound allows 1 ms less than the sleep; the upper bound is loose, so a slow machine
    // still passes.
    EXPECT_GE(seconds, 0.019);
    EXPECT_LT(seconds, 10.0);
}
