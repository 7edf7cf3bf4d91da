/*
 * Spools the datasets of one association into a private folder and turns them into one forward
 * task per destination, then drives those tasks and removes the folder once they are done. The
 * first constructor makes the folder with an exclusive, time-stamped mkdir and opens a manifest in
 * it. The second constructor adopts an existing folder through Restore, rebuilding the tasks from
 * the manifest's records minus the ones marked as delivered. AddObject writes each file through
 * SaveFile, records it in the manifest and adds it to the destination's task, which AddTask
 * creates on first use. After SetReady, Start launches the tasks and Process relaunches due ones
 * and calls Cleanup; once no task is left, Cleanup sets the state to finished and calls
 * DeleteProcessFolder.
 */
#include "Dicom/forward/DcmForwardProcess.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmSpoolFile.h"
#include "Dicom/core/DcmEncodedDataset.h"
#include "common/DcmStatus.h"
#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"

namespace fs = std::filesystem;

namespace Dicom {

namespace {

// Highest "_<n>" suffix MakeProcessFolder tries after the bare name, so at most 1001 names
// (suffixes 0 to 1000) are attempted before it gives up.
constexpr int kMaxFolderSuffix = 1000;
// Enough of a spool file to read its SOP class, syntax and Bits Stored: long values (the pixel
// data) are left on disk.
constexpr Uint32 kMetaReadLength = 4096;

// Returns the local time as "%y%m%d%H%M%S_", which is 12 digits and an underscore, the prefix
// IsProcessFolderName checks for; when localtime_r fails, the buffer stays empty and an empty
// string is returned.
std::string LocalTimeName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%y%m%d%H%M%S_", &local);
    return text;
}

// True only when [from, to) is non-empty and every character in it is an ASCII digit; the
// empty-range case makes IsProcessFolderName reject a name such as "191231235959_42_" with nothing
// after the last underscore.
bool AllDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The object under another SOP Class UID.
DcmSpoolObject WithSopClass(DcmSpoolObject object, const std::string& sopClassUid)
{
    // Takes the object by value and returns it with the new UID; AddDataset passes a temporary
    // from DcmSpoolObject::From, so only that temporary carries the override.
    object.sopClassUid = sopClassUid;
    return object;
}

// Whether the path is a real folder (a symbolic link does not count).
bool IsRealFolder(const fs::path& path)
{
    // lstat does not follow links, so a link to a folder reports a link type and fails S_ISDIR; a
    // failing lstat also gives false.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

DcmForwardProcess::DcmForwardProcess(AssociationNumber number, DcmConfiguration* configuration, DcmStatus* status)
    : configuration_(configuration), status_(status), number_(number)
{
    // Without a configuration, folder_ stays empty and threaded_ keeps its default of true.
    if (configuration != nullptr) {
        folder_ = MakeProcessFolder(configuration->storefolder);
        threaded_ = configuration->asynchron;
    }
    converter_ = std::make_unique<DcmConvert>("FORWARD-" + std::to_string(number));
    // The manifest lives inside the folder, so it exists only when MakeProcessFolder succeeded;
    // while it is null, AddObject fails on its first record for each destination.
    if (!folder_.empty())
        manifest_ = std::make_unique<DcmForwardManifest>(folder_);
}

DcmForwardProcess::DcmForwardProcess(AssociationNumber number, DcmConfiguration* configuration, DcmStatus* status,
                                     const fs::path& spoolFolder)
    : configuration_(configuration), status_(status), number_(number)
{
    if (configuration != nullptr)
        threaded_ = configuration->asynchron;
    converter_ = std::make_unique<DcmConvert>("FORWARD-" + std::to_string(number));
    // MakeProcessFolder is never called here: a restored process works in the folder it was given,
    // and Restore sets folder_, the state and the manifest.
    Restore(spoolFolder);
}

DcmForwardProcess::~DcmForwardProcess()
{
    // Every task thread ends before the manifest and the converter it may use go.
    tasks_.clear();
}

int DcmForwardProcess::GetState() const
{
    // Locked because SetReady, Start, Cleanup and Finish write state_ under the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool DcmForwardProcess::IsProcessFolderName(const std::string& name)
{
    // Example: "191231235959_42" is 15 characters, with digits at 0-11 and '_' at 12; there is no
    // further '_', so "42" is checked and the result is true. For "191231235959_42_3", both "42"
    // and "3" must be digits. A '-' at position 13 is skipped, and the length of at least 14
    // guarantees one character after the first underscore.
    if (name.size() < 14 || !AllDigits(name, 0, 12) || name[12] != '_')
        return false;
    size_t start = 13;
    if (name[start] == '-')
        ++start;
    const size_t suffix = name.find('_', start);
    if (suffix == std::string::npos)
        return AllDigits(name, start, name.size());
    return AllDigits(name, start, suffix) && AllDigits(name, suffix + 1, name.size());
}

bool DcmForwardProcess::IsDeliveredFolderName(const std::string& name)
{
    // Strict greater-than rejects the bare suffix; for example, "191231235959_42.delivered" is cut
    // to "191231235959_42" and checked as a process folder name.
    const std::string suffix = kDeliveredSuffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           IsProcessFolderName(name.substr(0, name.size() - suffix.size()));
}

bool DcmForwardProcess::IsValidFileUid(const std::string& uid)
{
    // Allowing only ASCII digits and dots keeps any path separator out; "." and ".." are refused
    // because they would name the folder itself or its parent, while "1..2" still passes.
    if (uid.empty() || uid.size() > 64 || uid == "." || uid == "..")
        return false;
    for (const char c : uid)
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    return true;
}

fs::path DcmForwardProcess::MakeProcessFolder(const std::string& base)
{
    OFLogger& logger = RouterLogger();
    OFLOG_DEBUG(logger, Prefix() << "Create process folder in '" << base << "'");

    // Falls back to the temporary folder when base is empty, cannot be queried or does not exist.
    // A base that exists but is not a folder is kept, and the mkdir below then fails and gives an
    // empty result.
    fs::path root = base;
    std::error_code error;
    const fs::file_status rootStatus = fs::status(root, error);
    if (base.empty() || error || !fs::exists(rootStatus)) {
        OFLOG_WARN(logger, Prefix() << "Could not access '" << base << "' (use temp folder)");
        root = fs::temp_directory_path(error);
        if (error) {
            OFLOG_ERROR(logger,
                        Prefix() << "Exception while creating temp folder for forward (" << error.message() << ")");
            return {};
        }
        OFLOG_WARN(logger, Prefix() << "Create process folder in '" << root.string() << "'");
    }

    // For example, "191231235959_42"; the loop tries that first, then "191231235959_42_1",
    // "191231235959_42_2" and so on.
    const std::string name = LocalTimeName() + std::to_string(number_);
    for (int suffix = 0; suffix <= kMaxFolderSuffix; ++suffix) {
        const fs::path candidate = root / (suffix == 0 ? name : name + "_" + std::to_string(suffix));
        // Exclusive: an existing entry, a symbolic link included, is never used.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            // Checked again with lstat after a successful mkdir: anything but a real folder at
            // that name returns empty instead of being used.
            if (!IsRealFolder(candidate)) {
                OFLOG_ERROR(logger, Prefix() << "Exception while creating temp folder for forward ('"
                                             << candidate.string() << "' is not a folder)");
                return {};
            }
            OFLOG_DEBUG(logger, Prefix() << "Project folder '" << candidate.string() << "' created");
            return candidate;
        }
        // errno is saved at once, because the logging calls below may change it before strerror
        // reads it.
        const int code = errno;
        // Only a taken name moves on to the next suffix; any other mkdir failure stops the search
        // and returns empty.
        if (code == EEXIST) {
            OFLOG_WARN(logger, Prefix() << "Cannot create project folder '" << candidate.string() << "'");
            continue;
        }
        OFLOG_ERROR(logger, Prefix() << "Exception while creating temp folder for forward (cannot create '"
                                     << candidate.string() << "': " << std::strerror(code) << ")");
        return {};
    }
    OFLOG_ERROR(logger, Prefix() << "Exception while creating temp folder for forward (every name for '"
                                 << (root / name).string() << "' is taken)");
    return {};
}

bool DcmForwardProcess::BuildFilename(DcmDataset* dataset, std::string& fileName) const
{
    if (dataset == nullptr) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "Failed to build filename (invalid dataset)");
        return false;
    }
    OFString uid;
    // A missing or unreadable UID becomes empty, which IsValidFileUid rejects, so this overload
    // and the string overload fail with the same ERROR.
    if (dataset->findAndGetOFString(DCM_SOPInstanceUID, uid).bad())
        uid.clear();
    return BuildFilename(std::string(uid.c_str(), uid.length()), fileName);
}

