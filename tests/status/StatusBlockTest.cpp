#include "common/DcmStatus.h"
#include "support/LogCapture.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;
using StatusTest::UniqueBlock;

namespace {

DcmStatus* OpenStatus(DcmStatus& status, const UniqueBlock& block,
                      cSharedMemory::Role role = cSharedMemory::Role::Router)
{
    status.SetRole(role);
    EXPECT_TRUE(status.Open(block.Name())) << status.GetLastErrorText();
    return &status;
}

int WaitChild(pid_t pid)
{
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid)
        return -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

} // namespace

TEST(StatusBlock, CountersFollowTheOperations)
{
    UniqueBlock block;
    DcmStatus status;
    OpenStatus(status, block);
    EXPECT_TRUE(status.IsCreatedNew());
    ASSERT_NE(status.GetCounters(), nullptr);
    ASSERT_EQ(reinterpret_cast<char*>(status.GetCounters()), reinterpret_cast<char*>(status.GetProcessStatus()) + 144);

    // Active never goes below 0; on, on, off leaves active 1 and the busy word 0.
    status.SetActive(DcmStatus::ServiceFind, false);
    EXPECT_EQ(status.ReadCounters(0).active, 0);
    EXPECT_EQ(status.GetProcessStatus()->busy, 0);
    status.SetActive(DcmStatus::ServiceStore, true);
    status.SetActive(DcmStatus::ServiceStore, true);
    status.SetActive(DcmStatus::ServiceStore, false);
    EXPECT_EQ(status.ReadCounters(2).active, 1);
    EXPECT_EQ(status.GetProcessStatus()->busy, 0);

    // An error counts for the service and in the total.
    status.CountError(DcmStatus::ServiceStore);
    status.CountError(DcmStatus::ServiceForward);
    status.CountTransfer(DcmStatus::ServiceMove);
    EXPECT_EQ(status.ReadCounters(2).errors, 1);
    EXPECT_EQ(status.ReadCounters(3).errors, 1);
    EXPECT_EQ(status.GetProcessStatus()->errorTotal, 2);
    EXPECT_EQ(status.ReadCounters(1).transfers, 1);

    // Indexes outside 0..3 change nothing.
    for (int bad : {-1, 4, 1000}) {
        status.CountError(bad);
        status.CountTransfer(bad);
        status.SetActive(bad, true);
    }
    EXPECT_EQ(status.GetProcessStatus()->errorTotal, 2);

    // The counter reset keeps the state; the full reset clears everything.
    status.SetState(2);
    status.ResetCounters();
    for (int i = 0; i < DcmStatus::ServiceCount; ++i) {
        const DcmStatusCounters c = status.ReadCounters(i);
        EXPECT_EQ(c.active + c.errors + c.transfers, 0) << i;
    }
    EXPECT_EQ(status.GetState(), 2);
    status.CountError(0);
    status.Reset();
    const auto* bytes = static_cast<const unsigned char*>(status.GetView());
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 192), std::vector<unsigned char>(192, 0));
}

TEST(StatusBlock, ClosedObjectCountsNothing)
{
    DcmStatus status;
    status.CountError(2);
    status.CountTransfer(2);
    status.SetActive(2, true);
    status.SetState(2);
    status.Reset();
    status.ResetCounters();
    EXPECT_FALSE(status.Lock());
    EXPECT_EQ(status.GetState(), 0);
    EXPECT_EQ(status.GetProcessStatus(), nullptr);
    EXPECT_EQ(status.GetCounters(), nullptr);
}

TEST(StatusBlock, SecondOpenerSeesTheBlockAndDoesNotZeroIt)
{
    UniqueBlock block;
    // The monitor comes first and creates the block; the router opens it afterwards.
    DcmStatus monitor;
    OpenStatus(monitor, block, cSharedMemory::Role::Monitor);
    EXPECT_TRUE(monitor.IsCreatedNew());
    monitor.CountTransfer(2);

    DcmStatus router;
    OpenStatus(router, block);
    EXPECT_FALSE(router.IsCreatedNew());
    EXPECT_EQ(router.ReadCounters(2).transfers, 1);
    router.SetState(1);
    router.SetState(2);
    router.CountTransfer(2);
    EXPECT_EQ(monitor.GetState(), 2);
    EXPECT_EQ(monitor.ReadCounters(2).transfers, 2);
}

