#pragma once
// DcmStopWatch: elapsed wall time in seconds, for transfer-rate messages. Reads the monotonic
// high-resolution counter; when that cannot be read it falls back to the 32-bit millisecond tick
// count (then an elapsed time of no tick at all is reported as 0.01 s, never 0).

#include "platform/MonotonicClock.h"

#include <cstdint>

class DcmStopWatch {
public:
    // Starts the watch on the system clock, or on an injected one (which must outlive the watch).
    explicit DcmStopWatch(const Platform::MonotonicClock& clock = Platform::MonotonicClock::System());

    // Starts the watch again.
    void Restart();
    // Seconds since the (re)start.
    double GetElapsedSeconds() const;

private:
    const Platform::MonotonicClock* clock_;
    int64_t startCounter_ = 0;
    uint32_t startTicks_ = 0;
    bool highResolution_ = false;
};
