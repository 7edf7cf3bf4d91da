/*
 * Keeps one forward process per association in a map ordered by key, and moves each through the
 * ready, running and finished states under one mutex. Association threads add spool objects and
 * mark their association finished. The module thread calls Process, which first takes up kept
 * folders whose wait has passed, then starts ready processes under the cap, steps running ones and
 * lets Cleanup erase finished ones. Cleanup puts the folder of a process that left destinations
 * undelivered into waiting_ with a due time, and that folder comes back as a new process later.
 * Recover, run before the module thread, rebuilds processes from an earlier run's folders under
 * keys below 1 taken from lowestKey_. Finish sets closing_ and loops until the map is empty.
 */
#include "Dicom/forward/DcmForwardList.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/config/DcmConfiguration.h"
#include "common/RouterLog.h"

namespace fs = std::filesystem;

namespace Dicom {

namespace {

// Pause between Finish passes; the sleep happens with the mutex released, so other threads can
// lock the list meanwhile.
constexpr auto kFinishPassInterval = std::chrono::milliseconds(200);

// Number of regular files below a folder (symbolic links not followed); 0 on any error.
size_t CountFiles(const fs::path& folder)
{
    size_t count = 0;
    std::error_code ec;
    // Any error from construction or increment ends the loop through `!ec`; the recursive iterator
    // does not descend into symlinked directories unless asked to.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            ++count;
    return count;
}

} // namespace

DcmForwardList::DcmForwardList() = default;

DcmForwardList::~DcmForwardList()
{
    // Normally empty after Finish. Each remaining process waits for its task threads when it is
    // destroyed; its folder stays on disk.
    std::lock_guard<std::mutex> lock(mutex_);
    // The processes are destroyed under the mutex, so no other caller of the list is inside one of
    // them at that time.
    clear();
}

bool DcmForwardList::Init(DcmConfiguration* config, DcmStatus* statusBlock)
{
    // A null configuration is refused before locking, so every field keeps its earlier value.
    if (config == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    configuration_ = config;
    status_ = statusBlock;
    // The cap is copied once here, so Process never sees a later change to the configuration.
    maxProcesses_ = config->maxprocesses;
    return true;
}

void DcmForwardList::SetNumberSource(std::function<AssociationNumber()> source)
{
    std::lock_guard<std::mutex> lock(mutex_);
    numberSource_ = std::move(source);
}

AssociationNumber DcmForwardList::NextTakenUpNumber()
{
    if (numberSource_)
        return numberSource_();
    // Fallback numbering counts on from the highest number seen: after associations 1 to 5, the
    // first taken-up folder gets 6 and the next gets 7.
    return ++highestNumber_;
}

bool DcmForwardList::AddObject(const DcmSpoolObject& object, const std::string& callingAETitle,
                               const std::string& destinationAETitle, AssociationNumber associationNumber)
{
    // The five checks need no shared state, so they run before locking; each one logs and refuses
    // on its own.
    if (object.IsEmpty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (invalid dataset)");
        return false;
    }
    if (destinationAETitle.empty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (invalid called aet)");
        return false;
    }
    if (callingAETitle.empty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (invalid calling aet)");
        return false;
    }
    if (object.sopClassUid.empty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (missing SOP Class UID)");
        return false;
    }
    if (object.sopInstanceUid.empty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (missing SOP Instance UID)");
        return false;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) {
        // Finish has begun: a process made now would never be started or cancelled.
        OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to add dataset (forward stopped)");
        return false;
    }
    // Raising the high mark keeps fallback numbers above every association seen: once association
    // 7 has arrived, a folder taken up later gets 8.
    highestNumber_ = std::max(highestNumber_, associationNumber);
    // Associations use their own positive number as the key, so they never meet the keys below 1
    // given to recovered or taken-up folders.
    auto it = find(associationNumber);
    if (it == end()) {
        OFLOG_DEBUG(RouterLogger(), "FORWARD: Create new forward process for SCP-" << associationNumber);
        // The process is built in place from its number, the configuration and the status block;
        // only the first object of an association gets here.
        it = emplace(std::piecewise_construct, std::forward_as_tuple(associationNumber),
                     std::forward_as_tuple(associationNumber, configuration_, status_))
                 .first;
    }
    // The process writes the spool file while the list's mutex is still held.
    return it->second.AddObject(object, callingAETitle, destinationAETitle);
}

bool DcmForwardList::AddDataset(DcmDataset** dataset, const std::string& callingAETitle,
                                const std::string& destinationAETitle, AssociationNumber associationNumber)
{
    // A null pointer and a pointer to a null dataset both reach From as null.
    return AddObject(DcmSpoolObject::From(dataset != nullptr ? *dataset : nullptr), callingAETitle, destinationAETitle,
                     associationNumber);
}

bool DcmForwardList::AssocFinished(AssociationNumber associationNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty map gets its own warning text; find would fail for it as well.
    if (empty()) {
        OFLOG_WARN(RouterLogger(), "FORWARD: Failed to signal association <" << associationNumber
                                                                             << "> has finished (forward list empty)");
        return false;
    }
    auto it = find(associationNumber);
    if (it == end()) {
        OFLOG_WARN(RouterLogger(), "FORWARD: Failed to signal association <"
                                       << associationNumber << "> has finished (related forward process not found)");
        return false;
    }
    // The process only becomes ready here; the next Process call starts it.
    it->second.SetReady();
    return true;
}

// Takes no lock of its own; both callers already hold the mutex.
int DcmForwardList::CountRunning() const
{
    int running = 0;
    for (const auto& entry : *this)
        if (entry.second.GetState() == DcmForwardProcess::StateRunning)
            ++running;
    return running;
}

void DcmForwardList::Process()
{
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        // Folders whose wait has passed enter the map before the loop below, so a folder taken up
        // in this call can be started in this same step.
        TakeUpWaitingFolders();
    } catch (...) {
        OFLOG_ERROR(RouterLogger(),
                    "FORWARD: Exception while taking up kept spool folders (" << CurrentExceptionText() << ")");
    }
    // Iteration follows ascending keys, so processes under keys below 1 are considered for a start
    // before those of this run's associations.
    for (auto& [key, process] : *this) {
        try {
            switch (process.GetState()) {
            case DcmForwardProcess::StateReady:
                // A cap of 0 or less means no cap. The running count is taken again for each ready
                // process, so a process started earlier in this loop counts against the cap once
                // its state is running.
                if (maxProcesses_ <= 0 || CountRunning() < maxProcesses_)
                    process.Start();
                else
                    OFLOG_TRACE(RouterLogger(), "FORWARD: Execution of forward process <"
                                                    << process.GetNumber() << "> on hold (too many processes running)");
                break;
            case DcmForwardProcess::StateRunning: process.Process(); break;
            default: break;
            }
        } catch (...) {
            OFLOG_ERROR(RouterLogger(), "FORWARD: Exception while stepping forward process <"
                                            << process.GetNumber() << "> (" << CurrentExceptionText() << ")");
        }
    }
    // Cleanup runs last, so a process that finished during this step is removed in the same call.
    Cleanup();
}

void DcmForwardList::Cleanup()
{
    // erase returns the next iterator, which keeps the loop valid while entries are removed.
    for (auto it = begin(); it != end();) {
        if (it->second.GetState() == DcmForwardProcess::StateFinished) {
            const DcmForwardProcess& process = it->second;
            // Given up on a destination: the kept folder is taken up again after the wait, as at
            // start-up (not at shutdown: the next start takes it up).
            if (!closing_ && !process.GetUndeliveredDestinations().empty() && !process.GetFolder().empty()) {
                const int wait =
                    configuration_ != nullptr && configuration_->waittime > 0 ? configuration_->waittime : 180;
                // The folder and the destinations are copied here because the erase below destroys
                // the process that owns them.
                waiting_.push_back({process.GetFolder(), process.GetUndeliveredDestinations(),
                                    std::chrono::steady_clock::now() + std::chrono::seconds(wait)});
                OFLOG_INFO(RouterLogger(), "FORWARD: Spool folder '" << process.GetFolder().string()
                                                                     << "' is taken up again in " << wait << " s");
            }
            OFLOG_DEBUG(RouterLogger(), "FORWARD: Remove forward process " << process.GetNumber());
            it = erase(it);
        } else {
            ++it;
        }
    }
}

void DcmForwardList::Finish()
{
    // Each pass holds the mutex only inside the inner block and sleeps after releasing it.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Setting closing_ first makes AddObject refuse and stops Cleanup from queueing kept
            // folders during shutdown.
            closing_ = true;
            if (empty())
                return;
            for (auto& [key, process] : *this) {
                try {
                    // A process may need several passes before it reaches its finished state, for
                    // example while its sending tasks end.
                    process.Finish();
                } catch (...) {
                    OFLOG_ERROR(RouterLogger(), "FORWARD: Exception while finishing forward process <"
                                                    << process.GetNumber() << "> (" << CurrentExceptionText() << ")");
                }
            }
            Cleanup();
            // Returns as soon as the last process has been removed, with no final sleep.
            if (empty())
                return;
        }
        std::this_thread::sleep_for(kFinishPassInterval);
    }
}