TEST(StatusBlock, ReopenedAfterEveryoneClosedItComesUpZeroed)
{
    UniqueBlock block;
    {
        DcmStatus first;
        OpenStatus(first, block);
        first.SetState(2);
        first.CountError(1);
    }
    // The objects are still in /dev/shm, but nobody holds them: a new block.
    ASSERT_TRUE(std::filesystem::exists(block.BlockPath()));
    DcmStatus again;
    OpenStatus(again, block);
    EXPECT_TRUE(again.IsCreatedNew());
    EXPECT_EQ(again.GetState(), 0);
    EXPECT_EQ(again.ReadCounters(1).errors, 0);
    EXPECT_EQ(again.GetProcessStatus()->errorTotal, 0);
}

TEST(StatusBlockName, OneNamePerDataFolder)
{
    TempDir dir;
    fs::create_directories(dir / "one" / "Quendra");
    fs::create_directories(dir / "two" / "Quendra");
    fs::create_directory_symlink(dir / "one", dir / "link");
    const std::string one = DcmStatus::NameForDataFolder(dir / "one" / "Quendra");
    EXPECT_EQ(one.size(), std::string("DcmStatus-").size() + 16);
    EXPECT_EQ(one.rfind("DcmStatus-", 0), 0u);
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef", 10), std::string::npos) << one;

    // Every spelling of the folder gives its name.
    for (const fs::path& spelling : {dir / "one" / "Quendra" / "", dir / "one" / "." / "Quendra",
                                     dir / "two" / ".." / "one" / "Quendra", dir / "link" / "Quendra"}) {
        SCOPED_TRACE(spelling.string());
        EXPECT_EQ(DcmStatus::NameForDataFolder(spelling), one);
    }
    EXPECT_NE(DcmStatus::NameForDataFolder(dir / "two" / "Quendra"), one);
    EXPECT_NE(DcmStatus::NameForDataFolder(dir / "one" / "quendra"), one);
    // A folder that does not exist yet has the name it keeps once it is made.
    const std::string later = DcmStatus::NameForDataFolder(dir / "three" / "Quendra");
    fs::create_directories(dir / "three" / "Quendra");
    EXPECT_EQ(DcmStatus::NameForDataFolder(dir / "three" / "Quendra"), later);
    // The same in every build: a monitor built apart from the router finds its block.
    EXPECT_EQ(DcmStatus::NameForDataFolder("/var/lib/Quendra"), "DcmStatus-e2195047b1576936");
}

// A router that stops removes the names; whoever has the block open keeps it, and a newer block
// under the name is never removed by an older opener.
TEST(StatusBlock, RemoveTakesTheNamesAndLeavesOpenersTheirBlock)
{
    UniqueBlock block;
    DcmStatus monitor;
    OpenStatus(monitor, block, cSharedMemory::Role::Monitor);
    auto router = std::make_unique<DcmStatus>();
    OpenStatus(*router, block);
    router->CountTransfer(DcmStatus::ServiceStore);
    router->Remove();
    EXPECT_FALSE(fs::exists(block.BlockPath()));
    EXPECT_FALSE(fs::exists(block.MutexPath()));
    EXPECT_TRUE(monitor.IsOrphaned());
    EXPECT_EQ(monitor.ReadCounters(DcmStatus::ServiceStore).transfers, 1);
    monitor.CountTransfer(DcmStatus::ServiceStore); // its mutex still works
    EXPECT_EQ(router->ReadCounters(DcmStatus::ServiceStore).transfers, 2);

    // A monitor that looks for a new block finds none and makes none.
    DcmStatus looking;
    looking.SetRole(cSharedMemory::Role::Monitor);
    looking.SetCreateMissing(false);
    EXPECT_FALSE(looking.Open(block.Name()));
    EXPECT_EQ(looking.GetLastErrorCode(), ENOENT);
    EXPECT_FALSE(fs::exists(block.BlockPath()));

    // The next router makes a new block; the old opener's Remove leaves it alone.
    DcmStatus next;
    OpenStatus(next, block);
    EXPECT_TRUE(next.IsCreatedNew());
    router->Remove();
    router.reset();
    EXPECT_TRUE(fs::exists(block.BlockPath()));
    EXPECT_TRUE(fs::exists(block.MutexPath()));
    EXPECT_TRUE(looking.Open(block.Name())) << looking.GetLastErrorText();
    EXPECT_EQ(looking.ReadCounters(DcmStatus::ServiceStore).transfers, 0);
}

