#pragma once
// A file whose exclusive lock one process holds for as long as it runs: the way a program claims
// something that must not be used by two instances at once (the router claims its data folder).
// The lock is a flock(2) on an open descriptor of the file: it lasts as long as that descriptor,
// and the kernel drops it when the process ends in any way (a crash included), so a program
// started again after a crash takes it at once. The descriptor is close-on-exec: programs that
// the holder starts never keep the lock.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace Platform {

class ExclusiveLockFile {
public:
    enum class Result {
        Taken,  // this object holds the lock now
        Held,   // another open descriptor holds it (HolderPid says whose, when it can be known)
        Failed, // the file could not be opened or locked (ErrorText says why)
    };

    ExclusiveLockFile() = default;
    // Releases the lock.
    ~ExclusiveLockFile();
    ExclusiveLockFile(const ExclusiveLockFile&) = delete;
    ExclusiveLockFile& operator=(const ExclusiveLockFile&) = delete;

    // Opens `file` (created with mode 0644 when missing; a symbolic link is refused) and takes its
    // exclusive lock without waiting. Taken: this process's id is written into the file for
    // people who look (the lock itself is the truth, not the text). Nothing in the file is
    // changed unless the lock is taken. Call once.
    Result Take(const std::filesystem::path& file);
    // Releases the lock (closing the descriptor); nothing when not taken.
    void Release();

    bool IsTaken() const { return fd_ >= 0; }
    // After Held: the process that holds the lock, from the kernel's lock table (/proc/locks),
    // else the number the holder wrote into the file; 0 when neither tells.
    pid_t HolderPid() const { return holder_; }
    // After Failed: the system's text of the failure.
    const std::string& ErrorText() const { return error_; }

private:
    int fd_ = -1;
    pid_t holder_ = 0;
    std::string error_;
};

// The process that holds a flock(2) write lock on the file with this device and inode, from
// /proc/locks; 0 when none is listed (or the table cannot be read).
pid_t FlockHolder(dev_t device, ino_t inode);

} // namespace Platform
