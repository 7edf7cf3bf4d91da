#pragma once
// A named POSIX shared-memory object mapped into this process, standing in for a named global
// file mapping. The object is discarded when its last opener closes it: every opener holds a
// shared flock on its descriptor for as long as it is open; an opener that finds no other live
// holder (its exclusive try succeeds) treats the object as new and initialises it before anyone
// else can attach.

#include <cstddef>
#include <functional>
#include <string>

#include <sys/types.h>

namespace Platform {

class SharedMemoryObject {
public:
    struct Options {
        // Create the object when it does not exist.
        bool create = true;
        // Fall back to a read-only mapping when read-write access is refused (EACCES/EPERM).
        bool allowReadOnly = false;
        // Unlink and recreate an object owned by another user (needs the right to unlink it).
        bool replaceForeign = false;
        // Set the mode (umask-proof) of an object this user owns, and give it the group below
        // when that group exists and may be given.
        bool applyMode = false;
        mode_t mode = 0664;
        std::string group;
        // How long a read-only opener waits for a concurrent creator to size the object.
        int sizeWaitMs = 1000;
    };

    // Which step failed (for the caller's error text).
    enum class Step { None, Open, Map };

    SharedMemoryObject() = default;
    ~SharedMemoryObject();
    SharedMemoryObject(const SharedMemoryObject&) = delete;
    SharedMemoryObject& operator=(const SharedMemoryObject&) = delete;

    // Opens (or creates) the object `name` (with its leading '/') and maps `size` bytes.
    // `initialise` runs on the mapping, before any other opener can attach, when this opener is
    // the only live one and has write access. False on failure: Error() and FailedStep() tell
    // why, and nothing stays open.
    bool Open(const std::string& name, size_t size, const Options& options,
              const std::function<void(void* address, size_t size)>& initialise = {});
    void Close();

    bool IsOpen() const { return address_ != nullptr; }
    void* Address() const { return address_; }
    size_t Size() const { return size_; }
    bool ReadOnly() const { return readOnly_; }
    // True when this opener found no other live holder and initialised the object.
    bool Initialised() const { return initialised_; }
    // True when an object of another user was unlinked and created anew; ForeignOwner() is the
    // uid that owned it.
    bool Replaced() const { return replaced_; }
    uid_t ForeignOwner() const { return foreignOwner_; }
    int Error() const { return error_; }
    Step FailedStep() const { return failedStep_; }

    // True when the name no longer leads to the object this opener has mapped (it was unlinked
    // or replaced by another object), so that a reopen would find a different object.
    bool IsOrphaned() const;

    // Removes the name from the system when it still leads to this object (a newer object under
    // the name is left alone). The mapping stays usable until Close; the next Open of the name
    // creates a new object. False when the name led elsewhere or could not be removed.
    bool Unlink();

    // Where the system keeps the object of a name (for checks and tests).
    static std::string PathOf(const std::string& name);

private:
    bool Fail(Step step, int error);

    int fd_ = -1;
    void* address_ = nullptr;
    size_t size_ = 0;
    std::string name_;
    bool readOnly_ = false;
    bool initialised_ = false;
    bool replaced_ = false;
    uid_t foreignOwner_ = 0;
    int error_ = 0;
    Step failedStep_ = Step::None;
};

} // namespace Platform