void DcmForwardList::TakeUpWaitingFolders()
{
    // One time point is used for the whole pass, so every entry is compared against the same
    // moment.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // The entry is copied because erasing invalidates it.
        const WaitingFolder entry = *it;
        it = waiting_.erase(it);
        struct stat info {};
        // lstat refuses a symbolic link. A folder that is gone or has been replaced is dropped
        // from the waiting list and is not queued again.
        if (lstat(entry.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            OFLOG_INFO(RouterLogger(),
                       "FORWARD: Spool folder '" << entry.folder.string() << "' is gone (not taken up again)");
            continue;
        }
        for (const std::string& destination : entry.destinations)
            OFLOG_WARN(RouterLogger(), "FORWARD: Taking up spool folder '" << entry.folder.string()
                                                                           << "' again (files not delivered to '"
                                                                           << destination << "')");
        // Each take-up gets a fresh key below every key given so far: after Recover gave -3 to -1,
        // lowestKey_ is -3 and this one gets -4.
        const std::int64_t key = --lowestKey_;
        auto placed = emplace(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(NextTakenUpNumber(), configuration_, status_, entry.folder))
                          .first;
        // A process that could not restore its folder is removed at once; the folder stays on disk
        // and is not queued again.
        if (!placed->second.IsRestored())
            erase(placed); // the process has said why; the folder stays
    }
}

