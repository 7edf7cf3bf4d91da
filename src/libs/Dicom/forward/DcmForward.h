#pragma once
// DcmForward: the forward module, forwarding's one entry point inside the router.
//
// The router's SCP creates one instance when forwarding is enabled and calls in at four points:
//   Init           once at start-up, before the module's thread starts (Start() only after true);
//   Select, Spool  for every received C-STORE dataset, from the association threads, before the
//                  response: the forward rules pick destinations (Select) and the object is
//                  spooled to disk for each of them (Spool); this is the one way into forwarding;
//   AssocFinished  when an association that carried a C-STORE has ended (however it ended);
//   Stop           at shutdown; then Join() and delete, after the association threads are gone.
// The module's own thread steps the forward list every 500 ms; after Stop it winds the list
// down (unstarted processes are cancelled and kept on disk, sending tasks are waited for).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Dicom/forward/DcmForwardList.h"
#include "Dicom/forward/DcmSpoolObject.h"
#include "common/DcmRunnable.h"

class DcmConfiguration;
class DcmDataset;
class DcmStatus;

namespace Dicom {

// What became of one received dataset.
enum class ForwardResult {
    NotSelected, // no forward rule selected it (or there was no dataset to test)
    Spooled,     // on disk for every destination the rules selected
    NotSpooled,  // a rule selected it, but it is not on disk for every destination: the sender
                 // must be told (failure status), else the dataset may be lost for them
};

class DcmForward : public DcmRunnable {
public:
    DcmForward();
    // Stops and joins the module's thread before the list goes.
    ~DcmForward() override;

    // Checks the settings, writes corrections back into the configuration (maxpdu 16384,
    // retries 1, waittime 180), prepares the list and takes up the spool folders an earlier run
    // left (under the store folder and the system's temporary folder). False, with an ERROR,
    // when the configuration is null, the store folder is missing or not writable, or there are
    // no forward rules. Router thread, once.
    bool Init(DcmConfiguration* configuration, DcmStatus* status);

    // Where spool folders taken up again get their process numbers (DcmForwardList): the
    // router gives its association counter. Router thread, before Init.
    void SetNumberSource(std::function<AssociationNumber()> source) { list_.SetNumberSource(std::move(source)); }

    // Tests the dataset against the forward rules and spools it for every destination selected,
    // in two steps. Select tests the rules and reads what spooling needs from the dataset, on the
    // association's thread; asReceived: empty, or the bytes the dataset was read from, unchanged
    // since (borrowed; see DcmSpoolObject::From). Spool then writes the spool files and gives the
    // three-way result the SCP answers by. When the selection's object holds the bytes
    // (DcmSpoolObject::FromBytes), Spool does not touch the dataset, so it may run on another
    // thread while the association's thread routes the dataset; the bytes must stay unchanged
    // until it returns. Otherwise Spool writes the dataset and belongs on the association's
    // thread. Association threads, several at once.
    struct Selection {
        size_t selected = 0;                // destinations the rules chose
        std::set<std::string> destinations; // those to spool for (none when spooling is impossible)
        DcmSpoolObject object;
    };
    Selection Select(DcmDataset* dataset, DcmSpoolObject::Bytes asReceived, const std::string& callingAETitle,
                     const std::string& calledAETitle, AssociationNumber associationNumber);
    ForwardResult Spool(const Selection& selection, const std::string& callingAETitle,
                        AssociationNumber associationNumber);
    // Only forwards: Select (without bytes), then Spool; true when the dataset was spooled for at
    // least one destination.
    bool TestDataset(DcmDataset** dataset, const std::string& callingAETitle, const std::string& calledAETitle,
                     AssociationNumber associationNumber);

    // The association has ended: its forward process becomes ready. False when it has none.
    bool AssocFinished(AssociationNumber associationNumber);

    // Asks the thread to wind down and end; returns at once. Repeated calls change nothing.
    void Stop();

protected:
    // The thread body: steps the list every 500 ms until Stop, then finishes it.
    void Run() override;

private:
    struct Outcome {
        size_t selected = 0; // destinations the rules chose
        size_t spooled = 0;  // destinations the dataset was spooled for
    };
    Outcome SpoolSelected(const Selection& selection, const std::string& callingAETitle,
                          AssociationNumber associationNumber);
    // The rules' destinations for a dataset that cannot be spooled now; 0 without configuration.
    size_t CountSelected(DcmDataset* dataset, const std::string& callingAETitle, const std::string& calledAETitle,
                         AssociationNumber associationNumber);

    DcmConfiguration* configuration_ = nullptr;
    DcmForwardList list_;
    bool initialised_ = false;
    std::atomic<bool> stopRequested_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};

} // namespace Dicom
