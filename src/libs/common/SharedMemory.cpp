/*
 * Opens a named data block and a second named object that holds a Platform::SharedRobustMutex,
 * both through Platform::SharedMemoryObject with options chosen by the role. Create opens the
 * block, then the mutex, and moves them into the members only when both succeed. A failed Create
 * therefore leaves everything closed, with the reason in lastError_ and lastErrorText_. Lock and
 * Unlock work on the mutex object's address, while IsOrphaned, Remove and Close act on whichever
 * objects are held.
 */
#include "common/SharedMemory.h"

#include "common/RouterLog.h"
#include "platform/SharedMemoryObject.h"
#include "platform/SharedRobustMutex.h"

#include <cerrno>
#include <cstring>

#include <dcmtk/oflog/oflog.h>

namespace {

constexpr const char* kServiceGroup = "quendra";

// Both roles take create from SetCreateMissing and use mode 0664. Only the router replaces objects
// owned by another user, forces the mode and sets the group; only a monitor may fall back to a
// read-only mapping.
Platform::SharedMemoryObject::Options OptionsFor(cSharedMemory::Role role, bool createMissing)
{
    Platform::SharedMemoryObject::Options options;
    options.create = createMissing;
    options.mode = 0664;
    if (role == cSharedMemory::Role::Router) {
        options.replaceForeign = true;
        options.applyMode = true;
        options.group = kServiceGroup;
    } else {
        options.allowReadOnly = true;
    }
    return options;
}

} // namespace

cSharedMemory::cSharedMemory() = default;

cSharedMemory::~cSharedMemory()
{
    Close();
}

void cSharedMemory::SetRole(Role newRole)
{
    role_ = newRole;
    // SetRole overwrites an earlier SetLockTimeout, so a shortened timeout must be set after the
    // role.
    lockTimeout_ = role_ == Role::Router ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(-1);
}

void cSharedMemory::Close()
{
    size_ = 0;
    mappingName_.clear();
    mutex_.reset();
    view_ = nullptr;
    mapping_.reset();
    createdNew_ = false;
}

bool cSharedMemory::IsReadOnly() const
{
    return mapping_ && mapping_->ReadOnly();
}

// Only a failed Create sets lastError_; a successful one resets it to 0, so this is false after
// success.
bool cSharedMemory::IsAccessDenied() const
{
    return lastError_ == EACCES || lastError_ == EPERM;
}

bool cSharedMemory::IsOrphaned() const
{
    return (mapping_ && mapping_->IsOrphaned()) || (mutex_ && mutex_->IsOrphaned());
}

void cSharedMemory::Remove()
{
    if (mapping_)
        mapping_->Unlink();
    if (mutex_)
        mutex_->Unlink();
}

// Example: EACCES (13) gives "0013 - Permission denied" under an English locale. A code that
// strerrordesc_np does not know takes the first branch.
std::string cSharedMemory::FormatError(int code)
{
    if (strerrordesc_np(code) == nullptr)
        return FormatText("%04d - Unknown error", code);
    char buffer[1024];
    const char* text = strerror_r(code, buffer, sizeof buffer); // in the user's language
    std::string line = text != nullptr ? text : "";
    // Only the first line is kept, so the text fits on one log line.
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    return FormatText("%04d - %s", code, line.c_str());
}

// format receives FormatError's text for its %s. The result is capped at 1023 characters, and
// false is returned so callers can write return Fail(...).
bool cSharedMemory::Fail(const char* format, int code)
{
    lastError_ = code;
    lastErrorText_ = FormatText(format, FormatError(code).c_str());
    if (lastErrorText_.size() > 1023)
        lastErrorText_.resize(1023);
    return false;
}

namespace {

void WarnReplaced(const std::string& objectName, const Platform::SharedMemoryObject& object)
{
    if (object.Replaced())
        OFLOG_WARN(RouterLogger(),
                   FormatText("Shared memory object '%s' belonged to another user (uid %u): created anew",
                              objectName.c_str(), static_cast<unsigned>(object.ForeignOwner()))
                       .c_str());
}

} // namespace