TEST(StatusBlock, NamesAndOpenFailures)
{
    struct Case {
        const char* name;
        const char* text;
        int code;
    };
    const std::string tooLong(243, 'n');
    const Case cases[] = {
        {nullptr, "Invalid name for shared memory objects", EINVAL},
        {"", "Invalid name for shared memory objects", EINVAL},
        {tooLong.c_str(), "Invalid name for shared memory objects (longer than 242 characters)", ENAMETOOLONG},
        // A '/' inside makes the object name invalid for the system.
        {"a/b", "Cannot create global memory file mapping: 0022 - Invalid argument", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        cSharedMemory memory;
        EXPECT_FALSE(memory.Create(192, c.name));
        EXPECT_STREQ(memory.GetLastErrorText(), c.text) << (c.name ? c.name : "(null)");
        EXPECT_EQ(memory.GetLastErrorCode(), c.code);
        EXPECT_FALSE(memory.IsOpen());
        EXPECT_FALSE(memory.IsAccessDenied());
    }

    // The longest name that fits is accepted.
    const std::string longest(242, 'm');
    {
        cSharedMemory memory;
        EXPECT_TRUE(memory.Create(192, longest.c_str())) << memory.GetLastErrorText();
        EXPECT_EQ(memory.GetMutexName(), "Global\\Mutex_" + longest);
    }
    StatusTest::UnlinkBlock(longest);

    // cProcessStatus refuses an empty name; DcmStatus takes the default for it (another test
    // program covers that, under a lock).
    cProcessStatus process;
    EXPECT_FALSE(process.Open(""));
    EXPECT_FALSE(process.Open(nullptr));
}

TEST(StatusBlock, MutexObjectThatCannotBeCreatedClosesTheBlock)
{
    UniqueBlock block;
    std::filesystem::create_directory(block.MutexPath());
    DcmStatus status;
    EXPECT_FALSE(status.Open(block.Name()));
    // (the C library reports a directory in the way as an invalid name)
    EXPECT_STREQ(status.GetLastErrorText(), "Cannot create mutex global for shared memory: 0022 - Invalid argument");
    EXPECT_EQ(status.GetLastErrorCode(), EINVAL);
    EXPECT_FALSE(status.IsOpen());
    EXPECT_EQ(status.GetCounters(), nullptr);
    std::filesystem::remove(block.MutexPath());
}

TEST(StatusBlock, FormatError)
{
    EXPECT_EQ(cSharedMemory::FormatError(2), "0002 - No such file or directory");
    EXPECT_EQ(cSharedMemory::FormatError(13), "0013 - Permission denied");
    EXPECT_EQ(cSharedMemory::FormatError(5000), "5000 - Unknown error");
}

TEST(StatusBlock, RouterCreatesObjectsGroupReadableOnly)
{
    UniqueBlock block;
    const mode_t old = umask(077);
    {
        DcmStatus status;
        OpenStatus(status, block);
    }
    umask(old);
    for (const std::string& path : {block.BlockPath(), block.MutexPath()}) {
        SCOPED_TRACE(path);
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << std::strerror(errno);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
    }
}

TEST(StatusBlock, ConcurrentProcessesAndThreadsCountExactly)
{
    UniqueBlock block;
    DcmStatus parent;
    OpenStatus(parent, block);
    // The test measures exactness, not the router's wait bound: wait without limit.
    parent.SetLockTimeout(std::chrono::milliseconds(-1));

    constexpr int kProcesses = 4, kThreads = 4, kCounts = 10000;
    auto count = [](DcmStatus& status) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&status] {
                for (int i = 0; i < kCounts; ++i) {
                    status.CountTransfer(DcmStatus::ServiceStore);
                    if (i % 100 == 0)
                        status.CountError(DcmStatus::ServiceForward);
                }
            });
        for (auto& thread : threads)
            thread.join();
    };

    // This process and three children, each with four threads, all at once.
    std::vector<pid_t> children;
    for (int p = 1; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DcmStatus status;
            status.SetLockTimeout(std::chrono::milliseconds(-1));
            if (!status.Open(block.Name()))
                _exit(2);
            count(status);
            _exit(0);
        }
        children.push_back(pid);
    }
    count(parent);
    for (pid_t pid : children)
        EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(parent.ReadCounters(2).transfers, kProcesses * kThreads * kCounts);
    EXPECT_EQ(parent.ReadCounters(3).errors, kProcesses * kThreads * kCounts / 100);
    EXPECT_EQ(parent.GetProcessStatus()->errorTotal, kProcesses * kThreads * kCounts / 100);
}

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer keeps mutex state per address within one process: it knows neither a
// holder in another process nor a re-mapped address, and reports false misuse here.
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "mutex held across processes"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

