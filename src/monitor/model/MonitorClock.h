#pragma once
// The local wall-clock time, as the monitor's daily counter reset needs it.

namespace Ombrel {

struct LocalDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    bool operator==(const LocalDate&) const = default;
};

struct LocalTime {
    LocalDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    // The current time in the local time zone.
    virtual LocalTime Now() const = 0;
};

// The system's wall clock (localtime_r).
class SystemMonitorClock : public MonitorClock {
public:
    LocalTime Now() const override;
};

} // namespace Ombrel