bool DcmForwardProcess::BuildFilename(const std::string& sopInstanceUid, std::string& fileName) const
{
    OFLogger& logger = RouterLogger();
    if (folder_.empty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to build filename (invalid process folder)");
        return false;
    }
    if (!IsValidFileUid(sopInstanceUid)) {
        // The UID names a file: anything but digits and dots could lead out of the folder.
        OFLOG_ERROR(logger, Prefix() << "No valid SOP Instance UID in dataset");
        return false;
    }
    try {
        const fs::path path = folder_ / sopInstanceUid;
        OFLOG_DEBUG(logger, Prefix() << "Filename is '" << path.string() << "'");
        fileName = path.string();
        return true;
    } catch (const std::exception& error) {
        OFLOG_ERROR(logger, Prefix() << "Exception while generating file name (" << error.what() << ")");
        return false;
    }
}

bool DcmForwardProcess::SaveFile(std::string& fileName, const DcmSpoolObject& object, std::string& transferSyntax)
{
    OFLogger& logger = RouterLogger();
    if (object.IsEmpty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to store dataset within process folder (invalid dataset)");
        return false;
    }
    if (!BuildFilename(object.sopInstanceUid, fileName)) {
        OFLOG_ERROR(logger, Prefix() << "Failed to store dataset within process folder (invalid filename)");
        return false;
    }

    // EXS_Unknown marks an object built in memory rather than received; that case is written as
    // Explicit VR Little Endian below.
    E_TransferSyntax xfer = object.transferSyntax;
    std::unique_ptr<DcmDataset> asReceived;
    DcmDataset* dataset = object.Dataset();
    bool convert = false;
    // The encoded dataset is owned by asReceived, which is declared before file and therefore
    // outlives it; convert stays false, so this dataset is also handed back.
    if (const auto* bytes = std::get_if<DcmSpoolObject::Bytes>(&object.content)) {
        // Received and unchanged: meta information, then the bytes as they came.
        asReceived = std::make_unique<DcmEncodedDataset>(bytes->data(), bytes->size(), xfer, object.sopClassUid.c_str(),
                                                         object.sopInstanceUid.c_str());
        dataset = asReceived.get();
    } else {
        // The dataset is written as it is, in the syntax it came in: the file borrows it (no
        // copy of a large object just to write it) and hands it back after the write. Only a
        // dataset that is no longer in that syntax is copied, and the copy converted.
        convert = xfer != EXS_Unknown && !dataset->hasRepresentation(xfer, nullptr);
    }
    // With convert false the file takes the dataset pointer itself. With convert true it holds its
    // own copy, which it deletes itself, so nothing is handed back.
    DcmFileFormat file(dataset, OFBool(convert));
    // Declared after file, so its destructor runs first on every return path and detaches a
    // borrowed dataset before DcmFileFormat's destructor could delete what the object or
    // asReceived owns.
    struct HandBack {
        DcmFileFormat& file;
        bool borrowed;
        ~HandBack()
        {
            if (borrowed)
                file.getAndRemoveDataset();
        }
    } handBack{file, !convert};
    if (xfer == EXS_Unknown) {
        xfer = EXS_LittleEndianExplicit; // built in memory, never encoded: uncompressed
    } else if (convert) {
        // Only the file's copy is converted; the caller's dataset keeps its representation.
        const DcmXfer target(EXS_LittleEndianExplicit);
        const OFCondition cond =
            converter_->convert(file.getDataset(), target, configuration_ ? &configuration_->codecparams : nullptr);
        // A failed conversion only warns: the file is still written and labelled Explicit VR
        // Little Endian.
        if (cond.bad())
            OFLOG_WARN(logger, Prefix() << "Could not convert dataset to '" << target.getXferName()
                                        << "' - try to save anyway (" << cond.text() << ")");
        xfer = EXS_LittleEndianExplicit;
    }

    const fs::path path(fileName);
    const OFCondition cond = SaveDicomFileAtomically(file, path.parent_path(), path.filename().string(), xfer);
    if (cond.bad()) {
        OFLOG_ERROR(logger, Prefix() << "Could not save file '" << fileName << "' (" << cond.text() << ")");
        return false;
    }
    // Set only after a successful write, to the UID of the syntax actually used; AddObject passes
    // it on to the task together with the file.
    transferSyntax = DcmXfer(xfer).getXferID();
    OFLOG_DEBUG(logger, Prefix() << "File saved to '" << fileName << "'"
                                 << (object.FromBytes() ? " (dataset as received)" : ""));
    return true;
}

