#include "common/DcmStopWatch.h"

DcmStopWatch::DcmStopWatch(const Platform::MonotonicClock& clock) : clock_(&clock)
{
    Restart();
}

void DcmStopWatch::Restart()
{
    highResolution_ = clock_->QueryCounter(startCounter_);
    // The tick count is kept as well, so a counter that fails later still gives a true time.
    startTicks_ = clock_->TickCount();
}

double DcmStopWatch::GetElapsedSeconds() const
{
    int64_t now = 0;
    int64_t frequency = 0;
    if (highResolution_ && clock_->QueryCounter(now) && clock_->QueryFrequency(frequency) && frequency > 0)
        return static_cast<double>(now - startCounter_) / static_cast<double>(frequency);

    const uint32_t ticks = clock_->TickCount();
    if (ticks == startTicks_)
        return 0.01;
    return static_cast<double>(static_cast<uint32_t>(ticks - startTicks_)) / 1000.0;
}