TEST(StatusBlock, HolderThatDiesDoesNotBlockOthers)
{
    SKIP_UNDER_TSAN();
    UniqueBlock block;
    DcmStatus parent;
    OpenStatus(parent, block);
    parent.SetLockTimeout(std::chrono::milliseconds(1000));

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DcmStatus status;
        if (!status.Open(block.Name()) || !status.Lock() || !status.Lock())
            _exit(2);
        _exit(0); // ends holding the mutex twice
    }
    ASSERT_EQ(WaitChild(pid), 0);

    LogCapture capture;
    parent.CountTransfer(DcmStatus::ServiceFind);
    parent.CountTransfer(DcmStatus::ServiceFind);
    EXPECT_EQ(parent.ReadCounters(0).transfers, 2);
    EXPECT_TRUE(capture.Records().empty()) << capture.Dump();

    // The same thread may take the mutex again while it holds it.
    ASSERT_TRUE(parent.Lock());
    parent.CountTransfer(DcmStatus::ServiceFind);
    parent.Unlock();
    EXPECT_EQ(parent.ReadCounters(0).transfers, 3);
}

TEST(StatusBlock, RouterSkipsUpdatesWhileAnotherProcessHoldsTheMutex)
{
    SKIP_UNDER_TSAN();
    UniqueBlock block;
    DcmStatus parent;
    OpenStatus(parent, block);
    parent.SetLockTimeout(std::chrono::milliseconds(100));

    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DcmStatus status;
        char byte = 0;
        if (!status.Open(block.Name()) || !status.Lock())
            _exit(2);
        if (write(toParent[1], "L", 1) != 1 || read(toChild[0], &byte, 1) != 1)
            _exit(3);
        status.Unlock();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(toParent[0], &byte, 1), 1);

    LogCapture capture;
    parent.CountTransfer(DcmStatus::ServiceStore);
    parent.CountError(DcmStatus::ServiceStore);
    EXPECT_EQ(parent.ReadCounters(2).transfers, 0);
    EXPECT_EQ(parent.ReadCounters(2).errors, 0);
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u) << capture.Dump();
    EXPECT_EQ(records[0].level, kWarn);
    EXPECT_EQ(records[0].message, "Status block 'Global\\" + std::string(block.Name()) +
                                      "' is held too long by another process: update skipped");

    ASSERT_EQ(write(toChild[1], "G", 1), 1);
    EXPECT_EQ(WaitChild(pid), 0);
    parent.CountTransfer(DcmStatus::ServiceStore);
    EXPECT_EQ(parent.ReadCounters(2).transfers, 1);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}

