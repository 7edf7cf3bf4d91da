/*
 * Converts the system clock to local calendar fields, adjusting tm's year and month. A failed
 * conversion returns all zeros.
 */
#include "monitor/model/MonitorClock.h"

#include <ctime>

namespace Ombrel {

LocalTime SystemMonitorClock::Now() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return {};
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace Ombrel