DcmForwardTask& DcmForwardProcess::AddTask(const std::string& callingAETitle, const std::string& destination)
{
    // Task names count destinations from 1 by map size before insertion; for example, association
    // 42 and a third destination give "42-3".
    const std::string name = FormatText("%u-%i", number_, static_cast<int>(tasks_.size() + 1));
    // Built in place under the destination key; emplace does not replace an existing entry, so
    // callers look the destination up first.
    auto placed = tasks_.emplace(std::piecewise_construct, std::forward_as_tuple(destination),
                                 std::forward_as_tuple(configuration_, status_, callingAETitle, destination, name));
    DcmForwardTask& task = placed.first->second;
    // The callback records each delivery in the manifest by file name, which is the SOP Instance
    // UID. A failed record only warns, so that file stays unmarked and a later Restore would queue
    // it again. Capturing this relies on tasks_ being destroyed before the manifest.
    task.SetDeliveredCallback([this](const DcmForwardTask& sent, const std::string& path, const std::string& sentAs) {
        if (!manifest_)
            return;
        std::string error;
        const std::string uid = fs::path(path).filename().string();
        if (!manifest_->AddDelivered(uid, sent.GetDestination(), error, sentAs))
            OFLOG_WARN(RouterLogger(), Prefix() << "Could not record delivery of '" << uid << "' to '"
                                                << sent.GetDestination() << "' (" << error << ")");
    });
    OFLOG_DEBUG(RouterLogger(), Prefix() << "Create new forward task '" << name << "' for AE '" << destination << "'");
    return task;
}

