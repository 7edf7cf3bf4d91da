/*
 * Runs a DCMTK service class provider on its own listener thread and records what clients send it,
 * for tests to inspect. Start builds Impl, a DcmSCP subclass, from the options, registers the
 * presentation contexts, binds a port and starts the thread. The thread then serves associations
 * until Stop sets the stop flag and wakes it. The listener thread fills Impl's vectors and
 * counters from the notify and handle callbacks, while the test thread reads them through the
 * accessors. Both sides take Impl's mutex for every access. The destructor calls Stop, so the
 * thread is joined before Impl is destroyed.
 */
#include "support/DicomTestPeer.h"

#include <atomic>
#include <condition_variable>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include "support/TestSupport.h"

namespace TestSupport {

namespace {

// Reads at most size bytes, so a fixed-size field with no terminating NUL is not overrun; the text
// ends at the first NUL.
std::string Text(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Opens and closes a TCP connection, which wakes a listener waiting for an association.
void Poke(int port)
{
    // Failures are ignored: a listener that is not woken still sees the stop flag when its
    // one-second connection time-out passes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
}

} // namespace

// The callbacks run on the listener thread. Every vector and counter below is written under mutex,
// so the accessors on the test thread see consistent values.
struct DicomTestPeer::Impl : public DcmSCP {
    explicit Impl(const TestPeerOptions& options) : options(options) {}

    // Refers to the owning peer's options_, which lives as long as the peer and so outlives Impl.
    const TestPeerOptions& options;
    // Set by Stop and read by both stop callbacks.
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<TestPeerAssociation> associations;
    std::vector<TestPeerDataset> datasets;
    std::vector<std::string> stored;
    int echoes = 0;
    int ended = 0;
    int released = 0;
    int stores = 0;

    void Delay() const
    {
        if (options.delay.count() > 0)
            std::this_thread::sleep_for(options.delay);
    }

    // Stores a deep copy of the request dataset along with the command and the accepted transfer
    // syntax; the copy is made before the lock is taken. For a C-STORE, the SOP Instance UID also
    // goes into stored, as an empty string when the dataset has none.
    void Record(const char* command, const DcmPresentationContextInfo& info, DcmDataset* dataset,
                const std::string& destination = {})
    {
        TestPeerDataset record;
        record.command = command;
        record.transferSyntax = info.acceptedTransferSyntax.c_str();
        record.moveDestination = destination;
        if (dataset != nullptr)
            record.dataset = std::make_unique<DcmDataset>(*dataset);
        std::lock_guard<std::mutex> lock(mutex);
        if (std::string(command) == "C-STORE" && dataset != nullptr) {
            const char* uid = nullptr;
            dataset->findAndGetString(DCM_SOPInstanceUID, uid);
            stored.push_back(uid ? uid : "");
        }
        datasets.push_back(std::move(record));
    }

    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override
    {
        // The ASC_ presentation context functions take a non-const pointer, hence the cast;
        // nothing here changes the parameters.
        auto* p = const_cast<T_ASC_Parameters*>(&params);
        TestPeerAssociation record;
        record.callingAETitle = Text(p->DULparams.callingAPTitle, sizeof p->DULparams.callingAPTitle);
        record.calledAETitle = Text(p->DULparams.calledAPTitle, sizeof p->DULparams.calledAPTitle);
        record.implementationClassUID = Text(p->theirImplementationClassUID, sizeof p->theirImplementationClassUID);
        record.implementationVersionName =
            Text(p->theirImplementationVersionName, sizeof p->theirImplementationVersionName);
        record.maxPDU = p->theirMaxPDUReceiveSize;
        // Each proposed context is copied. One that cannot be read is skipped, so contexts may
        // hold fewer entries than were proposed.
        const int count = ASC_countPresentationContexts(p);
        for (int i = 0; i < count; ++i) {
            T_ASC_PresentationContext pc;
            std::memset(&pc, 0, sizeof pc);
            if (ASC_getPresentationContext(p, i, &pc).bad())
                continue;
            TestPeerContext context;
            context.id = pc.presentationContextID;
            context.abstractSyntax = Text(pc.abstractSyntax, sizeof pc.abstractSyntax);
            // Bounded by the array size as well as by the count, so a count above
            // DICOM_MAXTRANSFERSYNTAXES cannot read past proposedTransferSyntaxes.
            for (int t = 0; t < pc.transferSyntaxCount && t < DICOM_MAXTRANSFERSYNTAXES; ++t)
                context.transferSyntaxes.push_back(
                    Text(pc.proposedTransferSyntaxes[t], sizeof pc.proposedTransferSyntaxes[t]));
            context.proposedRole = pc.proposedRole;
            record.contexts.push_back(std::move(context));
        }
        {
            // The request is recorded before the refusal is chosen, so a refused association still
            // shows in Associations.
            std::lock_guard<std::mutex> lock(mutex);
            associations.push_back(std::move(record));
        }
        if (options.refuse)
            desiredAction = DCMSCP_ACTION_REFUSE_ASSOCIATION;
    }

