/*
 * Implements the forward module: Init checks and corrects the configuration, prepares the list and
 * takes up spool folders left behind; Select and Spool run for each received dataset on
 * association threads; Run steps the list on the module's own thread. Stop sets an atomic flag and
 * wakes Run's wait, after which Run finishes the list. When spooling is impossible, Select still
 * counts the rules' destinations, so Spool can tell NotSelected from NotSpooled.
 */
#include "Dicom/forward/DcmForward.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/core/MaxPdu.h"
#include "common/RouterLog.h"

namespace Dicom {

namespace {

// The longest pause between two steps of the list, which Stop cuts short, and the pause before a
// failed Finish is tried again.
constexpr auto kStepInterval = std::chrono::milliseconds(500);

} // namespace

DcmForward::DcmForward() = default;

DcmForward::~DcmForward()
{
    // Stop comes first so that Run leaves its loop and the thread can be joined while list_ still
    // exists.
    Stop();
    Join();
}

bool DcmForward::Init(DcmConfiguration* config, DcmStatus* status)
{
    if (config == nullptr) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Forward configuration invalid (NULL)");
        return false;
    }
    // Stored before the checks, so a failed Init still leaves the configuration that CountSelected
    // tests the rules with.
    configuration_ = config;
    const std::string& folder = config->storefolder;
    // access with F_OK tests only that the folder exists; writability is tested next.
    if (folder.empty() || access(folder.c_str(), F_OK) != 0) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Forward store folder does not exist (forward initialization skipped)");
        return false;
    }
    // AT_EACCESS tests with the effective user and group, the ones the process's own file creation
    // uses.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        OFLOG_ERROR(RouterLogger(),
                    "FORWARD: No write access to forward store folder (forward initialization skipped)");
        return false;
    }
    if (config->forwardrules.empty()) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: No forward rules (forward initialization skipped)");
        return false;
    }
    if (status == nullptr)
        OFLOG_WARN(RouterLogger(), "FORWARD: No access to internal status process handler (ignore)");
    if (!IsValidMaxPDU(config->maxpdu)) {
        OFLOG_WARN(RouterLogger(), "FORWARD: Wrong max PDU size (use default)");
        config->maxpdu = kDefaultMaxPDU;
    }
    // Zero or negative retries become 1, and a wait time below 1 becomes 180 (seconds, per the
    // message).
    if (config->retries < 1) {
        OFLOG_WARN(RouterLogger(), "FORWARD: forward retries value is 0 (value corrected to 1)");
        config->retries = 1;
    }
    if (config->waittime < 1) {
        OFLOG_WARN(RouterLogger(),
                   "FORWARD: forward retry interval value is 0 (value corrected to default value 180 sec)");
        config->waittime = 180;
    }
    // Run after the corrections, so the list gets the corrected values through config.
    if (!list_.Init(config, status)) {
        OFLOG_WARN(RouterLogger(), "FORWARD: Can not initialize forward process list");
        return false;
    }

    // What an earlier run left: its process folders under the store folder and under the
    // system's temporary folder (where processes go when the store folder is missing).
    std::vector<std::filesystem::path> spoolFolders{folder};
    // The error_code form does not throw: when no temporary folder is known, only the store folder
    // is searched.
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec)
        spoolFolders.push_back(temp);
    // A failure while recovering is logged, and Init still succeeds.
    try {
        list_.Recover(spoolFolders);
    } catch (...) {
        OFLOG_ERROR(RouterLogger(),
                    "FORWARD: Exception while looking for earlier spool folders (" << CurrentExceptionText() << ")");
    }

    // Set last: until then Select, AssocFinished and Run refuse to work.
    initialised_ = true;
    return true;
}

void DcmForward::Run()
{
    LogThreadCleanup cleanup;
    // A Run without a successful Init returns at once and never calls Finish.
    if (!initialised_) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Forward module not initialized");
        return;
    }
    OFLOG_DEBUG(RouterLogger(), "FORWARD: Forward module started");
    while (!stopRequested_.load()) {
        try {
            // An exception from one step is logged; the next step comes after the usual pause.
            list_.Process();
        } catch (...) {
            OFLOG_ERROR(RouterLogger(),
                        "FORWARD: Exception while processing forward list (" << CurrentExceptionText() << ")");
        }
        // Stop notifies under this same mutex, so its wakeup cannot fall between the predicate's
        // test and the wait; a Stop before the wait makes the predicate true and the wait returns
        // at once.
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, kStepInterval, [this] { return stopRequested_.load(); });
    }
    // Finish is retried after each pause until it returns without throwing, so the thread does not
    // end, nor the destructor's join return, before the list is wound down.
    for (;;) {
        try {
            list_.Finish();
            break;
        } catch (...) {
            OFLOG_ERROR(RouterLogger(),
                        "FORWARD: Exception while finishing forward list (" << CurrentExceptionText() << ")");
            std::this_thread::sleep_for(kStepInterval);
        }
    }
    OFLOG_INFO(RouterLogger(), "FORWARD: Forward stopped");
}

