/*
 * Maintains a named shared status block that the router writes and other processes read: one
 * process record plus one counter record per service. Open sets the block up through the base
 * class's Create and GetView and caches pointers into it. Every later call checks those pointers,
 * so after a failed Open the methods do nothing and readers get zeros. Writers take the base's
 * Lock, while each field access goes through atomic_ref so that readers without the lock see whole
 * values. The block name comes from an environment variable or from a hash of the data folder, so
 * routers with different data folders get different names.
 */
#include "common/DcmStatus.h"

#include "common/AppFolders.h"
#include "common/RouterLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// Counter fields are read by other processes without the mutex: every access is atomic.
int32_t Load(int32_t& field)
{
    return std::atomic_ref<int32_t>(field).load(std::memory_order_relaxed);
}

// Relaxed order is enough because each field is an independent count and nothing else is published
// through it.
void Store(int32_t& field, int32_t value)
{
    std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}

void Increment(int32_t& field)
{
    std::atomic_ref<int32_t>(field).fetch_add(1, std::memory_order_relaxed);
}

// Load followed by Store is not one atomic step, so callers hold Lock. The value never goes below
// zero: 1 gives 0, and 0 stays 0.
void DecrementToZero(int32_t& field)
{
    const int32_t value = Load(field);
    if (value > 0)
        Store(field, value - 1);
}

void Zero(void* address, size_t bytes)
{
    // Clears whole 32-bit words through Store so that a reader never sees a half-cleared field;
    // only a size that is a multiple of four is cleared completely.
    auto* field = static_cast<int32_t*>(address);
    for (size_t i = 0; i < bytes / sizeof(int32_t); ++i)
        Store(field[i], 0);
}

} // namespace

std::string DcmStatus::NameForDataFolder(const std::filesystem::path& dataFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // If the path cannot be made absolute, the name is built from it as given.
    fs::path folder = fs::absolute(dataFolder, ec);
    if (ec)
        folder = dataFolder;
    // weakly_canonical resolves the existing part of the path, so two spellings of one folder hash
    // alike. When it fails, only lexical normalising is applied.
    fs::path canonical = fs::weakly_canonical(folder, ec);
    folder = ec ? folder.lexically_normal() : canonical.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();

    // 64-bit FNV-1a: stable across builds and machines, and short enough for a file name.
    uint64_t hash = 14695981039346656037ull;
    // Each byte of the native path string is XORed in first and then multiplied, which is the
    // FNV-1a order.
    for (const unsigned char c : folder.native()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // %016llx pads to 16 hex digits, so every name is DefaultName, a dash and exactly 16 digits.
    return FormatText("%s-%016llx", DefaultName, static_cast<unsigned long long>(hash));
}

std::string DcmStatus::RouterBlockName()
{
    // A non-empty QUENDRA_STATUS_NAME overrides the derived name; an empty one is ignored.
    const char* name = std::getenv("QUENDRA_STATUS_NAME");
    if (name != nullptr && *name != '\0')
        return name;
    // create is false, so working out the name never makes folders; without a data folder the
    // result is an empty name.
    const std::filesystem::path folder = GetDataFolder("", false);
    return folder.empty() ? std::string() : NameForDataFolder(folder);
}

DcmStatus::~DcmStatus()
{
    counters_ = nullptr;
}

bool DcmStatus::Open(const char* name)
{
    // Both pointers are cleared before Create, so a failed Open leaves none pointing into an
    // earlier view.
    processStatus_ = nullptr;
    counters_ = nullptr;
    if (name == nullptr || *name == '\0')
        name = DefaultName;
    if (!Create(sizeof(DcmStatusBlock), name))
        return false;
    // Both pointers lead into the one view, whose size is the sizeof(DcmStatusBlock) passed to
    // Create.
    auto* block = static_cast<DcmStatusBlock*>(GetView());
    processStatus_ = &block->process;
    counters_ = block->counters;
    return true;
}

void DcmStatus::Reset()
{
    // There is nothing to clear when Open never succeeded, and a failed Lock skips the clear
    // instead of writing without the lock.
    if ((processStatus_ == nullptr && counters_ == nullptr) || !Lock())
        return;
    if (processStatus_ != nullptr)
        Zero(processStatus_, sizeof(ProcessStatusData));
    if (counters_ != nullptr)
        Zero(counters_, sizeof(DcmStatusCounters) * ServiceCount);
    Unlock();
}

DcmStatusCounters* DcmStatus::Counters(int service) const
{
    // Valid services run from 0 to ServiceCount - 1; any other value gives null, and every caller
    // then does nothing.
    if (counters_ == nullptr || service < 0 || service >= ServiceCount)
        return nullptr;
    return &counters_[service];
}

void DcmStatus::CountError(int service)
{
    DcmStatusCounters* record = Counters(service);
    if (record == nullptr || !Lock())
        return;
    // An error is counted twice: once in the process total and once in the service's own record.
    if (processStatus_ != nullptr)
        Increment(processStatus_->errorTotal);
    Increment(record->errors);
    Unlock();
}

void DcmStatus::CountTransfer(int service)
{
    DcmStatusCounters* record = Counters(service);
    if (record == nullptr || !Lock())
        return;
    Increment(record->transfers);
    Unlock();
}

void DcmStatus::SetActive(int service, bool on)
{
    DcmStatusCounters* record = Counters(service);
    if (record == nullptr)
        return;
    // The service count and the process busy flag are updated in two separate lock sections, one
    // after the other.
    if (Lock()) {
        if (on)
            Increment(record->active);
        else
            DecrementToZero(record->active);
        Unlock();
    }
    if (processStatus_ != nullptr && Lock()) {
        // Turning on sets busy to 1 rather than adding to it; turning off lowers it by one but not
        // below 0.
        if (on)
            Store(processStatus_->busy, 1);
        else
            DecrementToZero(processStatus_->busy);
        Unlock();
    }
}

void DcmStatus::ResetCounters()
{
    if (counters_ == nullptr || !Lock())
        return;
    Zero(counters_, sizeof(DcmStatusCounters) * ServiceCount);
    Unlock();
}

DcmStatusCounters DcmStatus::ReadCounters(int service) const
{
    // Zero-initialised, so an invalid service or an unopened block reads as all zeros.
    DcmStatusCounters snapshot{};
    if (DcmStatusCounters* record = Counters(service)) {
        // These reads take no Lock: each field is whole, but the three values may come from
        // different moments.
        snapshot.active = Load(record->active);
        snapshot.errors = Load(record->errors);
        snapshot.transfers = Load(record->transfers);
    }
    return snapshot;
}
