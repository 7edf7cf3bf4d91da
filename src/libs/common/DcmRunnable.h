#pragma once
// DcmRunnable: base class of an object that owns one worker thread. A derived class supplies the
// thread body Run(); the owner starts it with Start() and waits for its end with Join().
//
// Stopping the body is the derived class's business (for example a stop flag that Run tests).
// Derived classes whose Run uses their own members MUST stop the body and call Join() in their
// own destructor: the base destructor joins too, but by then the derived members are already
// destroyed while the thread may still use them.
//
//     ~MyWorker() override { RequestStop(); Join(); }
//
// Start, Join and destruction are for the owner's thread only; Run must not join its own object.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class DcmRunnable {
public:
    DcmRunnable();
    virtual ~DcmRunnable();
    DcmRunnable(const DcmRunnable&) = delete;
    DcmRunnable& operator=(const DcmRunnable&) = delete;

    // Joins a previous thread of this object (waiting for its end), starts a new thread on
    // ThreadProc and returns once that thread has begun, also when its body has already ended.
    // Throws std::system_error when the thread cannot be created, and with
    // resource_deadlock_would_occur when called from the object's own thread.
    void Start();
    // Waits for the thread to end when there is one; afterwards there is none. Without a thread
    // it returns at once. Throws std::system_error (resource_deadlock_would_occur) when called
    // from the object's own thread.
    void Join();
    // True while the thread body runs.
    bool IsRunning() const;

protected:
    // The thread body. A standard exception that leaves it is swallowed without a message (the
    // thread ends); any other exception is not caught and ends the process.
    virtual void Run() = 0;

private:
    void ThreadProc();

    std::thread thread_;
    std::atomic<int> running_{0};
    std::atomic<bool> started_{false};
    std::atomic<std::thread::id> workerId_{};
    std::mutex startMutex_;
    std::condition_variable startSignal_;
};
