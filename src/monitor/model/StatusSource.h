#pragma once
// What the status monitor needs of the router's status block: open it, read the state and the
// four counter records, and zero the counters. The real source is DcmStatusSource; tests may
// give an in-memory one.

#include <array>
#include <cstdint>
#include <string>

#include "common/RouterState.h"

namespace Ombrel {

// Counter indexes of the status block.
enum CounterIndex : int { kFind = 0, kMove = 1, kStore = 2, kForward = 3, kCounterCount = 4 };

struct CounterValues {
    std::int32_t active = 0;
    std::int32_t errors = 0;
    std::int32_t transfers = 0;
};

// One reading of the block.
struct StatusSnapshot {
    std::int32_t state = kStateNone; // a RouterState, or any value another program wrote
    std::array<CounterValues, kCounterCount> counters{};
};

class StatusSource {
public:
    virtual ~StatusSource() = default;

    // Opens (or creates) the block. False when that fails; then LastErrorText says why.
    virtual bool Open() = 0;
    // After a failed Open: true when the system refused access (EACCES/EPERM).
    virtual bool IsAccessDenied() const = 0;
    virtual std::string LastErrorText() const = 0;
    // Reads the block without its mutex. False (snapshot untouched) while it is not mapped.
    virtual bool Read(StatusSnapshot& snapshot) = 0;
    // True when the block is open with write access, so that the counters can be reset.
    virtual bool CanResetCounters() const = 0;
    // Zeroes the four counter records under the block's mutex; nothing when not permitted.
    virtual void ResetCounters() = 0;
    // Called before every reading: reopens the block when the router has recreated it.
    virtual void ReopenIfReplaced() = 0;
};

} // namespace Ombrel
