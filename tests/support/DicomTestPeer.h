#pragma once
// A small DICOM peer for tests, on DCMTK's DcmSCP, running in-process on 127.0.0.1 and a free
// port. It answers C-ECHO, C-STORE, C-FIND and C-MOVE with configurable statuses, counts and
// delays, can refuse associations or abort after a request, and records what it saw: AE titles,
// the implementation identity, the proposed presentation contexts and the received datasets.
// One association at a time.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

namespace TestSupport {

struct TestPeerOptions {
    std::string aeTitle = "PEER";
    // Abstract syntaxes the peer accepts; empty = Verification, the Study Root and Patient Root
    // FIND/MOVE classes and the storage classes DCMTK knows.
    std::vector<std::string> abstractSyntaxes;
    // Transfer syntaxes accepted for each; empty = Explicit VR LE, Implicit VR LE, Explicit VR BE.
    std::vector<std::string> transferSyntaxes;
    bool refuse = false;                // reject every association request
    bool abortOnRequest = false;        // abort the association instead of answering a DIMSE request
    int abortAfterPending = -1;         // C-FIND/C-MOVE: abort after this many pending responses
    int abortAtStore = 0;               // abort instead of answering the n-th C-STORE (1-based, counted
                                        // over the peer's life); 0 = never
    int abortAfterStore = 0;            // abort right after answering the n-th C-STORE; 0 = never
    std::chrono::milliseconds delay{0}; // wait before each response (and between pending ones)

    unsigned short echoStatus = 0x0000;
    unsigned short storeStatus = 0x0000;
    // C-STORE status per SOP Instance UID, in place of storeStatus for those instances.
    std::map<std::string, unsigned short> storeStatusByInstance;

    // C-FIND: this many pending responses (each a copy of the request identifier with
    // (0010,0020) set to "ID<n>"), then the final status.
    int findPending = 0;
    unsigned short findPendingStatus = 0xFF00;
    unsigned short findFinalStatus = 0x0000;

    // C-MOVE: one pending response (0xFF00) per entry, then the final response.
    struct MoveCounts {
        unsigned short remaining = 0, completed = 0, failed = 0, warning = 0;
    };
    std::vector<MoveCounts> movePending;
    unsigned short moveFinalStatus = 0x0000;
    MoveCounts moveFinal;
};

// Default options with another AE title.
inline TestPeerOptions PeerNamed(const std::string& aeTitle)
{
    TestPeerOptions options;
    options.aeTitle = aeTitle;
    return options;
}

// One proposed presentation context as the peer saw it.
struct TestPeerContext {
    int id = 0;
    std::string abstractSyntax;
    std::vector<std::string> transferSyntaxes;
    int proposedRole = 0;
};

// One association request as the peer saw it.
struct TestPeerAssociation {
    std::string callingAETitle;
    std::string calledAETitle;
    std::string implementationClassUID;
    std::string implementationVersionName;
    unsigned long maxPDU = 0;
    std::vector<TestPeerContext> contexts;
};

// A dataset the peer received with a C-STORE, C-FIND or C-MOVE request.
struct TestPeerDataset {
    std::string command;         // "C-STORE", "C-FIND", "C-MOVE"
    std::string transferSyntax;  // of the presentation context
    std::string moveDestination; // C-MOVE only
    std::unique_ptr<DcmDataset> dataset;
};

class DicomTestPeer {
public:
    explicit DicomTestPeer(TestPeerOptions options = {});
    ~DicomTestPeer(); // stops and joins
    DicomTestPeer(const DicomTestPeer&) = delete;
    DicomTestPeer& operator=(const DicomTestPeer&) = delete;

    // Binds a free port and starts the listener thread; false when no port could be bound.
    bool Start();
    // Stops listening after the current association; idempotent.
    void Stop();
    int Port() const { return port_; }
    const std::string& AETitle() const { return options_.aeTitle; }

    std::vector<TestPeerAssociation> Associations() const;
    size_t AssociationCount() const;
    int EchoCount() const;
    // SOP Instance UIDs and transfer syntaxes of the received C-STOREs, and copies of all
    // received request datasets.
    std::vector<std::string> StoredInstances() const;
    size_t DatasetCount() const;
    // Copy of the n-th received dataset record (command, syntax, destination, dataset).
    TestPeerDataset DatasetAt(size_t index) const;
    // Number of associations that ended (released, aborted or dropped), and of those the
    // calling side released in order.
    int EndedAssociations() const;
    int ReleasedAssociations() const;
    // Waits until `count` associations have ended or the time-out passes.
    bool WaitForEnded(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Used by the implementation.
    struct Impl;

private:
    TestPeerOptions options_;
    int port_ = 0;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

} // namespace TestSupport
