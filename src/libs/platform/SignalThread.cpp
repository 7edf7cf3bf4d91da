#include "platform/SignalThread.h"

#include <pthread.h>
#include <signal.h>

namespace Platform {

namespace {

sigset_t SetOf(const std::vector<int>& signals)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals)
        sigaddset(&set, s);
    return set;
}

} // namespace

std::vector<int> StopSignals()
{
    return {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
}

void BlockStopSignals()
{
    const sigset_t set = SetOf(StopSignals());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalThread::SignalThread(std::vector<int> signals, std::function<void(int)> handler)
    : signals_(std::move(signals)), handler_(std::move(handler))
{
    // The waited signals must be blocked here too, or the new thread would not inherit the mask.
    const sigset_t set = SetOf(signals_);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (!signals_.empty())
        thread_ = std::thread([this] { Body(); });
}

SignalThread::~SignalThread()
{
    quit_ = true;
    if (thread_.joinable()) {
        // Wake the waiting thread with one of its own signals; it sees quit_ and ends.
        pthread_kill(thread_.native_handle(), signals_.front());
        thread_.join();
    }
}

void SignalThread::Body()
{
    const sigset_t set = SetOf(signals_);
    while (!quit_) {
        int received = 0;
        if (sigwait(&set, &received) != 0)
            continue;
        if (quit_)
            break;
        if (handler_)
            handler_(received);
    }
}

} // namespace Platform
