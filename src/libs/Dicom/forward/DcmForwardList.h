#pragma once
// DcmForwardList: the forward processes of the router, one per incoming association that has
// spooled at least one dataset, keyed by the association number (ascending).
//
// The association threads add objects (AddObject) and report the end of their association
// (AssocFinished); the forward module's thread steps the list every 500 ms (Process): it starts
// ready processes while the number of running ones stays under the `maxprocesses` cap, lets the
// running ones restart due tasks and removes finished ones. At shutdown Finish cancels what has
// not started and waits for what is sending. Spool folders that an earlier run left behind are
// taken up again by Recover, under keys below 1, which no association of this run can have (the
// key is wider than an association number so that both fit). A process that gave up on a
// destination keeps its folder; the folder is taken up again the same way `waittime` seconds
// later, and again after every further give-up, until all is delivered.
// A process for a folder taken up again is numbered (in its log lines, "FORWARD-<n>: ...") from
// the number source: the router's association counter, so that no association of the run
// shares its number.
//
// One mutex guards the map and every call into a process. Lock order: this list, a process, a
// task. With inline tasks (`asynchron` false) a send happens inside Process, under the mutex.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "Dicom/forward/DcmForwardProcess.h"

class DcmConfiguration;
class DcmDataset;
class DcmStatus;

namespace Dicom {

class DcmForwardList : public std::map<std::int64_t, DcmForwardProcess> {
public:
    DcmForwardList();
    virtual ~DcmForwardList();
    DcmForwardList(const DcmForwardList&) = delete;
    DcmForwardList& operator=(const DcmForwardList&) = delete;

    // Keeps the configuration and the status block (neither owned; the status may be null) and
    // copies the cap from `maxprocesses` (0 or less: no cap). False only for a null
    // configuration, which changes nothing.
    bool Init(DcmConfiguration* configuration, DcmStatus* status);

    // Where the numbers of processes for folders taken up again come from (each call gives a
    // number not given before, from any thread). Without a source the list counts on from the
    // highest association number it has seen. Set before Recover.
    void SetNumberSource(std::function<AssociationNumber()> source);

    // Spools the object (see DcmSpoolObject) for one destination into the association's process,
    // which is created with its folder on the association's first object. True when the file is
    // on disk and listed for the destination; every refusal is logged at ERROR. Refused once
    // Finish has begun. Association threads; the file is written under the list's mutex.
    bool AddObject(const DcmSpoolObject& object, const std::string& callingAETitle,
                   const std::string& destinationAETitle, AssociationNumber associationNumber);
    // Only forwards: AddObject for the dataset (read now; none when it is null).
    bool AddDataset(DcmDataset** dataset, const std::string& callingAETitle, const std::string& destinationAETitle,
                    AssociationNumber associationNumber);

    // The association has ended: its process becomes ready to start. False, with a WARN, when
    // the association has no process.
    bool AssocFinished(AssociationNumber associationNumber);

    // One step of the forward module's thread: starts ready processes under the cap (in
    // ascending key order), steps running ones, removes finished ones. An exception of one
    // process is logged and the step goes on with the next.
    void Process();

    // Shutdown: from now on AddObject refuses; then, every 200 ms, every process is asked to
    // finish and finished processes are removed, until none is left. Processes that never
    // started are cancelled (their folders stay for the next start); sending tasks are waited
    // for. Module thread, once, after the stop request.
    void Finish();

    // The kept folders waiting to be taken up again (for diagnostics and tests).
    size_t CountWaitingFolders() const;

    // Looks through each folder for process folders (DcmForwardProcess::IsProcessFolderName)
    // that a previous run left. A folder with a spool manifest is rebuilt into a ready
    // process under a key below 1, the oldest folder lowest (so it counts against the cap and
    // starts before the processes of this run), numbered from the number source in the same
    // order; a folder without one is logged at WARN with its file count and left alone. A
    // delivered folder whose deletion was cut short (DcmForwardProcess::IsDeliveredFolderName) is
    // deleted, with an INFO line; nothing else is deleted here. Only real folders owned by this
    // user are taken up or deleted.
    // Returns the number of processes queued. Router thread, before the module thread starts.
    int Recover(const std::vector<std::filesystem::path>& baseFolders);

protected:
    // Erases every finished process (state 3), in ascending order. Mutex held by the caller.
    void Cleanup();

private:
    int CountRunning() const;
    // The number of a process for a folder taken up again. Mutex held by the caller.
    AssociationNumber NextTakenUpNumber();
    // Takes up the kept folders whose wait has passed. Mutex held by the caller.
    void TakeUpWaitingFolders();

    // A folder kept with undelivered files, and when it is taken up again.
    struct WaitingFolder {
        std::filesystem::path folder;
        std::set<std::string> destinations;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<WaitingFolder> waiting_; // guarded by the mutex

    DcmConfiguration* configuration_ = nullptr;
    DcmStatus* status_ = nullptr;
    mutable std::mutex mutex_;
    int maxProcesses_ = 10;
    bool closing_ = false;                            // set by Finish; guarded by the mutex
    std::int64_t lowestKey_ = 0;                      // lowest key given to a recovered process so far
    std::function<AssociationNumber()> numberSource_; // guarded by the mutex
    AssociationNumber highestNumber_ = 0;             // highest association or process number seen (without a source)
};

} // namespace Dicom
