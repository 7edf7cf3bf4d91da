#include "SharedMemory.h"

#include "RouterLog.h"
#include "SharedMemoryObject.h"
#include "SharedRobustMutex.h"

#include <cerrno>
#include <cstring>

#include <dcmtk/oflog/oflog.h>

namespace {

constexpr const char* kServiceGroup = "quendra";

plat::SharedMemoryObject::Options OptionsFor(cSharedMemory::Role role, bool createMissing)
{
    plat::SharedMemoryObject::Options options;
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
    role = newRole;
    lockTimeout = role == Role::Router ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(-1);
}

void cSharedMemory::Close()
{
    size = 0;
    mappingName.clear();
    mutex.reset();
    view = nullptr;
    mapping.reset();
    createdNew = false;
}

bool cSharedMemory::IsReadOnly() const
{
    return mapping && mapping->ReadOnly();
}

bool cSharedMemory::IsAccessDenied() const
{
    return lastError == EACCES || lastError == EPERM;
}

bool cSharedMemory::IsOrphaned() const
{
    return (mapping && mapping->IsOrphaned()) || (mutex && mutex->IsOrphaned());
}

void cSharedMemory::Remove()
{
    if (mapping)
        mapping->Unlink();
    if (mutex)
        mutex->Unlink();
}

std::string cSharedMemory::FormatError(int code)
{
    if (strerrordesc_np(code) == nullptr)
        return FormatText("%04d - Unknown error", code);
    char buffer[1024];
    const char* text = strerror_r(code, buffer, sizeof buffer); // in the user's language
    std::string line = text != nullptr ? text : "";
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    return FormatText("%04d - %s", code, line.c_str());
}

bool cSharedMemory::Fail(const char* format, int code)
{
    lastError = code;
    lastErrorText = FormatText(format, FormatError(code).c_str());
    if (lastErrorText.size() > 1023)
        lastErrorText.resize(1023);
    return false;
}

namespace {

void WarnReplaced(const std::string& objectName, const plat::SharedMemoryObject& object)
{
    if (object.Replaced())
        OFLOG_WARN(RouterLogger(), FormatText("Shared memory object '%s' belonged to another user (uid %u): created anew",
                                              objectName.c_str(), static_cast<unsigned>(object.ForeignOwner()))
                                       .c_str());
}

} // namespace

bool cSharedMemory::Create(uint32_t requestedSize, const char* name)
{
    Close();
    if (name == nullptr || *name == '\0') {
        lastError = EINVAL;
        lastErrorText = "Invalid name for shared memory objects";
        return false;
    }
    if (std::strlen(name) > MaxNameLength) {
        lastError = ENAMETOOLONG;
        lastErrorText = FormatText("Invalid name for shared memory objects (longer than %zu characters)",
                                   MaxNameLength);
        return false;
    }
    mappingName = std::string("Global\\") + name;
    mutexName = std::string("Global\\Mutex_") + name;
    const auto options = OptionsFor(role, createMissing);

    // The block: zeroed by the opener that finds no other live holder, before anyone can see it.
    auto block = std::make_unique<plat::SharedMemoryObject>();
    if (!block->Open("/" + mappingName, requestedSize, options,
                     [](void* address, size_t bytes) { std::memset(address, 0, bytes); })) {
        const bool mapStep = block->FailedStep() == plat::SharedMemoryObject::Step::Map;
        return Fail(mapStep ? "Cannot init global memory file mapping: %s"
                            : "Cannot create global memory file mapping: %s",
                    block->Error());
    }
    WarnReplaced(mappingName, *block);

    // The mutex: initialised anew by the opener that finds no other live holder; otherwise only
    // when nobody has initialised it yet.
    auto lock = std::make_unique<plat::SharedMemoryObject>();
    int initError = 0;
    if (!lock->Open("/" + mutexName, plat::SharedRobustMutex::Size(), options,
                    [&initError](void* address, size_t) {
                        initError = plat::SharedRobustMutex::Initialise(address, true);
                    }))
        return Fail("Cannot create mutex global for shared memory: %s", lock->Error());
    if (initError == 0 && !lock->ReadOnly() && !lock->Initialised())
        initError = plat::SharedRobustMutex::Initialise(lock->Address(), false);
    if (initError != 0)
        return Fail("Cannot create mutex global for shared memory: %s", initError);
    WarnReplaced(mutexName, *lock);

    createdNew = block->Initialised();
    view = block->Address();
    size = requestedSize;
    mapping = std::move(block);
    mutex = std::move(lock);
    lastError = 0;
    lastErrorText.clear();
    return true;
}

bool cSharedMemory::Lock()
{
    if (view == nullptr || !mutex || mutex->ReadOnly() || IsReadOnly())
        return false;
    int error = 0;
    switch (plat::SharedRobustMutex::Lock(mutex->Address(), lockTimeout, error)) {
    case plat::SharedRobustMutex::LockResult::Acquired:
    case plat::SharedRobustMutex::LockResult::Abandoned:
        return true;
    case plat::SharedRobustMutex::LockResult::TimedOut:
        if (!busyReported.exchange(true)) {
            OFLOG_WARN(RouterLogger(),
                       FormatText("Status block '%s' is held too long by another process: update skipped",
                                  mappingName.c_str())
                           .c_str());
        }
        return false;
    case plat::SharedRobustMutex::LockResult::Failed:
        break;
    }
    // A wait that fails counts as acquired, as with an abandoned mutex; Unlock then finds it not
    // held and does nothing.
    return true;
}

void cSharedMemory::Unlock()
{
    if (view == nullptr || !mutex || mutex->ReadOnly())
        return;
    plat::SharedRobustMutex::Unlock(mutex->Address());
}