    void notifyReleaseRequest() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts release requests only; an abort or a dropped connection reaches
        // notifyAssociationTermination alone.
        ++released;
    }

    void notifyAssociationTermination() override
    {
        {
            // The notification is sent after the lock is released; WaitForEnded re-reads ended
            // under the same mutex, so no wake-up is lost.
            std::lock_guard<std::mutex> lock(mutex);
            ++ended;
        }
        changed.notify_all();
    }

    // Both callbacks return the stop flag. The first ends the loop after an association, the
    // second after an idle connection time-out.
    OFBool stopAfterCurrentAssociation() override { return stop.load(); }
    OFBool stopAfterConnectionTimeout() override { return stop.load(); }

    // Builds the C-ECHO response by hand so that its status is options.echoStatus. The message is
    // zeroed first so unset fields are zero, and the option flag marks the affected SOP class UID
    // as present.
    OFCondition SendEchoResponse(const T_DIMSE_C_EchoRQ& request, T_ASC_PresentationContextID presId)
    {
        T_DIMSE_Message response;
        std::memset(&response, 0, sizeof response);
        response.CommandField = DIMSE_C_ECHO_RSP;
        auto& echo = response.msg.CEchoRSP;
        echo.MessageIDBeingRespondedTo = request.MessageID;
        OFStandard::strlcpy(echo.AffectedSOPClassUID, request.AffectedSOPClassUID, sizeof echo.AffectedSOPClassUID);
        echo.DataSetType = DIMSE_DATASET_NULL;
        echo.DimseStatus = options.echoStatus;
        echo.opts = O_ECHO_AFFECTEDSOPCLASSUID;
        return sendDIMSEMessage(presId, &response, nullptr, nullptr);
    }

