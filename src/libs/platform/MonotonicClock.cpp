/*
 * Implements the default clock on std::chrono::steady_clock: a nanosecond counter with a fixed
 * frequency of 10^9, and a tick count that keeps the low 32 bits of the milliseconds.
 */
#include "platform/MonotonicClock.h"

#include <chrono>

namespace Platform {

bool MonotonicClock::QueryCounter(int64_t& counter) const
{
    counter = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return true;
}

bool MonotonicClock::QueryFrequency(int64_t& frequency) const
{
    frequency = 1000000000;
    return true;
}

uint32_t MonotonicClock::TickCount() const
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

const MonotonicClock& MonotonicClock::System()
{
    // A function-local static is built once, and its initialization is thread-safe.
    static const MonotonicClock clock;
    return clock;
}

} // namespace Platform
