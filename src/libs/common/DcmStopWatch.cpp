#include "DcmStopWatch.h"

DcmStopWatch::DcmStopWatch(const plat::MonotonicClock& clock)
    : clock(&clock)
{
    Restart();
}

void DcmStopWatch::Restart()
{
    highResolution = clock->QueryCounter(startCounter);
    // The tick count is kept as well, so a counter that fails later still gives a true time.
    startTicks = clock->TickCount();
}

double DcmStopWatch::GetElapsedSeconds() const
{
    int64_t now = 0;
    int64_t frequency = 0;
    if (highResolution && clock->QueryCounter(now) && clock->QueryFrequency(frequency) && frequency > 0)
        return static_cast<double>(now - startCounter) / static_cast<double>(frequency);

    const uint32_t ticks = clock->TickCount();
    if (ticks == startTicks)
        return 0.01;
    return static_cast<double>(static_cast<uint32_t>(ticks - startTicks)) / 1000.0;
}
