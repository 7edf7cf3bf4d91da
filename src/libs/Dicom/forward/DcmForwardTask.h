#pragma once
// DcmForwardTask: the forwarding of one association's spooled files to one destination AE title.
//
// Its forward process creates it on the first dataset for the destination (state 0), hands it
// every spool file (AddFile), makes it ready when the association has ended (SetReady, state 1)
// and starts it (Launch), inline in the caller's thread or in a thread of its own. One attempt
// opens one association through a DcmForwardScu, sends every file not yet delivered, and closes
// the association. A file that cannot be loaded or that the destination does not take is that
// file's failure only: the attempt goes on with the next file. A failed association or exchange
// ends the attempt. An attempt that left files undelivered is retried after `waittime` seconds
// until `retries` attempts (the total, the first included) are used up; then the task gives up
// (state 4) and keeps its undelivered files: nothing here ever deletes a spool file.
//
// States: 0 new, 1 ready, 2 sending, 3 failed with a retry pending, 4 done (delivered, given up or
// cancelled at shutdown). Counters (status index 3): a transfer per delivered file, an error per
// failed file per attempt, and an error per undelivered file when the task gives up.
//
// Threads: the task's mutex guards the state, the attempt count, the next-try time and the
// delivered set. The file list and the SOP classes change only in state 0, before any attempt,
// so the sending thread reads them without the lock. The delivered callback runs in the sending
// thread with no lock of the task held. Lock order: process mutex, then task mutex; the status
// block's mutex is taken last.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "Dicom/forward/DcmForwardSopClasses.h"
#include "common/DcmRunnable.h"

class DcmConfiguration;
class DcmStatus;

namespace Dicom {

class DcmForwardTask : public DcmRunnable {
public:
    enum State { StateNew = 0, StateReady = 1, StateSending = 2, StateFailed = 3, StateDone = 4 };

    // Called in the sending thread once per file the destination took (path as given to AddFile),
    // with the SOP Instance UID it was sent under (its own, or the one its conversion gave it).
    using DeliveredCallback =
        std::function<void(const DcmForwardTask& task, const std::string& path, const std::string& sentInstanceUid)>;

    // State 0. With a configuration, `retries` and `waittime` of its forward section.
    DcmForwardTask(DcmConfiguration* configuration, DcmStatus* status, const std::string& callingAETitle,
                   const std::string& destination, const std::string& name);
    // Waits for the task's thread (an attempt in progress runs to its end first).
    ~DcmForwardTask() override;

    // Adds a spool file (kept once) and its {SOP class, syntax, Bits Stored} entry (kept once; an
    // empty SOP class adds no entry). Only while the task is new.
    void AddFile(const std::string& path, const std::string& sopClassUid, const std::string& transferSyntaxUid,
                 int bitsStored);
    // Sets the function told of every delivered file; set before the first attempt.
    void SetDeliveredCallback(DeliveredCallback callback) { deliveredCallback_ = std::move(callback); }

    // State 0 becomes 1; any other state stays.
    void SetReady();

    // Starts an attempt: state 2 (under the mutex, before anything runs), then the attempt inline
    // (threaded false) or in the task's own thread. A thread that cannot be started counts as a
    // failed attempt (SetFailed).
    void Launch(bool threaded);
    // One attempt in the calling thread: SetStarted, then send.
    void Send();
    // True once the wait after the last failure has passed (TRACE line). Meant for a task in
    // state 3.
    bool ReadyForRestart() const;

    // State 2, DEBUG "Start forward task (destination: ...)".
    void SetStarted();
    // One failed attempt: state 3 with the next try after the wait, or, when the attempts are
    // used up, state 4 (given up) with an error counted per undelivered file.
    void SetFailed();
    // State 4, INFO "Forward task finished (destination: ...)". After a successful attempt, and
    // at shutdown for a task that will not be sent any more (its files stay undelivered).
    void SetFinished();
    int GetState() const;

    const std::string& GetName() const { return name_; }
    const std::string& GetCallingAETitle() const { return callingAETitle_; }
    const std::string& GetDestination() const { return destination_; }
    const std::set<std::string>& GetFiles() const { return files_; }
    const DcmForwardSopClasses& GetSopClasses() const { return sopClasses_; }
    int GetAttempts() const;
    // The files delivered so far, and the number of files not (yet) delivered.
    std::set<std::string> GetDelivered() const;
    size_t UndeliveredCount() const;

protected:
    // The thread body: one attempt with the state already 2; every exception is caught.
    void Run() override;

private:
    void Attempt();
    void CountError(int times = 1);
    void CountTransfer();

    DcmConfiguration* configuration_; // not owned
    DcmStatus* status_;               // not owned; may be null
    int state_ = StateNew;
    std::string name_;
    std::string callingAETitle_;
    std::string destination_;
    int attempts_ = 0;
    int retries_ = 3;
    int waitTime_ = 180;
    std::atomic<std::int64_t> nextTry_; // monotonic milliseconds
    std::set<std::string> files_;
    std::set<std::string> delivered_;
    DcmForwardSopClasses sopClasses_;
    DeliveredCallback deliveredCallback_;
    mutable std::mutex mutex_;
};

} // namespace Dicom