bool DcmForwardProcess::AddObject(const DcmSpoolObject& object, const std::string& callingAETitle,
                                  const std::string& destination)
{
    OFLogger& logger = RouterLogger();
    // The argument checks run before the lock; everything after them runs under the process mutex,
    // so the state cannot leave collecting while a file and its record are being written.
    if (object.IsEmpty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to add dataset (invalid dataset)");
        return false;
    }
    const std::string& sopClassUid = object.sopClassUid;
    if (sopClassUid.empty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to add dataset (sop class empty)");
        return false;
    }
    if (callingAETitle.empty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to add dataset (calling aet empty)");
        return false;
    }
    if (destination.empty()) {
        OFLOG_ERROR(logger, Prefix() << "Failed to add dataset (invalid destination)");
        return false;
    }

    // State 0 is required, so an object arriving after SetReady is refused before anything is
    // written.
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != StateCollecting) {
        OFLOG_ERROR(logger, Prefix() << "Failed to add dataset (process already started)");
        return false;
    }

    std::string fileName;
    std::string transferSyntax;
    if (!SaveFile(fileName, object, transferSyntax))
        return false;

    // The record that lets a later run send the file: on disk before the sender is answered. A
    // file stored again for the same destination (the same instance once more) has its record.
    auto found = tasks_.find(destination);
    const bool recorded = found != tasks_.end() && found->second.GetFiles().count(fileName) != 0;
    std::string error;
    const std::string uid = fs::path(fileName).filename().string();
    // Short-circuit order: Open must succeed before AddFile writes the record; a missing manifest,
    // a failed Open or a failed record each return false with no task change.
    if (!recorded &&
        (!manifest_ || !manifest_->Open(callingAETitle, true, error) || !manifest_->AddFile(uid, destination, error))) {
        OFLOG_ERROR(logger, Prefix() << "Could not write spool manifest '"
                                     << (manifest_ ? manifest_->GetPath().string() : std::string()) << "' (" << error
                                     << ")");
        return false;
    }

    // The task is created only after the record is on disk, so a destination appears in tasks_
    // only once it has a manifest entry.
    DcmForwardTask& task = found != tasks_.end() ? found->second : AddTask(callingAETitle, destination);
    task.AddFile(fileName, sopClassUid, transferSyntax, object.bitsStored);
    return true;
}