TEST(StatusBlock, MonitorNoticesThatTheBlockWasReplaced)
{
    UniqueBlock block;
    DcmStatus monitor;
    OpenStatus(monitor, block, cSharedMemory::Role::Monitor);
    EXPECT_FALSE(monitor.IsOrphaned());

    // Someone removes the names and creates the block anew (as the router does with an object
    // of another user): the monitor's mapping no longer is the named block.
    block.Unlink();
    DcmStatus router;
    OpenStatus(router, block);
    router.SetState(2);
    EXPECT_TRUE(monitor.IsOrphaned());
    EXPECT_FALSE(router.IsOrphaned());
    EXPECT_EQ(monitor.GetState(), 0);

    DcmStatus reopened;
    OpenStatus(reopened, block, cSharedMemory::Role::Monitor);
    EXPECT_FALSE(reopened.IsOrphaned());
    EXPECT_EQ(reopened.GetState(), 2);
}

// --- Another user (needs root to drop to nobody) ---------------------------------------------

namespace {

class OtherUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the probe as another user";
        if (TestSupport::Run({"setpriv", "--version"}).code != 0)
            GTEST_SKIP() << "setpriv is not available";
        // A copy the other user can reach, whatever the permissions of the build folder.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        probe = dir / "status_probe";
        std::filesystem::copy_file(BinDir() / "status_probe", probe);
        std::filesystem::permissions(probe, std::filesystem::perms(0755));
    }

    RunResult ProbeAsNobody(const std::string& verb, const char* name)
    {
        return TestSupport::Run(
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", probe.string(), verb, name});
    }

    TempDir dir;
    std::filesystem::path probe;
};

} // namespace

TEST_F(OtherUser, MonitorReadsTheRouterBlockReadOnly)
{
    UniqueBlock block;
    DcmStatus router;
    OpenStatus(router, block);
    router.SetState(2);
    router.CountTransfer(DcmStatus::ServiceStore);

    const RunResult result = ProbeAsNobody("read", block.Name());
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "open readonly=1 state=2 transfers2=1\n");
    // Its counter reset could not write.
    EXPECT_EQ(router.ReadCounters(2).transfers, 1);
}

TEST_F(OtherUser, MonitorIsDeniedABlockItMayNotRead)
{
    UniqueBlock block;
    DcmStatus router;
    OpenStatus(router, block);
    ASSERT_EQ(chmod(block.BlockPath().c_str(), 0660), 0);

    const RunResult result = ProbeAsNobody("read", block.Name());
    EXPECT_EQ(result.code, 3) << result.out << result.err;
    EXPECT_EQ(result.out,
              "failed denied=1 code=13 text=Cannot create global memory file mapping: 0013 - Permission denied\n");
}

TEST_F(OtherUser, RouterTakesOverABlockThatAnotherUserCreated)
{
    UniqueBlock block;
    const RunResult created = ProbeAsNobody("create", block.Name());
    ASSERT_EQ(created.code, 0) << created.out << created.err;
    struct stat info {};
    ASSERT_EQ(stat(block.BlockPath().c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, 65534u);

    LogCapture capture;
    DcmStatus router;
    OpenStatus(router, block);
    EXPECT_TRUE(router.IsCreatedNew());
    EXPECT_EQ(router.GetState(), 0); // not the other user's 7
    for (const std::string& path : {block.BlockPath(), block.MutexPath()}) {
        SCOPED_TRACE(path);
        info = {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << std::strerror(errno);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
    }
    const std::string blockName = "Global\\" + std::string(block.Name());
    const std::string mutexName = "Global\\Mutex_" + std::string(block.Name());
    EXPECT_TRUE(capture.Has(kWarn, "Shared memory object '" + blockName +
                                       "' belonged to another user (uid 65534): created anew"))
        << capture.Dump();
    EXPECT_TRUE(capture.Has(kWarn, "Shared memory object '" + mutexName +
                                       "' belonged to another user (uid 65534): created anew"))
        << capture.Dump();
    router.CountTransfer(0);
    EXPECT_EQ(router.ReadCounters(0).transfers, 1);
}
