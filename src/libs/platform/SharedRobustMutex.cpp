/*
 * Puts an atomic magic word and a pthread mutex at the start of caller-supplied shared memory of
 * Size() bytes. The mutex has three wrapped operations: initialise, lock and unlock. Initialise
 * uses the magic as a one-time gate: one caller claims it by compare-exchange to kBusy, and the
 * others poll until kReady appears or two seconds pass. Lock maps pthread return codes onto
 * LockResult and makes the mutex consistent again after its holder died.
 */
#include "platform/SharedRobustMutex.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include <pthread.h>

namespace Platform {

namespace {

constexpr uint32_t kReady = 0x51554D58; // initialised and usable
constexpr uint32_t kBusy = 0x494E4954;  // an opener is initialising it right now
constexpr auto kInitialiseWait = std::chrono::seconds(2);

// The struct is the memory's layout, so every process that maps it must use this same definition.
struct SharedMutexData {
    std::atomic<uint32_t> magic;
    uint32_t reserved;
    pthread_mutex_t mutex;
};

// A lock-free atomic keeps its whole state inside the object, so operations on it work between
// processes sharing the page.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the magic must work across processes");

SharedMutexData* Data(void* memory)
{
    return static_cast<SharedMutexData*>(memory);
}

// Robust makes a waiter get EOWNERDEAD instead of blocking forever when the holder's process ends.
// The attributes are destroyed whether initialisation worked or not.
int InitialiseMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    int rc = pthread_mutexattr_init(&attributes);
    if (rc != 0)
        return rc;
    rc = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    if (rc == 0)
        rc = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (rc == 0)
        rc = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) {
        std::memset(mutex, 0, sizeof *mutex);
        rc = pthread_mutex_init(mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
    return rc;
}

} // namespace

size_t SharedRobustMutex::Size()
{
    return sizeof(SharedMutexData);
}

int SharedRobustMutex::Initialise(void* memory, bool force)
{
    auto& magic = Data(memory)->magic;
    // The gate is bypassed here; on failure the magic goes to 0, so a later non-forced call tries
    // again.
    if (force) {
        magic.store(kBusy);
        const int rc = InitialiseMutex(&Data(memory)->mutex);
        magic.store(rc == 0 ? kReady : 0);
        return rc;
    }
    const auto deadline = std::chrono::steady_clock::now() + kInitialiseWait;
    for (;;) {
        uint32_t seen = magic.load();
        if (seen == kReady)
            return 0;
        // Any value other than kReady or kBusy, such as zero in fresh memory, can be claimed. A
        // losing compare-exchange reloads the magic. If the claimant dies while the magic is
        // kBusy, other callers return ETIMEDOUT and only a forced call recovers.
        if (seen != kBusy && magic.compare_exchange_strong(seen, kBusy)) {
            const int rc = InitialiseMutex(&Data(memory)->mutex);
            magic.store(rc == 0 ? kReady : 0);
            return rc;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SharedRobustMutex::LockResult SharedRobustMutex::Lock(void* memory, std::chrono::milliseconds timeout, int& error)
{
    error = 0;
    pthread_mutex_t* mutex = &Data(memory)->mutex;
    int rc;
    if (timeout.count() < 0) {
        rc = pthread_mutex_lock(mutex);
    } else {
        // The wall clock, as pthread_mutex_timedlock wants it (the monotonic variant is not
        // known to the thread sanitizer, which would then report every unlock).
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        // Example: tv_nsec 900000000 plus 250 ms gives 1150000000 ns, so one second is carried
        // into tv_sec and tv_nsec becomes 150000000.
        const long long ns = static_cast<long long>(deadline.tv_nsec) +
                             std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
        deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
        rc = pthread_mutex_timedlock(mutex, &deadline);
    }
    if (rc == 0)
        return LockResult::Acquired;
    // On EOWNERDEAD the calling thread already holds the mutex; marking it consistent keeps it
    // usable after the next unlock, but the data it guards may have been left half-updated.
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(mutex);
        return LockResult::Abandoned;
    }
    if (rc == ETIMEDOUT)
        return LockResult::TimedOut;
    error = rc;
    return LockResult::Failed;
}

int SharedRobustMutex::Unlock(void* memory)
{
    return pthread_mutex_unlock(&Data(memory)->mutex);
}

} // namespace Platform