bool DcmForwardProcess::AddDataset(DcmDataset** dataset, const std::string& sopClassUid,
                                   const std::string& callingAETitle, const std::string& destination)
{
    // A null dataset pointer passes a null dataset to From; AddObject then applies its own checks.
    return AddObject(WithSopClass(DcmSpoolObject::From(dataset != nullptr ? *dataset : nullptr), sopClassUid),
                     callingAETitle, destination);
}

bool DcmForwardProcess::SaveFile(std::string& fileName, DcmDataset* dataset, std::string& transferSyntax)
{
    return SaveFile(fileName, DcmSpoolObject::From(dataset), transferSyntax);
}

void DcmForwardProcess::SetReady()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Set whatever the current state is, and every existing task is told to be ready under the
    // same lock.
    state_ = StateReady;
    for (auto& entry : tasks_)
        entry.second.SetReady();
}

void DcmForwardProcess::LaunchTask(DcmForwardTask& task)
{
    // threaded_ is the configuration's asynchron flag, or true when there was no configuration.
    task.Launch(threaded_);
}

void DcmForwardProcess::Start()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a ready process starts; the state becomes running before any launch, so a second
        // Start call returns here.
        if (state_ != StateReady)
            return;
        state_ = StateRunning;
        OFLOG_DEBUG(RouterLogger(), Prefix() << "Start forward process");
    }
    try {
        // Launched outside the process mutex. If a launch throws, the state stays running and
        // Process starts the remaining ready tasks on later steps.
        for (auto& entry : tasks_)
            if (entry.second.GetState() == DcmForwardTask::StateReady)
                LaunchTask(entry.second);
    } catch (const std::exception& error) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "Exception while processing forward process (" << error.what() << ")");
    }
}

void DcmForwardProcess::Process()
{
    if (GetState() != StateRunning)
        return;
    try {
        for (auto& entry : tasks_) {
            DcmForwardTask& task = entry.second;
            const int taskState = task.GetState();
            // A ready task here is one whose start was missed: start it now.
            if ((taskState == DcmForwardTask::StateFailed && task.ReadyForRestart()) ||
                taskState == DcmForwardTask::StateReady)
                LaunchTask(task);
        }
        // Runs on every step, so the process finishes and its folder goes in the same step that
        // removes the last done task.
        Cleanup();
    } catch (const std::exception& error) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "Exception while processing forward process (" << error.what() << ")");
    }
}

void DcmForwardProcess::KeepFolder(const char* reason)
{
    // Called with the mutex held.
    if (keepFolder_)
        return;
    keepFolder_ = true;
    OFLOG_ERROR(RouterLogger(), Prefix() << "Spool folder '" << folder_.string() << "' kept (" << reason << ")");
}