bool cSharedMemory::Create(uint32_t requestedSize, const char* name)
{
    // Closing first means a failed Create never leaves an earlier block open.
    Close();
    if (name == nullptr || *name == '\0') {
        lastError_ = EINVAL;
        lastErrorText_ = "Invalid name for shared memory objects";
        return false;
    }
    if (std::strlen(name) > MaxNameLength) {
        lastError_ = ENAMETOOLONG;
        lastErrorText_ =
            FormatText("Invalid name for shared memory objects (longer than %zu characters)", MaxNameLength);
        return false;
    }
    // Example: name "Status" opens "/Global\Status" and "/Global\Mutex_Status".
    mappingName_ = std::string("Global\\") + name;
    mutexName_ = std::string("Global\\Mutex_") + name;
    const auto options = OptionsFor(role_, createMissing_);

    // The block: zeroed by the opener that finds no other live holder, before anyone can see it.
    auto block = std::make_unique<Platform::SharedMemoryObject>();
    if (!block->Open("/" + mappingName_, requestedSize, options,
                     [](void* address, size_t bytes) { std::memset(address, 0, bytes); })) {
        const bool mapStep = block->FailedStep() == Platform::SharedMemoryObject::Step::Map;
        return Fail(mapStep ? "Cannot init global memory file mapping: %s"
                            : "Cannot create global memory file mapping: %s",
                    block->Error());
    }
    WarnReplaced(mappingName_, *block);

    // The mutex: initialised anew by the opener that finds no other live holder; otherwise only
    // when nobody has initialised it yet.
    auto lock = std::make_unique<Platform::SharedMemoryObject>();
    int initError = 0;
    // The callback stores Initialise's result instead of failing Open, so that error is reported
    // after Open returns.
    if (!lock->Open("/" + mutexName_, Platform::SharedRobustMutex::Size(), options,
                    [&initError](void* address, size_t) {
                        initError = Platform::SharedRobustMutex::Initialise(address, true);
                    }))
        return Fail("Cannot create mutex global for shared memory: %s", lock->Error());
    // When Open ran no callback, a writable opener still initialises a mutex that Initialised
    // reports as not set up; a read-only opener leaves it as it is.
    if (initError == 0 && !lock->ReadOnly() && !lock->Initialised())
        initError = Platform::SharedRobustMutex::Initialise(lock->Address(), false);
    if (initError != 0)
        return Fail("Cannot create mutex global for shared memory: %s", initError);
    WarnReplaced(mutexName_, *lock);

    // The local pointers release both objects on every earlier return, so IsOpen is true only
    // after a successful Create.
    createdNew_ = block->Initialised();
    view_ = block->Address();
    size_ = requestedSize;
    mapping_ = std::move(block);
    mutex_ = std::move(lock);
    lastError_ = 0;
    lastErrorText_.clear();
    return true;
}

bool cSharedMemory::Lock()
{
    // A read-only mutex or block refuses, so Lock never succeeds where the caller could not write.
    if (view_ == nullptr || !mutex_ || mutex_->ReadOnly() || IsReadOnly())
        return false;
    int error = 0;
    switch (Platform::SharedRobustMutex::Lock(mutex_->Address(), lockTimeout_, error)) {
    case Platform::SharedRobustMutex::LockResult::Acquired:
    case Platform::SharedRobustMutex::LockResult::Abandoned: return true;
    case Platform::SharedRobustMutex::LockResult::TimedOut:
        // exchange makes the warning appear once per object, even when several threads time out.
        if (!busyReported_.exchange(true)) {
            OFLOG_WARN(RouterLogger(),
                       FormatText("Status block '%s' is held too long by another process: update skipped",
                                  mappingName_.c_str())
                           .c_str());
        }
        return false;
    case Platform::SharedRobustMutex::LockResult::Failed: break;
    }
    // A wait that fails counts as acquired, as with an abandoned mutex; Unlock then finds it not
    // held and does nothing.
    return true;
}

void cSharedMemory::Unlock()
{
    if (view_ == nullptr || !mutex_ || mutex_->ReadOnly())
        return;
    Platform::SharedRobustMutex::Unlock(mutex_->Address());
}
