#include "Dicom/core/ReceiveBudget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

#include <malloc.h>
#include <unistd.h>

namespace Dicom {

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// Memory freed since the last trim that is worth handing back to the system at once.
constexpr size_t kTrimAfter = 32 * kMiB;

// A number of bytes from a control group file ("max" and absurd values: none).
size_t CgroupLimit(const std::string& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return 0;
    const std::optional<size_t> value = ReceiveBudget::ParseSize(text);
    return value && *value < (size_t(1) << 60) ? *value : 0;
}

// The memory limit of the process's control group (v2 memory.max, v1 memory.limit_in_bytes),
// looked for under the group's path and at the root of the mount (a container sees its own
// group there); 0 when none is set.
size_t ControlGroupLimit()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    size_t lowest = 0;
    auto consider = [&](size_t limit) {
        if (limit != 0 && (lowest == 0 || limit < lowest))
            lowest = limit;
    };
    while (std::getline(groups, line)) {
        // hierarchy-id:controllers:path
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            consider(CgroupLimit("/sys/fs/cgroup" + path + "/memory.max"));
            consider(CgroupLimit("/sys/fs/cgroup/memory.max"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            consider(CgroupLimit("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
            consider(CgroupLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
        }
    }
    return lowest;
}

} // namespace

ReceiveBudget::ReceiveBudget(size_t limit, std::chrono::milliseconds longestWait)
    : limit_(limit), longestWait_(longestWait)
{
}

ReceiveBudget& ReceiveBudget::Process()
{
    static ReceiveBudget budget(DefaultLimit(MachineMemory()));
    return budget;
}

void ReceiveBudget::SetLimit(size_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limit;
    changed_.notify_all();
}

size_t ReceiveBudget::Limit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

size_t ReceiveBudget::InUse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_;
}

int ReceiveBudget::Waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(waiters_.size());
}

size_t ReceiveBudget::MachineMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    size_t memory = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
    const size_t group = ControlGroupLimit();
    if (group != 0 && (memory == 0 || group < memory))
        memory = group;
    return memory;
}

size_t ReceiveBudget::DefaultLimit(size_t machineMemory)
{
    if (machineMemory == 0)
        return 1024 * kMiB;
    // In whole MiB.
    return std::max(machineMemory / 4, std::min(256 * kMiB, machineMemory / 2)) / kMiB * kMiB;
}

std::optional<size_t> ReceiveBudget::ParseSize(std::string_view text)
{
    size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest == text.data() || value == 0)
        return std::nullopt;
    int shift = 0;
    if (rest != end) {
        if (rest + 1 != end)
            return std::nullopt;
        switch (*rest) {
        case 'K':
        case 'k': shift = 10; break;
        case 'M':
        case 'm': shift = 20; break;
        case 'G':
        case 'g': shift = 30; break;
        default: return std::nullopt;
        }
    }
    if (value > (std::numeric_limits<size_t>::max() >> shift))
        return std::nullopt;
    return value << shift;
}

std::string ReceiveBudget::SizeText(size_t bytes)
{
    if (bytes != 0 && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool ReceiveBudget::Release(size_t bytes)
{
    inUse_ -= std::min(bytes, inUse_);
    changed_.notify_all();
    if (mark_ < inUse_ + kTrimAfter || inUse_ > mark_ / 2)
        return false;
    mark_ = inUse_;
    return true;
}

void ReceiveBudget::GiveLargeBlocksBackToTheSystem()
{
    // Fixed thresholds (the allocator's own rise with the largest block freed): blocks from a
    // megabyte on are mapped and unmapped, and a heap keeps at most twice that at its top.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kKeptBetweenObjects));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kKeptBetweenObjects));
}

void ReceiveBudget::Trim()
{
    // Large buffers are the system's again when freed; what the allocator kept of smaller ones
    // (and of the toolkit's values) goes back here, so that an idle router holds little.
    malloc_trim(0);
}

ReceiveBudget::Account::Account(ReceiveBudget& budget) : budget_(budget)
{
}

ReceiveBudget::Account::~Account()
{
    Settle(0);
}

bool ReceiveBudget::Account::Take(size_t bytes)
{
    if (bytes == 0)
        return true;
    ReceiveBudget& b = budget_;
    std::unique_lock<std::mutex> lock(b.mutex_);
    if (!busy_) {
        busy_ = true;
        ++b.flying_;
        ticket_ = ++b.tickets_;
    }
    // Room for it, after what the objects waiting before it need: an object that waits is not
    // overtaken by later ones.
    auto room = [&] {
        size_t ahead = 0;
        for (const auto& [ticket, need] : b.waiters_) {
            if (ticket >= ticket_)
                break;
            ahead += need;
        }
        return b.inUse_ <= b.limit_ && ahead <= b.limit_ - b.inUse_ && bytes <= b.limit_ - b.inUse_ - ahead;
    };
    auto take = [&] {
        b.inUse_ += bytes;
        b.mark_ = std::max(b.mark_, b.inUse_);
        held_ += bytes;
        return true;
    };
    if (room())
        return take();
    if (held_ > b.limit_ || bytes > b.limit_ - held_) {
        why_ = "larger than the memory budget for received data of " + SizeText(b.limit_);
        return false;
    }
    // Waits while objects in flight may give memory back. When every object in flight waits,
    // none would: then the latest of them gives way (what it holds lets the earlier ones go on).
    const auto deadline = std::chrono::steady_clock::now() + b.longestWait_;
    --b.flying_;
    b.waiters_.emplace(ticket_, bytes);
    b.changed_.notify_all();
    bool timedOut = false;
    bool taken = false;
    while (true) {
        if (room()) {
            taken = true;
            break;
        }
        if (timedOut || (b.flying_ == 0 && b.waiters_.rbegin()->first == ticket_))
            break;
        timedOut = b.changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    b.waiters_.erase(ticket_);
    ++b.flying_;
    b.changed_.notify_all();
    if (taken)
        return take();
    why_ = "memory budget for received data of " + SizeText(b.limit_) + " taken up by other objects" +
           (timedOut ? ", waited " + std::to_string(b.longestWait_.count() / 1000) + " s" : std::string());
    return false;
}

void ReceiveBudget::Account::Give(size_t bytes)
{
    bytes = std::min(bytes, held_);
    if (bytes == 0)
        return;
    bool trim = false;
    {
        std::lock_guard<std::mutex> lock(budget_.mutex_);
        held_ -= bytes;
        trim = budget_.Release(bytes);
    }
    if (trim)
        Trim();
}

void ReceiveBudget::Account::Shrink(std::vector<unsigned char>& buffer)
{
    if (buffer.capacity() <= kKeptBetweenObjects)
        return;
    const size_t capacity = buffer.capacity();
    std::vector<unsigned char>().swap(buffer);
    Give(capacity);
}

void ReceiveBudget::Account::Settle(size_t keep)
{
    bool trim = false;
    {
        std::lock_guard<std::mutex> lock(budget_.mutex_);
        if (busy_) {
            busy_ = false;
            --budget_.flying_;
        }
        const size_t freed = held_ > keep ? held_ - keep : 0;
        held_ -= freed;
        trim = budget_.Release(freed);
    }
    if (trim)
        Trim();
}

} // namespace Dicom