void DcmForwardProcess::Cleanup()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            DcmForwardTask& task = it->second;
            if (task.GetState() != DcmForwardTask::StateDone) {
                ++it;
                continue;
            }
            // A done task with undelivered files still leaves the map, but it pins the folder and
            // records its destination for GetUndeliveredDestinations.
            if (task.UndeliveredCount() > 0) {
                KeepFolder("files not delivered");
                undeliveredDestinations_.insert(task.GetDestination());
            }
            OFLOG_DEBUG(RouterLogger(), Prefix() << "Remove forward task " << task.GetName());
            it = tasks_.erase(it); // waits for the task's thread
        }
        // Any task that is not done keeps the process in its current state; the caller steps again
        // later.
        if (!tasks_.empty())
            return;
        OFLOG_INFO(RouterLogger(), Prefix() << "Forward process finished (all tasks finished)");
        state_ = StateFinished;
    }
    // Called after the lock is released, because DeleteProcessFolder locks the same non-recursive
    // mutex.
    DeleteProcessFolder();
}

bool DcmForwardProcess::DeleteProcessFolder()
{
    OFLogger& logger = RouterLogger();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Refuses before state 3, and refuses without a message once a reason to keep the folder
        // was recorded.
        if (state_ < StateFinished) {
            OFLOG_WARN(logger, Prefix() << "Can't delete process folder (has running forwards)");
            return false;
        }
        if (keepFolder_)
            return false;
    }
    if (folder_.empty()) {
        OFLOG_WARN(logger, Prefix() << "Can't delete process folder (invalid folder)");
        return false;
    }
    // Destroys the manifest object before the folder is renamed and removed.
    manifest_.reset();

    // The spool files are counted; the manifest and temporary files are not.
    size_t count = 0;
    std::error_code error;
    // The count serves only the log line. An iteration error ends it early, and entries that are
    // not regular files (links included) or whose names start with '.' are not counted.
    for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->symlink_status().type() == fs::file_type::regular && name != DcmForwardManifest::kFileName &&
            name.rfind('.', 0) != 0)
            ++count;
    }
    error.clear();
    // The folder first takes its "delivered" name (one atomic step), then goes: a deletion cut
    // short (a kill, a crash) leaves a folder that says it was delivered, which the next start
    // removes, never a process folder without its manifest. Should the rename fail, the folder
    // is deleted under its own name.
    fs::path doomed = folder_;
    doomed += kDeliveredSuffix;
    // For example, "<root>/191231235959_42" becomes "<root>/191231235959_42.delivered", the name
    // IsDeliveredFolderName matches at the next start.
    fs::rename(folder_, doomed, error);
    if (error) {
        doomed = folder_;
        error.clear();
    }
    // When the rename failed, doomed is the original folder, so the folder is still removed under
    // its own name.
    fs::remove_all(doomed, error);
    if (error) {
        OFLOG_ERROR(logger,
                    Prefix() << "Failed to delete process folder '" << doomed.string() << "': " << error.message());
        return false;
    }
    OFLOG_DEBUG(logger,
                Prefix() << "Process folder '" << folder_.string() << "' deleted (files deleted: " << count << ")");
    return true;
}

void DcmForwardProcess::Finish()
{
    OFLogger& logger = RouterLogger();
    const int current = GetState();
    // A process that never ran is finished at once. With tasks left, the folder is kept; with
    // none, the Cleanup below deletes the empty folder.
    if (current == StateCollecting || current == StateReady) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = StateFinished;
        OFLOG_WARN(logger, "FORWARD: Cancel " << tasks_.size() << " forward tasks(s) of " << number_
                                              << " due to shutdown request");
        if (!tasks_.empty())
            KeepFolder("cancelled at shutdown");
    } else if (current == StateRunning) {
        // Sending tasks are left alone and only counted; every other unfinished task is marked
        // finished so that a later Cleanup can remove it once it reports done.
        int sending = 0;
        for (auto& entry : tasks_) {
            DcmForwardTask& task = entry.second;
            const int taskState = task.GetState();
            if (taskState == DcmForwardTask::StateSending)
                ++sending;
            else if (taskState != DcmForwardTask::StateDone)
                task.SetFinished();
        }
        if (sending > 0)
            OFLOG_WARN(logger, "FORWARD: Wait for shutdown - " << sending << " forward task(s) of forward " << number_
                                                               << " are running");
    }
    // Also runs for the cancelled case: with no tasks, it sets state 3 again and calls
    // DeleteProcessFolder, which honours keepFolder_.
    Cleanup();
}

