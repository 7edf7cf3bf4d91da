#include "common/DcmRunnable.h"

#include <exception>
#include <system_error>

DcmRunnable::DcmRunnable() = default;

DcmRunnable::~DcmRunnable()
{
    try {
        Join();
    } catch (const std::system_error&) {
        // Destroyed from its own thread: the thread object below ends the process, as a
        // standard thread does when it is destroyed while joinable.
    }
}

void DcmRunnable::Start()
{
    Join();
    started_.store(false);
    thread_ = std::thread(&DcmRunnable::ThreadProc, this);
    // The flag stays set after the body ends, so a body that returns at once is never missed.
    std::unique_lock<std::mutex> lock(startMutex_);
    startSignal_.wait(lock, [this] { return started_.load(); });
}

void DcmRunnable::Join()
{
    // The worker knows its own id before Start has even stored the thread object, so a body that
    // joins its own object is refused reliably.
    if (workerId_.load() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (!thread_.joinable())
        return;
    thread_.join();
    workerId_.store(std::thread::id());
}

bool DcmRunnable::IsRunning() const
{
    return running_.load() != 0;
}

void DcmRunnable::ThreadProc()
{
    workerId_.store(std::this_thread::get_id());
    running_.store(1);
    {
        std::lock_guard<std::mutex> lock(startMutex_);
        started_.store(true);
    }
    startSignal_.notify_all();
    try {
        Run();
    } catch (const std::exception&) {
        // Swallowed: the thread just ends.
    }
    running_.store(0);
}
