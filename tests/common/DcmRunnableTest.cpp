/*
 * Tests the DcmRunnable thread base through small subclasses whose Run bodies are supplied by each
 * test. Start runs the body on a new thread, IsRunning reports whether the body is still going,
 * and Join waits for it. A second Start waits for the previous thread before it starts another. An
 * exception from the body ends the thread without reaching Join. A subclass stops its body and
 * joins in its own destructor, so the body never runs after the subclass's members are gone.
 */
#include "common/DcmRunnable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// A worker whose body is a function given by the test.
class Worker : public DcmRunnable {
public:
    explicit Worker(std::function<void(Worker&)> body) : body(std::move(body)) {}
    // Joining here, before the body member is destroyed, keeps a running thread from calling a
    // destroyed function object.
    ~Worker() override { Join(); }
    // Atomic because Run increments it on the worker thread while the test reads it on its own
    // thread.
    std::atomic<int> runs{0};

protected:
    void Run() override
    {
        ++runs;
        body(*this);
    }

private:
    std::function<void(Worker&)> body;
};

// A gate the body waits at until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        signal.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate makes Wait return at once if Open ran first, and it ignores spurious
        // wakeups.
        signal.wait(lock, [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable signal;
    bool open = false;
};

} // namespace

TEST(DcmRunnable, BodyThatReturnsAtOnceNeverLosesTheStart)
{
    // Many rounds: a body that ends before Start looks must still let Start return.
    Worker worker([](Worker&) {});
    // Each Start after the first must wait for the previous body; 300 rounds make it likely that
    // some body ends before Start checks on it.
    for (int round = 0; round < 300; ++round)
        worker.Start();
    worker.Join();
    EXPECT_EQ(worker.runs.load(), 300);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(DcmRunnable, RunningFlagFollowsTheBody)
{
    Gate gate;
    Worker worker([&gate](Worker&) { gate.Wait(); });
    EXPECT_FALSE(worker.IsRunning());
    worker.Start();
    EXPECT_TRUE(worker.IsRunning());
    gate.Open();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(DcmRunnable, StandardExceptionEndsTheThreadQuietly)
{
    Worker worker([](Worker&) { throw std::runtime_error("body failed"); });
    worker.Start();
    EXPECT_NO_THROW(worker.Join());
    EXPECT_FALSE(worker.IsRunning());
    // The object can be started again afterwards.
    worker.Start();
    worker.Join();
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST(DcmRunnable, SecondStartWaitsForTheFirstThread)
{
    Gate gate;
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    // The first run blocks at the gate while the second Start is called; active counts the bodies
    // running at once, and maxActive keeps the largest count seen.
    Worker worker([&](Worker& self) {
        const int now = ++active;
        maxActive = std::max(maxActive.load(), now);
        if (self.runs.load() == 1)
            gate.Wait();
        --active;
    });
    worker.Start();
    std::atomic<bool> secondReturned{false};
    std::thread owner([&] {
        worker.Start();
        secondReturned = true;
    });
    // For 50 ms the second Start must not return, because the first body is still held at the
    // gate.
    EXPECT_TRUE(TestSupport::HoldsFor([&] { return !secondReturned; }, std::chrono::milliseconds(50)));
    gate.Open();
    owner.join();
    worker.Join();
    EXPECT_TRUE(secondReturned.load());
    EXPECT_EQ(worker.runs.load(), 2);
    // A maximum of 1 shows the two bodies never ran at the same time.
    EXPECT_EQ(maxActive.load(), 1);
}

TEST(DcmRunnable, JoinWithoutThreadAndFromItsOwnThread)
{
    Worker idle([](Worker&) {});
    idle.Join(); // never started: returns at once
    EXPECT_FALSE(idle.IsRunning());

    std::error_code seen;
    Worker selfJoin([&seen](Worker& self) {
        try {
            // Joining its own thread is reported as a system_error with
            // resource_deadlock_would_occur; catching it inside the body lets the thread end
            // normally, so the outer Join returns.
            self.Join();
        } catch (const std::system_error& e) {
            seen = e.code();
        }
    });
    selfJoin.Start();
    selfJoin.Join();
    EXPECT_EQ(seen, std::make_error_code(std::errc::resource_deadlock_would_occur));
}

namespace {

// The documented pattern: a derived class stops its body and joins in its own destructor, so
// the body never outlives the members it uses.
class Poller : public DcmRunnable {
public:
    explicit Poller(std::atomic<bool>& finished) : finished(finished) {}
    ~Poller() override
    {
        // stop must be set before Join: the loop in Run ends only when it sees stop, so Join would
        // otherwise wait forever.
        stop = true;
        Join();
    }

protected:
    void Run() override
    {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    }

private:
    std::atomic<bool> stop{false};
    // Refers to the test's flag, which outlives the poller, so the result can still be checked
    // after destruction.
    std::atomic<bool>& finished;
};

} // namespace

TEST(DcmRunnable, DerivedDestructorStopsAndJoins)
{
    std::atomic<bool> finished{false};
    {
        Poller poller(finished);
        poller.Start();
        EXPECT_TRUE(poller.IsRunning());
    }
    // The flag is set only after the loop ends, so true proves the destructor stopped the body and
    // waited for it.
    EXPECT_TRUE(finished.load());
}
