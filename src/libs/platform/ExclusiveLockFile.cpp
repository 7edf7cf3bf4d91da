#include "platform/ExclusiveLockFile.h"

#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace Platform {

namespace {

struct LockEntry {
    pid_t pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
};

// The flock(2) write locks granted now, as /proc/locks lists them ("1: FLOCK  ADVISORY  WRITE
// <pid> <major>:<minor>:<inode> 0 EOF", major and minor in hexadecimal; waiting requests carry
// "->" and are skipped).
std::vector<LockEntry> FlockWriteLocks()
{
    std::vector<LockEntry> entries;
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, kind, mode, access, pid, file;
        fields >> slot >> kind;
        if (kind != "FLOCK")
            continue;
        fields >> mode >> access >> pid >> file;
        if (access != "WRITE")
            continue;
        LockEntry entry;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &entry.major, &entry.minor, &entry.inode) != 3)
            continue;
        entry.pid = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
        if (entry.pid > 0)
            entries.push_back(entry);
    }
    return entries;
}

// The process number written at the start of the file, 0 when there is none.
pid_t PidInFile(int fd)
{
    char text[32] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<pid_t>(value) : 0;
}

} // namespace

pid_t FlockHolder(dev_t device, ino_t inode)
{
    const std::vector<LockEntry> entries = FlockWriteLocks();
    for (const LockEntry& entry : entries)
        if (entry.inode == inode && entry.major == major(device) && entry.minor == minor(device))
            return entry.pid;
    // Some file systems (overlays) show another device number to stat than to the lock table: the
    // inode alone still tells when only one lock has it.
    pid_t found = 0;
    for (const LockEntry& entry : entries) {
        if (entry.inode != inode)
            continue;
        if (found != 0 && found != entry.pid)
            return 0;
        found = entry.pid;
    }
    return found;
}

ExclusiveLockFile::~ExclusiveLockFile()
{
    Release();
}

ExclusiveLockFile::Result ExclusiveLockFile::Take(const std::filesystem::path& file)
{
    Release();
    holder_ = 0;
    error_.clear();
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A lock file that is there but not writable for this user can still be locked.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return Result::Failed;
    }
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int cause = errno;
        if (cause == EWOULDBLOCK) {
            struct stat info {};
            if (fstat(fd, &info) == 0)
                holder_ = FlockHolder(info.st_dev, info.st_ino);
            if (holder_ == 0)
                holder_ = PidInFile(fd);
            close(fd);
            return Result::Held;
        }
        close(fd);
        error_ = std::strerror(cause);
        return Result::Failed;
    }
    fd_ = fd;
    // Only a help for people: failing to write it changes nothing.
    const std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd_, 0) == 0)
        (void)WriteAll(fd_, text.data(), text.size());
    return Result::Taken;
}

void ExclusiveLockFile::Release()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
}

} // namespace Platform
