#pragma once
// Stop requests by signal: the signals are blocked in every thread and one thread waits for
// them with sigwait, so a handler may do more than async-signal-safe work.

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace Platform {

// The signals that may ask the program to stop: SIGTERM, SIGINT, SIGQUIT and SIGHUP.
std::vector<int> StopSignals();

// Blocks StopSignals() in the calling thread. Call it in main before any thread starts, so
// every later thread inherits the mask and no stop signal ends the process by its default action.
void BlockStopSignals();

// A thread that waits for the given (blocked) signals and calls the handler for each, on itself.
// The destructor ends and joins it.
class SignalThread {
public:
    SignalThread(std::vector<int> signals, std::function<void(int)> handler);
    ~SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

private:
    void Body();

    std::vector<int> signals_;
    std::function<void(int)> handler_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace Platform
