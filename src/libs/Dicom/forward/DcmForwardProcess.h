#pragma once
// DcmForwardProcess: the forwarding of one incoming association. It owns the association's spool
// folder, writes every selected dataset into it as a DICOM file named by its SOP Instance UID,
// keeps one forward task per destination AE title, drives the tasks once the association has
// ended, and deletes the folder when every file has reached every destination.
//
// Spool format: under the forward store folder (or, when that cannot be reached, the system's
// temporary folder) one folder per association, named from the local time of its creation and
// the association number ("%y%m%d%H%M%S_" + number, e.g. "191231235959_42"; a name already taken
// gets "_1", "_2", ... appended). The folder is created exclusively with mode 0700 and is never a
// symbolic link. It holds one DICOM file with meta information per SOP Instance UID (written in
// the syntax the dataset was received in, or Explicit VR Little Endian when the pixel data has no
// representation in that syntax) and the manifest "spool.manifest" (DcmForwardManifest) that
// lets a later run rebuild the process from disk. Files are written under a temporary name and
// renamed; the file, its folder entry and its manifest record are synced before AddObject
// returns, so a dataset that was acknowledged is on disk.
//
// Why three syncs per object, and not fewer: each makes durable something the other two do not.
// The file's fsync (before the rename, so the final name never shows a partial file) covers its
// contents; the folder's fsync covers its name (syncing a file does not make a new directory
// entry durable, neither by POSIX nor on every Linux file system); the manifest's fdatasync
// covers its record, which is what a later run reads to know where the file goes. A durable
// record does not bring back a file whose entry was lost, and a durable file without its record
// has no destination, so none can stand in for another, and no one call syncs two files. What
// spooling saves instead: the object is never copied to be written (a dataset nobody changed is
// written from the bytes it arrived in, others from the dataset itself), and the router spools
// while it routes (DcmForward::Select/Spool), so the sender waits for the longer of the two.
//
// Nothing undelivered is ever deleted: a folder goes only when every file reached every
// destination. A task that gave up, a cancel at shutdown and a process that could not be rebuilt
// keep the folder, with an ERROR naming it. A delivered folder is renamed to "<name>.delivered"
// before it is deleted, so a deletion cut short leaves nothing that looks like a process folder;
// the next start removes such a folder (IsDeliveredFolderName). A process folder without a
// manifest therefore holds only files whose first record was never written: none of them was
// acknowledged to its sender.
//
// States: 0 collecting, 1 ready, 2 running, 3 finished. The forward list creates the process in
// place in its map and calls every operation with the list's mutex held; lock order: list,
// process, task, manifest. Start and Process hold the process mutex only to read or set the
// state; the task map changes only under the list's mutex, which their caller holds.
//
// For the forward list:
//   - AddObject (association threads, state 0), SetReady when the association ended (0 -> 1);
//   - Start (1 -> 2) from the list's step when the cap allows, then Process on every step while
//     in state 2: it restarts due tasks, also tasks left in state 1, and finishes the process
//     (state 3) when no task is left;
//   - Finish at shutdown: cancels a process in state 0 or 1 (state 3, folder kept) and, in a
//     running process, marks every task that is not sending as done; call it until the state is
//     3, then erase the process;
//   - the restoring constructor rebuilds a process in state 1 from a folder left by an earlier
//     run (IsRestored); IsProcessFolderName recognises such folders.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include "common/AssociationNumber.h"
#include "Dicom/convert/DcmConvert.h"
#include "Dicom/forward/DcmForwardManifest.h"
#include "Dicom/forward/DcmForwardTask.h"
#include "Dicom/forward/DcmSpoolObject.h"

class DcmConfiguration;
class DcmStatus;

namespace Dicom {

class DcmForwardProcess {
public:
    enum State { StateCollecting = 0, StateReady = 1, StateRunning = 2, StateFinished = 3 };

    // A new process in state 0: its folder is made at once under `forward` `storefolder` (empty
    // when that failed; every dataset is then refused). Without a configuration no folder is made.
    DcmForwardProcess(AssociationNumber number, DcmConfiguration* configuration, DcmStatus* status);
    // Rebuilds a process from a folder that an earlier run left, in state 1, with one task per
    // destination holding only the files its manifest does not mark as delivered to it (SOP class,
    // syntax and Bits Stored read from the files). The folder is adopted as it is. When the
    // folder or its manifest cannot be used, IsRestored is false, the state is 3 and the folder
    // is kept (ERROR).
    DcmForwardProcess(AssociationNumber number, DcmConfiguration* configuration, DcmStatus* status,
                      const std::filesystem::path& spoolFolder);
    // Waits for every task's thread; never touches the folder.
    ~DcmForwardProcess();
    DcmForwardProcess(const DcmForwardProcess&) = delete;
    DcmForwardProcess& operator=(const DcmForwardProcess&) = delete;

