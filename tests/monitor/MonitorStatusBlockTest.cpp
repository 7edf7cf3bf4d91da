// The status monitor on the real status block: a router process writes it, the monitor model
// shows it, resets its counters under the block's mutex, follows a recreated block, and runs as
// another user.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "common/DcmStatus.h"
#include "monitor/model/DcmStatusSource.h"
#include "MonitorFakes.h"
#include "monitor/model/OmbrelMonitor.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"

using namespace Ombrel;
using namespace MonitorTest;

namespace {

// Builds the path under which the shared memory object of this name appears as a file in /dev/shm,
// with the "Global\" prefix inside the file name; tests use it to read raw bytes, check modes and
// change them.
std::string ShmFile(const std::string& objectName)
{
    return "/dev/shm/Global\\" + objectName;
}

// The 192 bytes of the block as they are in /dev/shm.
std::array<std::int32_t, 48> BlockWords(const std::string& name)
{
    // Zero-filled, so a missing file or one shorter than 192 bytes yields all-zero words rather
    // than stale data.
    std::array<std::int32_t, 48> words{};
    const std::string bytes = TestSupport::ReadFile(ShmFile(name));
    // Copies only when the whole block is there; a shorter file leaves every word zero instead of
    // reading past the string.
    if (bytes.size() >= sizeof words)
        std::memcpy(words.data(), bytes.data(), sizeof words);
    return words;
}

// A child process acting as the router: it opens the block and runs the steps it is told to,
// one per byte received, answering each with a byte.
class RouterProcess {
public:
    using Step = std::function<void(DcmStatus&)>;

    // Sets up two pipes and forks. The child opens the block, reports 'o' or 'f', then runs one
    // step per byte and echoes its index. The parent blocks until that first report, so the block
    // is open before the test goes on. If a pipe cannot be made, pid_ stays -1 and Opened() is
    // false.
    RouterProcess(const std::string& name, std::vector<Step> steps)
    {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0)
            return;
        pid_ = fork();
        // Child branch; the steps run in a separate process on the same named block, as a router
        // would.
        if (pid_ == 0) {
            // Each side closes the pipe ends it does not use, so a read sees end of file once the
            // other process has closed its end or exited.
            close(toChild[1]);
            close(toParent[0]);
            DcmStatus status;
            // The child's own DcmStatus, opened by name, makes this a second process mapping the
            // same block as the monitor.
            char ready = status.Open(name.c_str()) ? 'o' : 'f';
            if (write(toParent[1], &ready, 1) != 1)
                _exit(3);
            unsigned char step = 0;
            // The loop ends when the parent closes the command pipe (read returns 0) or sends an
            // index past the last step; either way the child exits with 0.
            while (read(toChild[0], &step, 1) == 1 && step < steps.size()) {
                steps[step](status);
                // Echoing the index is what lets Run and Await confirm that this very step has
                // finished writing.
                if (write(toParent[1], &step, 1) != 1)
                    _exit(4);
            }
            // _exit skips atexit handlers and stdio flushing in the forked copy of the test
            // process.
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        commands_ = toChild[1];
        answers_ = toParent[0];
        char ready = 0;
        // If fork failed, the only write end of the answer pipe was just closed, so this read sees
        // end of file and opened_ stays false.
        opened_ = read(answers_, &ready, 1) == 1 && ready == 'o';
    }