    OFCondition handleIncomingCommand(T_DIMSE_Message* message, const DcmPresentationContextInfo& info) override
    {
        // Every abort option returns EC_IllegalCall in place of a response.
        const T_ASC_PresentationContextID presId = info.presentationContextID;
        switch (message->CommandField) {
        case DIMSE_C_ECHO_RQ: {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++echoes;
            }
            if (options.abortOnRequest)
                return EC_IllegalCall; // the SCP aborts the association
            Delay();
            return SendEchoResponse(message->msg.CEchoRQ, presId);
        }
        case DIMSE_C_STORE_RQ: {
            T_DIMSE_C_StoreRQ& request = message->msg.CStoreRQ;
            DcmDataset* dataset = nullptr;
            OFCondition cond = receiveSTORERequest(request, presId, dataset);
            if (cond.bad())
                return cond;
            // The received dataset is owned here and freed when the case returns; Record keeps its
            // own copy.
            std::unique_ptr<DcmDataset> owned(dataset);
            Record("C-STORE", info, dataset);
            // stores counts over the peer's whole life, across associations. With abortAtStore 3,
            // the third C-STORE the peer receives is recorded but not answered, even when it is
            // the first of its association.
            int storeNumber = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                storeNumber = ++stores;
            }
            if (options.abortOnRequest || storeNumber == options.abortAtStore)
                return EC_IllegalCall;
            Delay();
            // Example: with storeStatusByInstance {"1.2.3" → 0xB000} and storeStatus 0, instance
            // 1.2.3 gets 0xB000 and every other instance gets 0.
            const auto chosen = options.storeStatusByInstance.find(request.AffectedSOPInstanceUID);
            const unsigned short status =
                chosen != options.storeStatusByInstance.end() ? chosen->second : options.storeStatus;
            cond = sendSTOREResponse(presId, request, status);
            // Unlike abortAtStore, abortAfterStore aborts only after the response was sent
            // successfully.
            if (cond.good() && storeNumber == options.abortAfterStore)
                return EC_IllegalCall;
            return cond;
        }
        case DIMSE_C_FIND_RQ: {
            T_DIMSE_C_FindRQ& request = message->msg.CFindRQ;
            DcmDataset* dataset = nullptr;
            OFCondition cond = receiveFINDRequest(request, presId, dataset);
            if (cond.bad())
                return cond;
            std::unique_ptr<DcmDataset> owned(dataset);
            Record("C-FIND", info, dataset);
            if (options.abortOnRequest)
                return EC_IllegalCall;
            // Pending responses are numbered from 0. With findPending 3 and abortAfterPending 2,
            // pending responses 0 and 1 go out (PatientID ID1 and ID2), and the association is
            // aborted before the third.
            for (int i = 0; i < options.findPending; ++i) {
                if (i == options.abortAfterPending)
                    return EC_IllegalCall;
                Delay();
                // A C-CANCEL received for this message ends the query with status 0xFE00 and no
                // further pending responses.
                if (checkForCANCEL(presId, request.MessageID).good())
                    return sendFINDResponse(presId, request.MessageID, request.AffectedSOPClassUID, nullptr, 0xFE00);
                // Each match copies the request identifier (an empty dataset when there was none)
                // and sets PatientID to ID1, ID2 and so on by position.
                DcmDataset match(dataset ? *dataset : DcmDataset());
                match.putAndInsertString(DCM_PatientID, ("ID" + std::to_string(i + 1)).c_str());
                cond = sendFINDResponse(presId, request.MessageID, request.AffectedSOPClassUID, &match,
                                        options.findPendingStatus);
                if (cond.bad())
                    return cond;
            }
            // An abortAfterPending at or above the number of pending responses still aborts here.
            // While it is non-negative, the final response is never sent.
            if (options.abortAfterPending >= 0)
                return EC_IllegalCall;
            Delay();
            return sendFINDResponse(presId, request.MessageID, request.AffectedSOPClassUID, nullptr,
                                    options.findFinalStatus);
        }
        case DIMSE_C_MOVE_RQ: {
            T_DIMSE_C_MoveRQ& request = message->msg.CMoveRQ;
            DcmDataset* dataset = nullptr;
            OFString destination;
            OFCondition cond = receiveMOVERequest(request, presId, dataset, destination);
            if (cond.bad())
                return cond;
            // Same ownership and recording as for C-STORE, with the move destination AE title
            // added to the record.
            std::unique_ptr<DcmDataset> owned(dataset);
            Record("C-MOVE", info, dataset, destination.c_str());
            if (options.abortOnRequest)
                return EC_IllegalCall;
            for (size_t i = 0; i < options.movePending.size(); ++i) {
                const auto& counts = options.movePending[i];
                if (static_cast<int>(i) == options.abortAfterPending)
                    return EC_IllegalCall;
                Delay();
                // Each pending response carries status 0xFF00 and the sub-operation counts of its
                // movePending entry; abortAfterPending works as for C-FIND.
                cond = sendMOVEResponse(presId, request.MessageID, request.AffectedSOPClassUID, nullptr, 0xFF00,
                                        nullptr, counts.remaining, counts.completed, counts.failed, counts.warning);
                if (cond.bad())
                    return cond;
            }
            if (options.abortAfterPending >= 0)
                return EC_IllegalCall;
            Delay();
            // The final response uses moveFinalStatus and the moveFinal counts.
            const auto& last = options.moveFinal;
            return sendMOVEResponse(presId, request.MessageID, request.AffectedSOPClassUID, nullptr,
                                    options.moveFinalStatus, nullptr, last.remaining, last.completed, last.failed,
                                    last.warning);
        }
        // Any other command goes to DcmSCP's own handling.
        default: return DcmSCP::handleIncomingCommand(message, info);
        }
    }
};

DicomTestPeer::DicomTestPeer(TestPeerOptions options) : options_(std::move(options))
{
}

