/*
 * Each fake is steered by public fields that a test sets. The status source opens or fails
 * according to opens, hands out its snapshot only once open, allows a counter reset only when open
 * and not read-only, and counts resets and reopen checks. The settings store keeps integers in a
 * map, with absent names giving no value, and the clock returns the time last set.
 */
#pragma once
// In-memory stand-ins for the monitor model's inputs: a status block, a settings store and a
// clock that the test sets.

#include <map>
#include <string>

#include "monitor/model/MonitorClock.h"
#include "monitor/model/SettingsStore.h"
#include "monitor/model/StatusSource.h"

namespace MonitorTest {

struct FakeStatusSource : Ombrel::StatusSource {
    bool Open() override
    {
        // Copying opens means a failing Open also closes a source that was open before.
        open = opens;
        return opens;
    }
    bool IsAccessDenied() const override { return accessDenied; }
    std::string LastErrorText() const override { return errorText; }
    bool Read(Ombrel::StatusSnapshot& out) override
    {
        if (!open)
            return false;
        out = snapshot;
        return true;
    }
    bool CanResetCounters() const override { return open && !readOnly; }
    void ResetCounters() override
    {
        if (!CanResetCounters())
            return;
        ++resets;
        // Value-initialising the array zeroes every counter of every index.
        snapshot.counters = {};
    }
    void ReopenIfReplaced() override { ++reopenChecks; }

    bool opens = true;
    bool open = false;
    bool accessDenied = false;
    bool readOnly = false;
    std::string errorText;
    Ombrel::StatusSnapshot snapshot;
    int resets = 0;
    int reopenChecks = 0;
};

struct MapSettingsStore : Ombrel::SettingsStore {
    std::optional<std::int32_t> ReadInt(const std::string& name) override
    {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }
    void WriteInt(const std::string& name, std::int32_t value) override { values[name] = value; }

    std::map<std::string, std::int32_t> values;
};

struct FakeClock : Ombrel::MonitorClock {
    Ombrel::LocalTime Now() const override { return now; }
    void Set(int year, int month, int day, int hour, int minute, int second = 0)
    {
        now = {{year, month, day}, hour, minute, second};
    }
    // Until Set is called, Now returns noon on a fixed day.
    Ombrel::LocalTime now{{2024, 3, 9}, 12, 0, 0};
};

} // namespace MonitorTest
