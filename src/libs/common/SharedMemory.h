#pragma once
// cSharedMemory: a named global block of shared memory together with a named global mutex that
// guards it. Both objects live in /dev/shm as "/Global\<name>" and "/Global\Mutex_<name>"; the
// block lives as long as any process keeps it open and is discarded with its last opener (the
// next opener finds it zeroed). Remove takes both names out of /dev/shm.
//
// Two roles open the block differently:
// - Router (the default): creates both objects with mode 0664 (group "quendra" when that group
//   exists), takes over objects that another user created (WARN), and waits at most about 2 s for
//   the mutex: a later lock gives up and the update is skipped (WARN once per object).
// - Monitor: opens read-write when permitted and read-only otherwise (then nothing can be
//   written and Lock fails); waits for the mutex without limit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class SharedMemoryObject;
}

class cSharedMemory {
public:
    enum class Role { Router, Monitor };

    // Longest block name that can be opened (both object names must fit a file name).
    static constexpr size_t MaxNameLength = 242;

    cSharedMemory();
    virtual ~cSharedMemory();
    cSharedMemory(const cSharedMemory&) = delete;
    cSharedMemory& operator=(const cSharedMemory&) = delete;

    // The role must be chosen before Create/Open.
    void SetRole(Role role);
    // How long Lock waits; below zero: without limit. The role sets 2 s (Router) or no limit
    // (Monitor); tests may shorten it.
    void SetLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }
    // Whether Create makes the objects when they do not exist (the default). Off, Create only
    // opens objects that exist: a monitor that looks for a router's new block must not bring
    // back the objects a stopped router has removed.
    void SetCreateMissing(bool create) { createMissing_ = create; }

    // Creates or opens the block of `size` bytes named `name` and its mutex. On failure the last
    // error code (an errno value) and text say why and nothing stays open. A block found with no
    // other live opener is zeroed before any other process can see it (IsCreatedNew()).
    bool Create(uint32_t size, const char* name);

    // Takes the block's mutex (recursive for the holding thread). A mutex whose holder ended
    // counts as acquired. False when the block is not open, is read-only, or the wait timed out
    // (Router role): the caller then skips its update. Every true must be matched by Unlock.
    bool Lock();
    void Unlock();

    // "%04d - <first line of the system's text for code>", or "%04d - Unknown error".
    static std::string FormatError(int code);

    const char* GetLastErrorText() const { return lastErrorText_.c_str(); }
    int GetLastErrorCode() const { return lastError_; }
    // True when the last failure was a refused access (EACCES or EPERM).
    bool IsAccessDenied() const;

    bool IsOpen() const { return view_ != nullptr; }
    bool IsReadOnly() const;
    bool IsCreatedNew() const { return createdNew_; }
    void* GetView() const { return view_; }
    uint32_t GetSize() const { return size_; }
    // The object names, "Global\<name>" and "Global\Mutex_<name>" (empty until Create is called).
    const std::string& GetMappingName() const { return mappingName_; }
    const std::string& GetMutexName() const { return mutexName_; }

    // For a monitor that keeps the block open for a long time: true when the name now leads to
    // another block than the one this object has mapped (the router replaced it). The monitor
    // then drops this object and opens a new one.
    bool IsOrphaned() const;

    // Removes the names of the block and its mutex from the system, each only when it still leads
    // to this object's block or mutex (a block that another opener has made anew under the name
    // is left alone). The mapping stays usable until Close, also for other openers that hold it;
    // the next Create of the name makes a new block. Used by a router that stops, so that nothing
    // of it stays in /dev/shm.
    void Remove();

protected:
    // Unmaps and closes everything (the destructor's work).
    void Close();

private:
    bool Fail(const char* format, int code);

    void* view_ = nullptr;
    uint32_t size_ = 0;
    std::unique_ptr<Platform::SharedMemoryObject> mapping_;
    std::string mappingName_;
    std::unique_ptr<Platform::SharedMemoryObject> mutex_;
    std::string mutexName_;
    bool createdNew_ = false;
    std::string lastErrorText_;
    int lastError_ = 0;

    Role role_ = Role::Router;
    bool createMissing_ = true;
    std::chrono::milliseconds lockTimeout_{2000};
    std::atomic<bool> busyReported_{false};
};