DicomTestPeer::~DicomTestPeer()
{
    Stop();
}

bool DicomTestPeer::Start()
{
    // A new Impl is built here, so its records start empty.
    impl_ = std::make_unique<Impl>(options_);
    Impl& scp = *impl_;
    scp.setAETitle(options_.aeTitle.c_str());
    // Non-blocking mode with a one-second connection time-out lets the listener return regularly
    // to check the stop flag instead of waiting for a connection indefinitely.
    scp.setConnectionBlockingMode(DUL_NOBLOCK);
    scp.setConnectionTimeout(1);
    scp.setACSETimeout(10);
    // With host lookup off, the caller's address is not resolved to a name.
    scp.setHostLookupEnabled(OFFalse);

    OFList<OFString> syntaxes;
    // Every abstract syntax gets the same transfer syntax list; when none are configured, the
    // three uncompressed defaults are used.
    if (options_.transferSyntaxes.empty()) {
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        syntaxes.push_back(UID_BigEndianExplicitTransferSyntax);
    } else {
        for (const auto& uid : options_.transferSyntaxes)
            syntaxes.push_back(uid.c_str());
    }
    std::vector<std::string> abstracts = options_.abstractSyntaxes;
    // When none are configured: Verification, the Study Root and Patient Root FIND and MOVE
    // classes, and every entry of dcmAllStorageSOPClassUIDs.
    if (abstracts.empty()) {
        abstracts = {UID_VerificationSOPClass, UID_FINDStudyRootQueryRetrieveInformationModel,
                     UID_MOVEStudyRootQueryRetrieveInformationModel, UID_FINDPatientRootQueryRetrieveInformationModel,
                     UID_MOVEPatientRootQueryRetrieveInformationModel};
        for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i)
            abstracts.push_back(dcmAllStorageSOPClassUIDs[i]);
    }
    for (const auto& uid : abstracts)
        scp.addPresentationContext(uid.c_str(), syntaxes);

    // Up to three ports from FreePort are tried. After three failed binds, port_ is reset to 0 and
    // Start returns false without starting a thread.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        scp.setPort(static_cast<Uint16>(port_));
        if (scp.openListenPort().good()) {
            // The thread serves one association after another until a stop callback returns true.
            thread_ = std::thread([this] { impl_->acceptAssociations(); });
            return true;
        }
    }
    port_ = 0;
    return false;
}

void DicomTestPeer::Stop()
{
    // Does nothing when Start never ran, failed, or Stop already joined the thread, so a second
    // call and the destructor's call are harmless. impl_ is kept, so the records can still be read
    // after Stop.
    if (!impl_ || !thread_.joinable())
        return;
    impl_->stop = true;
    // Without the poke, the listener would notice the flag only at its next connection time-out or
    // after the current association.
    Poke(port_);
    thread_.join();
}

std::vector<TestPeerAssociation> DicomTestPeer::Associations() const
{
    // Each accessor copies under the mutex because the listener thread may be appending at the
    // same time.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->associations;
}

size_t DicomTestPeer::AssociationCount() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->associations.size();
}

int DicomTestPeer::EchoCount() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->echoes;
}

std::vector<std::string> DicomTestPeer::StoredInstances() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->stored;
}

size_t DicomTestPeer::DatasetCount() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->datasets.size();
}

TestPeerDataset DicomTestPeer::DatasetAt(size_t index) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Copied field by field because the unique_ptr makes TestPeerDataset move-only; the dataset is
    // deep-copied. An index past the end gives an empty record with no dataset.
    TestPeerDataset copy;
    if (index >= impl_->datasets.size())
        return copy;
    const auto& record = impl_->datasets[index];
    copy.command = record.command;
    copy.transferSyntax = record.transferSyntax;
    copy.moveDestination = record.moveDestination;
    if (record.dataset)
        copy.dataset = std::make_unique<DcmDataset>(*record.dataset);
    return copy;
}

int DicomTestPeer::EndedAssociations() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->ended;
}

int DicomTestPeer::ReleasedAssociations() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->released;
}

bool DicomTestPeer::WaitForEnded(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The predicate is checked before waiting and after each wake-up, so a count already reached
    // returns true at once; false means the time-out passed first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->ended >= count; });
}

} // namespace TestSupport