    // Spools the object (see DcmSpoolObject) for the destination: writes the file (from the
    // received bytes when the object carries them; the dataset is then not touched), creates the
    // destination's task on its first object ("<number>-<k>", k counting the destinations in
    // order of appearance) and adds the file to it. False (ERROR) when anything is missing, the
    // process has left state 0 or the file or its manifest record could not be written.
    bool AddObject(const DcmSpoolObject& object, const std::string& callingAETitle, const std::string& destination);
    // Only forwards: AddObject for the dataset (read now; none when it is null) under the SOP
    // Class UID given.
    bool AddDataset(DcmDataset** dataset, const std::string& sopClassUid, const std::string& callingAETitle,
                    const std::string& destination);
    // State 1; new tasks become ready.
    void SetReady();
    // In state 1: state 2, and every ready task is started.
    void Start();
    // In state 2: restarts failed tasks whose wait has passed and tasks left ready, then Cleanup.
    void Process();
    // Shutdown step, see above.
    void Finish();
    int GetState() const;

    // Removes done tasks; without tasks left the process finishes (state 3) and its folder is
    // deleted unless it keeps undelivered files.
    void Cleanup();
    // Deletes the folder with everything in it (renamed to its delivered name first) when the
    // state is 3 and nothing undelivered is in it; false when that forbids the removal or it
    // failed.
    bool DeleteProcessFolder();

    // The folder for this process under `base` (see above); empty on failure.
    std::filesystem::path MakeProcessFolder(const std::string& base);
    // folder/<SOP Instance UID>; false (ERROR) without a folder or without a UID of 1 to 64
    // digits and dots.
    bool BuildFilename(DcmDataset* dataset, std::string& fileName) const;
    bool BuildFilename(const std::string& sopInstanceUid, std::string& fileName) const;
    // Writes the object as the spool file; `fileName` gets its path and `transferSyntax` the
    // syntax it was written in. An object with received bytes is written from them: meta
    // information, then the dataset byte for byte as it arrived.
    bool SaveFile(std::string& fileName, const DcmSpoolObject& object, std::string& transferSyntax);
    // Only forwards: SaveFile for the dataset (read now; none when it is null).
    bool SaveFile(std::string& fileName, DcmDataset* dataset, std::string& transferSyntax);

    const std::filesystem::path& GetFolder() const { return folder_; }
    // The number in the process's log lines ("FORWARD-<number>: ...") and task names.
    AssociationNumber GetNumber() const { return number_; }
    bool IsRestored() const { return restored_; }
    // The destinations whose task ended with files not delivered (given up, or marked done at
    // shutdown); their files stay in the kept folder.
    const std::set<std::string>& GetUndeliveredDestinations() const { return undeliveredDestinations_; }
    // The tasks by destination (for the list and for diagnostics).
    const std::map<std::string, DcmForwardTask>& GetTasks() const { return tasks_; }

    // A process folder's name: 12 digits, "_", the association number, optionally "_" and a
    // suffix number.
    static bool IsProcessFolderName(const std::string& name);
    // A delivered process folder being deleted: a process folder's name with kDeliveredSuffix.
    static constexpr const char* kDeliveredSuffix = ".delivered";
    static bool IsDeliveredFolderName(const std::string& name);
    // A SOP Instance UID that may name a spool file: 1 to 64 characters of digits and dots, not
    // "." or "..".
    static bool IsValidFileUid(const std::string& uid);

private:
    void LaunchTask(DcmForwardTask& task);
    void Restore(const std::filesystem::path& spoolFolder);
    DcmForwardTask& AddTask(const std::string& callingAETitle, const std::string& destination);
    void KeepFolder(const char* reason);
    std::string Prefix() const { return "FORWARD-" + std::to_string(number_) + ": "; }

    DcmConfiguration* configuration_ = nullptr; // not owned
    DcmStatus* status_ = nullptr;               // not owned; may be null
    int state_ = StateCollecting;
    AssociationNumber number_;
    std::filesystem::path folder_;
    bool threaded_ = true;
    bool restored_ = false;
    bool keepFolder_ = false;
    std::set<std::string> undeliveredDestinations_;
    mutable std::mutex mutex_;
    std::unique_ptr<DcmConvert> converter_;
    std::unique_ptr<DcmForwardManifest> manifest_;
    // Declared last: destroyed first, so that task threads end before what they use goes.
    std::map<std::string, DcmForwardTask> tasks_;
};

} // namespace Dicom