size_t DcmForward::CountSelected(DcmDataset* dataset, const std::string& callingAETitle,
                                 const std::string& calledAETitle, AssociationNumber associationNumber)
{
    // Returns 0 without a configuration or a dataset, which makes Spool answer NotSelected.
    if (configuration_ == nullptr || dataset == nullptr)
        return 0;
    return configuration_->forwardrules.Test(dataset, callingAETitle, calledAETitle, associationNumber).size();
}

DcmForward::Selection DcmForward::Select(DcmDataset* dataset, DcmSpoolObject::Bytes asReceived,
                                         const std::string& callingAETitle, const std::string& calledAETitle,
                                         AssociationNumber associationNumber)
{
    Selection selection;
    // Here and when stopping, destinations stays empty, so nothing is spooled, while `selected`
    // keeps the rules' count: with 2 destinations chosen, Spool sees selected 2 and spooled 0 and
    // returns NotSpooled.
    if (!initialised_) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Forward not initialized");
        // A dataset the rules select is not kept for its destinations: say so to the caller.
        selection.selected = CountSelected(dataset, callingAETitle, calledAETitle, associationNumber);
        return selection;
    }
    if (stopRequested_.load()) {
        OFLOG_WARN(RouterLogger(), "FORWARD: Forward stopping (dataset ignored)");
        selection.selected = CountSelected(dataset, callingAETitle, calledAETitle, associationNumber);
        return selection;
    }
    // A null dataset gives selected 0, hence NotSelected.
    if (dataset == nullptr) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: No data for forward check (NULL)");
        return selection;
    }
    selection.destinations =
        configuration_->forwardrules.Test(dataset, callingAETitle, calledAETitle, associationNumber);
    selection.selected = selection.destinations.size();
    // One spool object is built only when a destination exists, and it serves every destination.
    if (!selection.destinations.empty())
        selection.object = DcmSpoolObject::From(dataset, asReceived);
    return selection;
}

DcmForward::Outcome DcmForward::SpoolSelected(const Selection& selection, const std::string& callingAETitle,
                                              AssociationNumber associationNumber)
{
    Outcome outcome;
    outcome.selected = selection.selected;
    if (selection.destinations.empty())
        return outcome;
    // Each destination is added on its own; one that fails is left out of the count, so 3 chosen
    // and 2 added gives NotSpooled.
    for (const std::string& destination : selection.destinations)
        if (list_.AddObject(selection.object, callingAETitle, destination, associationNumber))
            ++outcome.spooled;
    OFLOG_DEBUG(RouterLogger(), "FORWARD: Dataset added to " << outcome.spooled << " forward destinations");
    return outcome;
}

ForwardResult DcmForward::Spool(const Selection& selection, const std::string& callingAETitle,
                                AssociationNumber associationNumber)
{
    const Outcome outcome = SpoolSelected(selection, callingAETitle, associationNumber);
    if (outcome.selected == 0)
        return ForwardResult::NotSelected;
    // Spooled only when every destination the rules chose got the dataset.
    return outcome.spooled == outcome.selected ? ForwardResult::Spooled : ForwardResult::NotSpooled;
}

bool DcmForward::TestDataset(DcmDataset** dataset, const std::string& callingAETitle, const std::string& calledAETitle,
                             AssociationNumber associationNumber)
{
    // No bytes are passed, so the spool object is built from the dataset alone, and Spool's
    // three-way result is reduced to whether at least one destination was spooled.
    return SpoolSelected(
               Select(dataset != nullptr ? *dataset : nullptr, {}, callingAETitle, calledAETitle, associationNumber),
               callingAETitle, associationNumber)
               .spooled > 0;
}

bool DcmForward::AssocFinished(AssociationNumber associationNumber)
{
    if (!initialised_) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Forward not initialized");
        return false;
    }
    return list_.AssocFinished(associationNumber);
}

void DcmForward::Stop()
{
    // exchange makes only the first call notify; later calls find the flag already set and do
    // nothing.
    if (!stopRequested_.exchange(true)) {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wake_.notify_all();
    }
}

} // namespace Dicom