void DcmForwardProcess::Restore(const fs::path& spoolFolder)
{
    OFLogger& logger = RouterLogger();
    folder_ = spoolFolder;
    state_ = StateFinished;
    // Every early return below leaves state 3 with the folder kept; only a complete rebuild clears
    // keepFolder_.
    keepFolder_ = true; // until the folder proves usable

    std::string error;
    DcmForwardManifest::Contents contents;
    if (!IsRealFolder(spoolFolder)) {
        error = "not a folder";
    } else if (DcmForwardManifest::Read(spoolFolder, contents, error)) {
        if (contents.callingAETitle.empty())
            error = "no calling AE title";
    }
    if (error.empty()) {
        manifest_ = std::make_unique<DcmForwardManifest>(spoolFolder);
        manifest_->Open(contents.callingAETitle, false, error);
    }
    if (!error.empty()) {
        manifest_.reset();
        OFLOG_ERROR(logger, Prefix() << "Cannot rebuild forward process from '" << spoolFolder.string() << "' ("
                                     << error << "); the folder is kept");
        return;
    }

    size_t pending = 0;
    // Files are queued in the manifest's order. Entries that could not name a file inside the
    // folder are skipped and never read.
    for (const std::string& uid : contents.order) {
        if (!IsValidFileUid(uid)) {
            OFLOG_WARN(logger, Prefix() << "Ignoring invalid spool entry '" << uid << "'");
            continue;
        }
        const fs::path path = spoolFolder / uid;
        std::string sopClass;
        std::string syntax;
        int bits = 0;
        DcmFileFormat file;
        // The read length limit leaves long values such as pixel data on disk. A failed read only
        // warns, and the file is still queued with an empty SOP class and syntax and Bits Stored
        // 0.
        const OFCondition cond = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kMetaReadLength);
        if (cond.good()) {
            OFString text;
            if (file.getDataset()->findAndGetOFString(DCM_SOPClassUID, text).good())
                sopClass = text.c_str();
            syntax = DcmXfer(file.getDataset()->getOriginalXfer()).getXferID();
            bits = getBitsStored(file.getDataset());
        } else {
            OFLOG_WARN(logger, Prefix() << "Cannot read spool file '" << path.string() << "' (" << cond.text() << ")");
        }
        // operator[] yields an empty list for a UID without destinations, so such a file queues
        // nothing.
        for (const std::string& destination : contents.destinations[uid]) {
            const auto marks = contents.delivered.find(destination);
            // A file already marked as delivered to this destination is not queued again; other
            // destinations of the same file still are.
            if (marks != contents.delivered.end() && marks->second.count(uid) != 0)
                continue;
            auto found = tasks_.find(destination);
            DcmForwardTask& task =
                found != tasks_.end() ? found->second : AddTask(contents.callingAETitle, destination);
            task.AddFile(path.string(), sopClass, syntax, bits);
            ++pending;
        }
    }

    restored_ = true;
    keepFolder_ = false;
    // Restored processes enter at state 1, so the list starts them through Start as it does for a
    // live association.
    state_ = StateReady;
    for (auto& entry : tasks_)
        entry.second.SetReady();
    OFLOG_INFO(logger, Prefix() << "Forward process rebuilt from '" << spoolFolder.string() << "' (" << tasks_.size()
                                << " task(s), " << pending << " transfer(s) pending)");
}

} // namespace Dicom
