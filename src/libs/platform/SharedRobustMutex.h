#pragma once
// A process-shared, robust, recursive mutex that lives in shared memory, standing in for a named
// global mutex: a thread may take it again while it holds it, and when the process of the holder
// ends the next waiter gets it (the "abandoned" case).

#include <chrono>
#include <cstddef>

namespace Platform {

class SharedRobustMutex {
public:
    enum class LockResult {
        Acquired,
        Abandoned, // acquired from a holder that ended; the mutex has been made consistent
        TimedOut,
        Failed,
    };

    // Bytes of shared memory the mutex needs.
    static size_t Size();

    // Makes the mutex in `memory` usable. `force`: initialise it anew whatever it holds (only
    // when no other process can be using it). Otherwise only a mutex that was never initialised
    // is initialised, once, even when several openers race. Returns 0 or an errno value.
    static int Initialise(void* memory, bool force);

    // Takes the mutex; `timeout` below zero waits without limit. On Failed, `error` holds the
    // errno value.
    static LockResult Lock(void* memory, std::chrono::milliseconds timeout, int& error);

    // Releases one hold of the calling thread. Returns 0 or an errno value (EPERM: not held).
    static int Unlock(void* memory);
};

} // namespace Platform