size_t DcmForwardList::CountWaitingFolders() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

int DcmForwardList::Recover(const std::vector<fs::path>& baseFolders)
{
    // Gather first, so the keys follow the folders' age over all base folders.
    std::vector<std::pair<std::string, fs::path>> candidates; // (name, path)
    std::vector<fs::path> delivereds;                         // delivered folders whose deletion was cut short
    // Holds the canonical form of each base already walked, so a base listed twice, or under
    // another path, is searched only once.
    std::vector<fs::path> seen;
    for (const fs::path& base : baseFolders) {
        std::error_code ec;
        if (base.empty() || !fs::is_directory(base, ec))
            continue;
        const fs::path canonical = fs::weakly_canonical(base, ec);
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end())
            continue;
        seen.push_back(canonical);
        // Only the direct entries of each base are looked at, not deeper levels.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool delivered = DcmForwardProcess::IsDeliveredFolderName(name);
            if (!delivered && !DcmForwardProcess::IsProcessFolderName(name))
                continue;
            struct stat info {};
            if (lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue; // symbolic links and files are never followed
            // Only folders owned by the effective user are used, so folders of another account are
            // never taken up or deleted.
            if (info.st_uid != geteuid()) {
                OFLOG_WARN(RouterLogger(),
                           "FORWARD: Spool folder '" << it->path().string() << "' ignored (not owned by this user)");
                continue;
            }
            if (delivered)
                delivereds.push_back(it->path());
            else
                candidates.emplace_back(name, it->path());
        }
    }
    // The candidates from all bases are ordered together by name, then by path.
    std::sort(candidates.begin(), candidates.end());

    for (const fs::path& folder : delivereds) {
        // The files are counted before removal, so the log line can report them.
        const size_t files = CountFiles(folder);
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (ec)
            OFLOG_ERROR(RouterLogger(), "FORWARD: Failed to delete delivered spool folder '" << folder.string()
                                                                                             << "': " << ec.message());
        else
            OFLOG_INFO(RouterLogger(), "FORWARD: Delivered spool folder '"
                                           << folder.string()
                                           << "' deleted (its deletion had been cut short; files deleted: " << files
                                           << ")");
    }

    // Exists checks the manifest with symlink_status, so a link in its place does not count.
    std::vector<fs::path> manifested;
    for (const auto& [name, folder] : candidates) {
        if (DcmForwardManifest::Exists(folder)) {
            manifested.push_back(folder);
        } else {
            // The manifest's first record is written before a sender is answered: what such a
            // folder holds was never acknowledged as spooled.
            OFLOG_WARN(RouterLogger(), "FORWARD: Spool folder '"
                                           << folder.string() << "' has no manifest (" << CountFiles(folder)
                                           << " file(s) kept, not forwarded): none of them was acknowledged to "
                                              "its sender as spooled");
        }
    }

    // The mutex is taken only now; the disk walk and the deletions above ran without it.
    std::lock_guard<std::mutex> lock(mutex_);
    // A block of keys is reserved below lowestKey_: with lowestKey_ at 0 and three folders, the
    // keys are -3, -2 and -1 in sorted order, so the first folder gets the lowest key.
    std::int64_t key = lowestKey_ - static_cast<std::int64_t>(manifested.size());
    lowestKey_ = key;
    int queued = 0;
    for (const fs::path& folder : manifested) {
        try {
            auto it = emplace(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(NextTakenUpNumber(), configuration_, status_, folder))
                          .first;
            if (it->second.IsRestored()) {
                OFLOG_INFO(RouterLogger(), "FORWARD: Resume forward process of '" << folder.string() << "'");
                ++queued;
            } else {
                // The folder could not be used: the process has logged why; the folder stays.
                erase(it);
            }
        } catch (...) {
            OFLOG_ERROR(RouterLogger(), "FORWARD: Exception while resuming '" << folder.string() << "' ("
                                                                              << CurrentExceptionText() << ")");
            // Removes the entry if emplace had placed it before the throw; when there is no entry
            // under the key, erase by key removes nothing.
            erase(key);
        }
        // The key advances for a refused folder too, which keeps each folder's slot and the sorted
        // order.
        ++key;
    }
    return queued;
}

} // namespace Dicom