    // Closing the command pipe first makes the child's read return 0 so it leaves its loop;
    // waiting before that would block for ever.
    ~RouterProcess()
    {
        if (commands_ >= 0)
            close(commands_);
        if (answers_ >= 0)
            close(answers_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

    bool Opened() const { return opened_; }

    // Runs step i in the child and waits until it is done.
    bool Run(unsigned char i)
    {
        unsigned char answer = 0xff;
        // True only when the child echoes the same index, so a failed write, a closed pipe or an
        // out-of-order answer all count as failure.
        return write(commands_, &i, 1) == 1 && read(answers_, &answer, 1) == 1 && answer == i;
    }

    // Starts step i without waiting; Await collects its answer.
    bool Send(unsigned char i) { return write(commands_, &i, 1) == 1; }
    // Pairs with Send: reads the echo of a step started earlier, with the same index check as Run.
    bool Await(unsigned char i)
    {
        unsigned char answer = 0xff;
        return read(answers_, &answer, 1) == 1 && answer == i;
    }

private:
    // -1 marks a pipe end or child that was never created; the destructor skips those.
    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    bool opened_ = false;
};

// Each test gets its own block name from UniqueBlock, an in-memory settings store and a fake
// clock.
struct MonitorStatusBlockTest : testing::Test {
    StatusTest::UniqueBlock block;
    MapSettingsStore settings;
    FakeClock clock;
};

// The child writes each step's values and the parent's monitor must then show exactly the icons
// and counts listed for it.
TEST_F(MonitorStatusBlockTest, ShowsWhatARouterProcessWrites)
{
    const std::string name = block.Name();
    struct Step {
        const char* what;
        RouterProcess::Step write;
        IconId state;
        // Counter indexes differ from service order: tracing the second step, Store's three
        // transfers land at index 2, Find's error at 0, Move at 1 and Forward at 3.
        std::array<IconId, kCounterCount> lights; // by counter index
        std::array<const char*, kCounterCount> transfers;
        std::array<const char*, kCounterCount> errors;
        IconId tray;
    };
    // Read together, the rows pair each SetState value with the icon expected: 1 and 3 show
    // pending, 2 shows active, 4 shows idle.
    const Step steps[] = {
        {"starting",
         [](DcmStatus& s) { s.SetState(1); },
         kIconPending,
         {kIconIdle, kIconIdle, kIconIdle, kIconIdle},
         {"0", "0", "0", "0"},
         {"0", "0", "0", "0"},
         kIconMain},
        {"running, a store in progress",
         [](DcmStatus& s) {
             // The only step with state 2 and a service marked active; it is also the only one
             // expecting the active tray icon.
             s.SetState(2);
             s.SetActive(DcmStatus::ServiceStore, true);
             for (int i = 0; i < 3; ++i)
                 s.CountTransfer(DcmStatus::ServiceStore);
             s.CountError(DcmStatus::ServiceFind);
             s.CountTransfer(DcmStatus::ServiceMove);
             s.CountTransfer(DcmStatus::ServiceForward);
             s.CountError(DcmStatus::ServiceForward);
         },
         kIconActive,
         {kIconIdle, kIconIdle, kIconActive, kIconIdle},
         {"0", "1", "3", "1"},
         {"1", "0", "0", "1"},
         kIconTrayActive},
        {"store done, stopping",
         [](DcmStatus& s) {
             // The active flag is cleared before the state changes; the counts written earlier
             // stay shown through stopping and stopped.
             s.SetActive(DcmStatus::ServiceStore, false);
             s.SetState(3);
         },
         kIconPending,
         {kIconIdle, kIconIdle, kIconIdle, kIconIdle},
         {"0", "1", "3", "1"},
         {"1", "0", "0", "1"},
         kIconMain},
        {"stopped",
         [](DcmStatus& s) { s.SetState(4); },
         kIconIdle,
         {kIconIdle, kIconIdle, kIconIdle, kIconIdle},
         {"0", "1", "3", "1"},
         {"1", "0", "0", "1"},
         kIconMain},
    };
    // Only the write lambdas reach the child, which gets its copy at fork; the expectations stay
    // in the parent.
    std::vector<RouterProcess::Step> writes;
    for (const Step& step : steps)
        writes.push_back(step.write);
    RouterProcess router(name, writes);
    ASSERT_TRUE(router.Opened());

    DcmStatusSource source(name);
    OmbrelMonitor monitor(source, settings, clock);
    std::string message;
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;
    EXPECT_TRUE(monitor.CanResetCounters());
    // Before any step has run, the freshly opened block shows idle.
    EXPECT_EQ(monitor.Refresh().stateIcon, kIconIdle);

    for (unsigned char i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        // Run waits for the child's echo, so Refresh reads only after that step's writes are
        // complete.
        ASSERT_TRUE(router.Run(i));
        const MonitorView view = monitor.Refresh();
        EXPECT_EQ(view.stateIcon, step.state);
        for (int c = 0; c < kCounterCount; ++c) {
            EXPECT_EQ(view.counters[c].light, step.lights[c]) << "index " << c;
            EXPECT_EQ(view.counters[c].transfers, step.transfers[c]) << "index " << c;
            EXPECT_EQ(view.counters[c].errors, step.errors[c]) << "index " << c;
        }
        EXPECT_EQ(view.trayIcon, step.tray);
    }
}

TEST_F(MonitorStatusBlockTest, ResetZeroesTheCountersUnderTheMutex)
{
    const std::string name = block.Name();
    RouterProcess router(name, {
                                   [](DcmStatus& s) {
                                       // One transfer and one error for every service, with Find
                                       // marked active, so every field the reset should clear is
                                       // nonzero.
                                       s.SetState(2);
                                       s.SetActive(DcmStatus::ServiceFind, true);
                                       for (int service = 0; service < DcmStatus::ServiceCount; ++service) {
                                           s.CountTransfer(service);
                                           s.CountError(service);
                                       }
                                   },
                                   [](DcmStatus& s) { s.Lock(); },
                                   [](DcmStatus& s) { s.Unlock(); },
                               });
    ASSERT_TRUE(router.Opened());
    ASSERT_TRUE(router.Run(0));
    const auto before = BlockWords(name);
    // Block words are 4 bytes each: word 1 holds the state, word 3 the error total (one error per
    // service, 4 here), word 36 (byte 144) the Find active flag.
    ASSERT_EQ(before[1], 2);
    ASSERT_EQ(before[3], 4) << "error total";
    ASSERT_EQ(before[36], 1) << "find active";

    DcmStatusSource source(name);
    // The source is opened directly, without a monitor, to call ResetCounters on its own.
    ASSERT_TRUE(source.Open());
    ASSERT_TRUE(source.CanResetCounters());

    // While the router holds the mutex the reset waits.
    ASSERT_TRUE(router.Run(1));
    std::atomic<bool> done{false};
    std::thread reset([&] {
        source.ResetCounters();
        done = true;
    });
    // For 100 ms the reset thread must still be blocked on the mutex.
    EXPECT_TRUE(TestSupport::HoldsFor([&] { return !done; }, std::chrono::milliseconds(100)));
    // No word has changed while the child holds the mutex.
    EXPECT_EQ(BlockWords(name), before);
    // Releasing the mutex lets the blocked reset go on; join waits for it to finish.
    ASSERT_TRUE(router.Run(2));
    reset.join();
    EXPECT_TRUE(done);

    // Bytes 144 to 191 are zero; the process block (state, busy word, error total) is kept.
    const auto after = BlockWords(name);
    // Words 0 to 35 keep their values (the state and the error total of 4 among them), while words
    // 36 to 47 are cleared.
    for (int word = 0; word < 36; ++word)
        EXPECT_EQ(after[word], before[word]) << "byte " << word * 4;
    for (int word = 36; word < 48; ++word)
        EXPECT_EQ(after[word], 0) << "byte " << word * 4;
}

TEST_F(MonitorStatusBlockTest, CreatesTheBlockWhenNoRouterRuns)
{
    const std::string name = block.Name();
    DcmStatusSource source(name);
    OmbrelMonitor monitor(source, settings, clock);
    std::string message;
    // With no router running, opening the status creates the block, so its file appears in
    // /dev/shm.
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;
    EXPECT_TRUE(std::filesystem::exists(ShmFile(name)));
    const MonitorView view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, kIconIdle);
    for (const CounterView& row : view.counters) {
        EXPECT_EQ(row.transfers, "0");
        EXPECT_EQ(row.errors, "0");
    }

    // A router starting later keeps the block and its state shows.
    DcmStatus router;
    ASSERT_TRUE(router.Open(name.c_str()));
    // The later router finds the block the monitor created rather than making a new one.
    EXPECT_FALSE(router.IsCreatedNew());
    router.SetState(2);
    EXPECT_EQ(monitor.Refresh().stateIcon, kIconActive);
}

TEST_F(MonitorStatusBlockTest, FollowsABlockTheRouterRecreated)
{
    const std::string name = block.Name();
    // Held by pointer so the first writer can be destroyed only after the second block exists.
    auto first = std::make_unique<DcmStatus>();
    ASSERT_TRUE(first->Open(name.c_str()));
    first->SetState(2);
    first->CountTransfer(DcmStatus::ServiceStore);

    DcmStatusSource source(name);
    OmbrelMonitor monitor(source, settings, clock);
    std::string message;
    ASSERT_TRUE(monitor.OpenStatus(message)) << message;
    EXPECT_EQ(monitor.Refresh().counters[kStore].transfers, "1");

    // The router replaces the objects (as it does with objects another user created).
    block.Unlink();
    DcmStatus second;
    ASSERT_TRUE(second.Open(name.c_str()));
    ASSERT_TRUE(second.IsCreatedNew());
    second.SetState(1);
    for (int i = 0; i < 7; ++i)
        second.CountTransfer(DcmStatus::ServiceStore);
    // Closing the first writer after the second exists leaves only the new block under the name.
    first.reset();

    // This refresh shows the second block's values (pending state, 7 stores), not the old
    // mapping's state 2 and single store.
    const MonitorView view = monitor.Refresh();
    EXPECT_EQ(view.stateIcon, kIconPending);
    EXPECT_EQ(view.counters[kStore].transfers, "7");
    // And the reset reaches the new block.
    source.ResetCounters();
    EXPECT_EQ(second.ReadCounters(DcmStatus::ServiceStore).transfers, 0);
}

// The monitor run by another user (nobody) on a block the router (root) created.
TEST_F(MonitorStatusBlockTest, AnotherUserReadsOnlyOrIsDenied)
{
    // Needs root both to create the block as the router and to run the probe under another user
    // id.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the router and drop to another user";
    const std::filesystem::path probe = TestSupport::BinDir() / "ombrel_probe";
    const std::string name = block.Name();
    DcmStatus router;
    ASSERT_TRUE(router.Open(name.c_str()));
    router.SetState(2);
    for (int i = 0; i < 5; ++i)
        router.CountTransfer(DcmStatus::ServiceStore);
    router.CountError(DcmStatus::ServiceForward);
    const auto before = BlockWords(name);

    // setpriv runs the probe as uid and gid 65534 with no extra groups; the "reset" argument makes
    // the probe also ask for a counter reset.
    const std::vector<std::string> asNobody{
        "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", probe.string(), name, "reset"};
    struct stat info {};
    ASSERT_EQ(stat(ShmFile(name).c_str(), &info), 0);
    // The block is created group-writable and world-readable, so another user may read it but not
    // write it.
    EXPECT_EQ(info.st_mode & 0777, 0664u);
    const auto shown = TestSupport::Run(asNobody);
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("open=1\n"), std::string::npos) << shown.out;
    // The probe reports that it cannot reset, and per counter it prints light/transfers/errors:
    // five Store transfers, one Forward error.
    EXPECT_NE(shown.out.find("canreset=0\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("state=134\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Store=132/5/0\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Forward=132/0/1\n"), std::string::npos) << shown.out;
    // Although a reset was requested, not one byte of the block has changed.
    EXPECT_EQ(BlockWords(name), before) << "a read-only monitor writes nothing";

    // Removing world read from the block and its mutex makes the probe's open fail; it still exits
    // 0 and reports the denial text.
    ASSERT_EQ(chmod(ShmFile(name).c_str(), 0660), 0);
    ASSERT_EQ(chmod(ShmFile("Mutex_" + name).c_str(), 0660), 0);
    const auto denied = TestSupport::Run(asNobody);
    ASSERT_EQ(denied.code, 0) << denied.err;
    EXPECT_NE(denied.out.find("open=0\nmessage=Access to the global shared memory is denied. Check the router "
                              "service is started since.\n"),
              std::string::npos)
        << denied.out;
}

} // namespace
