#pragma once
// The machine's monotonic clock, read the way a stop watch needs it: a high-resolution counter
// with its frequency, and a 32-bit millisecond tick count that wraps. Derive from it to inject a
// clock in tests (for example one whose high-resolution counter fails).

#include <cstdint>

namespace Platform {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    // Current value of the high-resolution counter; false when it cannot be read.
    virtual bool QueryCounter(int64_t& counter) const;
    // Counts per second of QueryCounter; false when it cannot be read.
    virtual bool QueryFrequency(int64_t& frequency) const;
    // Milliseconds of the monotonic clock, truncated to 32 bits (wraps after about 49.7 days).
    virtual uint32_t TickCount() const;

    // The process-wide clock on CLOCK_MONOTONIC. Thread-safe.
    static const MonotonicClock& System();
};

} // namespace Platform
