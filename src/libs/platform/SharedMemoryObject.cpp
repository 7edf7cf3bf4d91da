/*
 * Opens a named POSIX shared-memory object, maps it, and uses flock on its descriptor to pick the
 * one opener that initialises it. Open runs shm_open (falling back to read-only when allowed), may
 * take over another user's object, fixes mode and group, then tries an exclusive flock to find out
 * whether it is the only live opener. It then sizes the object, maps it, runs the initialiser if
 * it is the sole opener, and drops to the shared lock that every opener keeps until Close. Every
 * failure goes through Fail, which closes everything and records the step and errno.
 */
#include "platform/SharedMemoryObject.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Returns 0 or the errno of the final attempt, so Open can tell EWOULDBLOCK (another holder
// exists) apart from a real error.
int FlockRetry(int fd, int operation)
{
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// An empty or unknown group, or one whose entry does not fit the 16384-byte buffer, gives false,
// and Open then leaves the object's group as it is.
bool LookUpGroup(const std::string& name, gid_t& gid)
{
    if (name.empty())
        return false;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    gid = found->gr_gid;
    return true;
}

} // namespace

SharedMemoryObject::~SharedMemoryObject()
{
    Close();
}

std::string SharedMemoryObject::PathOf(const std::string& name)
{
    // glibc keeps POSIX shared memory on the tmpfs at /dev/shm, under the name without its '/'.
    return "/dev/shm/" + (name.empty() || name[0] != '/' ? name : name.substr(1));
}

// Close runs before the error fields are set, because Close does not reset them and the caller
// reads them afterwards.
bool SharedMemoryObject::Fail(Step step, int error)
{
    Close();
    failedStep_ = step;
    error_ = error;
    return false;
}

// Resets only what belongs to the mapping; name_, replaced_, foreignOwner_ and the error fields
// stay readable after Close.
void SharedMemoryObject::Close()
{
    if (address_ != nullptr)
        munmap(address_, size_);
    if (fd_ >= 0)
        close(fd_); // drops this opener's flock
    address_ = nullptr;
    fd_ = -1;
    size_ = 0;
    readOnly_ = false;
    initialised_ = false;
}

bool SharedMemoryObject::Open(const std::string& name, size_t size, const Options& options,
                              const std::function<void(void*, size_t)>& initialise)
{
    // Opening again first releases the previous mapping and its flock.
    Close();
    name_ = name;
    replaced_ = false;
    foreignOwner_ = 0;
    error_ = 0;
    failedStep_ = Step::None;
    if (size == 0)
        return Fail(Step::Open, EINVAL);

    const int createFlag = options.create ? O_CREAT : 0;
    fd_ = shm_open(name.c_str(), O_RDWR | createFlag, options.mode);
    // The read-only retry passes no O_CREAT, so an object that does not exist still fails here.
    if (fd_ < 0 && (errno == EACCES || errno == EPERM) && options.allowReadOnly) {
        fd_ = shm_open(name.c_str(), O_RDONLY, 0);
        readOnly_ = fd_ >= 0;
    }
    if (fd_ < 0)
        return Fail(Step::Open, errno);

    struct stat info {};
    if (fstat(fd_, &info) != 0)
        return Fail(Step::Open, errno);

    if (!readOnly_ && options.replaceForeign && info.st_uid != geteuid()) {
        // An object of another user: this opener cannot trust (or fully control) it, so it takes
        // the name over. Openers of the old object keep their mapping until they notice
        // (IsOrphaned) and reopen.
        foreignOwner_ = info.st_uid;
        close(fd_);
        fd_ = -1;
        // If another opener recreates the name between the unlink and this exclusive create,
        // EEXIST makes the loop try again; after five lost races Open fails with EEXIST.
        for (int attempt = 0; attempt < 5 && fd_ < 0; ++attempt) {
            if (shm_unlink(name.c_str()) != 0 && errno != ENOENT)
                return Fail(Step::Open, errno);
            fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, options.mode);
            if (fd_ < 0 && errno != EEXIST)
                return Fail(Step::Open, errno);
        }
        if (fd_ < 0)
            return Fail(Step::Open, EEXIST);
        replaced_ = true;
        if (fstat(fd_, &info) != 0)
            return Fail(Step::Open, errno);
    }

    // Only the owner may change mode or group, so read-only and foreign objects keep theirs.
    if (!readOnly_ && options.applyMode && info.st_uid == geteuid()) {
        gid_t gid;
        if (LookUpGroup(options.group, gid) && info.st_gid != gid)
            (void)fchown(fd_, static_cast<uid_t>(-1), gid); // not a member: keep the own group
        if (fchmod(fd_, options.mode) != 0)
            return Fail(Step::Open, errno);
    }

    // No other live holder: this opener makes the object new. Otherwise wait (blocking) for a
    // shared hold, so a concurrent creator finishes its initialisation first.
    bool exclusive = false;
    int rc = FlockRetry(fd_, LOCK_EX | LOCK_NB);
    if (rc == 0) {
        exclusive = true;
    } else if (rc == EWOULDBLOCK) {
        // Blocks until the initialising opener turns its exclusive lock into a shared one at the
        // end of its Open.
        rc = FlockRetry(fd_, LOCK_SH);
        if (rc != 0)
            return Fail(Step::Open, rc);
    } else {
        return Fail(Step::Open, rc);
    }

    if (fstat(fd_, &info) != 0)
        return Fail(Step::Open, errno);
    // The object is only ever grown; a larger object keeps its size and just the first `size`
    // bytes are mapped.
    if (static_cast<size_t>(info.st_size) < size) {
        if (!readOnly_) {
            if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
                return Fail(Step::Open, errno);
        } else {
            // A creator may be between creating the object and sizing it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.sizeWaitMs);
            while (static_cast<size_t>(info.st_size) < size) {
                if (std::chrono::steady_clock::now() >= deadline)
                    return Fail(Step::Map, EINVAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (fstat(fd_, &info) != 0)
                    return Fail(Step::Open, errno);
            }
        }
    }

    void* address = mmap(nullptr, size, readOnly_ ? PROT_READ : (PROT_READ | PROT_WRITE), MAP_SHARED, fd_, 0);
    if (address == MAP_FAILED)
        return Fail(Step::Map, errno);
    address_ = address;
    size_ = size;

    // An exclusive opener with only read access initialises nothing, so Initialised() stays false.
    if (exclusive) {
        if (!readOnly_) {
            if (initialise)
                initialise(address_, size_);
            initialised_ = true;
        }
        rc = FlockRetry(fd_, LOCK_SH);
        if (rc != 0)
            return Fail(Step::Open, rc);
    }
    return true;
}

bool SharedMemoryObject::IsOrphaned() const
{
    if (fd_ < 0)
        return false;
    struct stat mine {};
    struct stat named {};
    if (fstat(fd_, &mine) != 0)
        return false;
    // A name that is gone counts as orphaned, while a failing fstat on this opener's own
    // descriptor counts as not orphaned.
    if (stat(PathOf(name_).c_str(), &named) != 0)
        return true;
    return mine.st_dev != named.st_dev || mine.st_ino != named.st_ino;
}

bool SharedMemoryObject::Unlink()
{
    // Checking IsOrphaned first means a newer object that has replaced this one under the same
    // name is never removed.
    if (fd_ < 0 || name_.empty() || IsOrphaned())
        return false;
    return shm_unlink(name_.c_str()) == 0;
}

} // namespace Platform
