#include "router/scp/DcmBaseSCP.h"

#include "router/scp/AcceptedConnection.h"
#include "router/scp/AssociationThreadList.h"
#include "platform/ErrnoText.h"
#include "Dicom/core/DcmConditions.h"
#include "Dicom/core/ImplementationIdentity.h"
#include "Dicom/core/MaxPdu.h"
#include "Dicom/core/TlsLayerSetup.h"
#include "common/RouterLog.h"

#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmtls/tlscond.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kMaxAssociationsLimit = 100;
constexpr uint32_t kDefaultMaxAssociations = 20;
constexpr size_t kMaxAETitleLength = 16;
// The accept loop's longest wait for a connection: a stop request and the request time limits
// are looked at least this often.
constexpr std::chrono::milliseconds kConnectionWait{1000};
// The pause after a failed accept, doubled at each further failure up to the longest.
constexpr std::chrono::milliseconds kFirstAcceptPause{50};
constexpr std::chrono::milliseconds kLongestAcceptPause{1000};
// The request time limit when the ACSE timeout is 0.
constexpr std::chrono::seconds kDefaultRequestTimeLimit{60};

// The reject table: result, source and reason of each reject type; every other type is type 5.
T_ASC_RejectParameters RejectParameters(int type)
{
    switch (type) {
    case DcmBaseSCP::kRejectLimitReached:
        return {ASC_RESULT_REJECTEDTRANSIENT, ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
    case DcmBaseSCP::kRejectThreadNotStarted:
        return {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                ASC_REASON_SP_PRES_TEMPORARYCONGESTION};
    case DcmBaseSCP::kRejectApplicationContext:
        return {ASC_RESULT_REJECTEDTRANSIENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED};
    case DcmBaseSCP::kRejectCallingAETitle:
        return {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED};
    case DcmBaseSCP::kRejectCalledAETitle:
        return {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
    default: return {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_NOREASON};
    }
}

void DropAndDestroy(T_ASC_Association*& assoc)
{
    if (assoc == nullptr)
        return;
    ASC_dropAssociation(assoc);
    ASC_destroyAssociation(&assoc);
    assoc = nullptr;
}

} // namespace

DcmBaseSCP::DcmBaseSCP() = default;

DcmBaseSCP::~DcmBaseSCP()
{
    // A server that never ran its loop to the end may still hold threads or networks.
    threads_.reset();
    if (tlsNetwork_ != nullptr)
        ASC_dropNetwork(&tlsNetwork_);
    if (network_ != nullptr)
        ASC_dropNetwork(&network_);
    tlsLayer_.reset();
    plainLayer_.reset();
}

// ---- settings ---------------------------------------------------------------------------------

void DcmBaseSCP::SetNetworkParameters(const char* aeTitle, bool insecureEnabled, int port, bool tlsEnabled, int tlsPort)
{
    if (aeTitle == nullptr)
        ReportGlobal(kWarn, "Cannot set AE title (invalid parameter)");
    else if (*aeTitle == '\0')
        ReportGlobal(kWarn, "Cannot set AE title (zero length)");
    else if (std::strlen(aeTitle) > kMaxAETitleLength)
        ReportGlobal(kWarn, "Cannot set AE title to '%s' (length exceeds maximum length of %d)", aeTitle,
                     static_cast<int>(kMaxAETitleLength));
    else
        aeTitle_ = aeTitle;

    insecureEnabled_ = insecureEnabled;
    port_ = port;
    tlsEnabled_ = tlsEnabled;
    if (insecureEnabled && tlsPort == port)
        ReportGlobal(kWarn, "Cannot set TLS/SSL network listen port to %d (assigned as insecure network port)", port);
    else
        tlsPort_ = tlsPort;
}

void DcmBaseSCP::SetAssociationParameters(int acseTimeout, uint32_t maxPDU, bool checkImplementationClassUID,
                                          bool multiThreadMode, uint32_t maxAssociations,
                                          uint32_t maxAssociationsPerEntity)
{
    acseTimeout_ = acseTimeout;
    checkImplementationClassUID_ = checkImplementationClassUID;
    multiThreadMode_ = multiThreadMode;

    if (!IsValidMaxPDU(maxPDU))
        ReportGlobal(kWarn, "Cannot set maxPDU to %d (not in range between %d-%d)", static_cast<int>(maxPDU),
                     static_cast<int>(kMinMaxPDU), static_cast<int>(kMaxMaxPDU));
    else
        maxPDU_ = maxPDU;

    if (multiThreadMode) {
        if (maxAssociations < 1 || maxAssociations > kMaxAssociationsLimit) {
            ReportGlobal(kWarn, "Cannot set 'MaxAsssociations' to %d (not in range 1-%d; default %d is used)",
                         static_cast<int>(maxAssociations), static_cast<int>(kMaxAssociationsLimit),
                         static_cast<int>(kDefaultMaxAssociations));
            maxAssociations_ = kDefaultMaxAssociations;
        } else {
            maxAssociations_ = maxAssociations;
        }
        if (maxAssociationsPerEntity < 1 || maxAssociationsPerEntity > maxAssociations_) {
            ReportGlobal(kWarn, "Cannot set 'maxAssociationsPerEntity' to %d (not in range 1-%d; default %d is used)",
                         static_cast<int>(maxAssociationsPerEntity), static_cast<int>(maxAssociations_),
                         static_cast<int>(maxAssociations_));
            maxAssociationsPerEntity_ = maxAssociations_;
        } else {
            maxAssociationsPerEntity_ = maxAssociationsPerEntity;
        }
    } else {
        if (maxAssociations > 1) {
            ReportGlobal(kWarn, "Value 'MaxAsssociations' ignored (single thread mode enabled)");
            maxAssociations_ = 1;
        } else {
            maxAssociations_ = maxAssociations;
        }
        if (maxAssociationsPerEntity > 1) {
            ReportGlobal(kWarn, "Value 'MaxAsssociationsPerEntity' ignored (single thread mode enabled)");
            maxAssociationsPerEntity_ = 1;
        } else {
            maxAssociationsPerEntity_ = maxAssociationsPerEntity;
        }
    }
}

void DcmBaseSCP::SetTLSParameters(const char* privateKeyFile, const char* certificateFile,
                                  const char* privateKeyPassword, const char* trustedCertificateDir,
                                  const std::vector<std::string>& trustedCertificateFiles, const char* cipherSuites,
                                  const char* randomSeedInputFile, const char* randomSeedOutputFile,
                                  int verificationMode, const char* dhParameterFile)
{
    if (tlsEnabled_) {
        if (privateKeyFile == nullptr || *privateKeyFile == '\0')
            ReportGlobal(kWarn, "Value 'PrivateKeyFile' is empty (TLS/SSL will fail)");
        if (certificateFile == nullptr || *certificateFile == '\0')
            ReportGlobal(kWarn, "Value 'CertificateFile' is empty (TLS/SSL will fail)");
    }
    privateKeyFile_ = Copy(privateKeyFile);
    certificateFile_ = Copy(certificateFile);
    privateKeyPassword_ = Copy(privateKeyPassword);
    trustedCertificateDir_ = Copy(trustedCertificateDir);
    trustedCertificateFiles_.clear();
    trustedCertificateFiles_ = trustedCertificateFiles;
    cipherSuites_ = Copy(cipherSuites);
    randomSeedInputFile_ = Copy(randomSeedInputFile);
    randomSeedOutputFile_ = Copy(randomSeedOutputFile);
    verificationMode_ = verificationMode;
    dhParameterFile_ = Copy(dhParameterFile);
}

bool DcmBaseSCP::CheckDULParameters(AssociationNumber associationNumber, const DUL_ASSOCIATESERVICEPARAMETERS& params)
{
    if (strnlen(params.callingAPTitle, sizeof params.callingAPTitle) > kMaxAETitleLength) {
        ReportAssociation(kError, associationNumber, "Calling AE title exceeds limit [16]");
        return false;
    }
    if (strnlen(params.calledAPTitle, sizeof params.calledAPTitle) > kMaxAETitleLength) {
        ReportAssociation(kError, associationNumber, "Called AE title exceeds limit [16]");
        return false;
    }
    return true;
}

void DcmBaseSCP::OnListening(int, bool)
{
}

void DcmBaseSCP::RequestStop()
{
    uint8_t expected = 0;
    stopRequested_.compare_exchange_strong(expected, 1);
}

// ---- the server's life ------------------------------------------------------------------------

bool DcmBaseSCP::Run()
{
    // The stop flag is not cleared here: a stop requested while the router thread was starting
    // is seen at the loop's first pass.
    OFCondition cond = Init();

    if (!dcmDataDict.isDictionaryLoaded())
        ReportGlobal(kWarn, "No data dictionary loaded, check environment variable: %s", "DCMDICTPATH");

    if (cond.good()) {
        bool networksOk = true;
        if (insecureEnabled_ && port_ != 0) {
            cond = ASC_initializeNetwork(NET_ACCEPTOR, port_, acseTimeout_, &network_);
            if (cond.bad()) {
                ReportGlobal(kError, "Cannot initialize default network (%s)", cond.text());
                networksOk = false;
            } else {
                // The layer that tells an association thread when its connection is accepted.
                plainLayer_ = std::make_unique<AcceptingTransportLayer>();
                cond = ASC_setTransportLayer(network_, plainLayer_.get(), 0);
                if (cond.bad()) {
                    ReportGlobal(kError, "Cannot initialize default network (%s)", cond.text());
                    networksOk = false;
                }
            }
        }
        // TLS needs a port of its own only while the plain network is in use.
        if (networksOk && tlsEnabled_ && tlsPort_ != 0 && (!insecureEnabled_ || tlsPort_ != port_))
            cond = InitializeTLS();
        // A server that listens nowhere (plain network off, TLS abandoned) has failed to start.
        if (networksOk && cond.good() && network_ == nullptr && tlsNetwork_ == nullptr) {
            ReportGlobal(kError, "No network to listen on (plain network disabled, TLS network not initialized)");
            cond = EC_ConfigurationError;
        }
        if (networksOk && cond.good() && multiThreadMode_)
            threads_ = std::make_unique<AssociationThreadList>();
    }

    if (cond.good()) {
        if (network_ != nullptr)
            OnListening(port_, false);
        if (tlsNetwork_ != nullptr)
            OnListening(tlsPort_, true);
    }
    running_ = 1;
    if (cond.good())
        listening_ = 1;
    for (;;) {
        if (cond.bad()) {
            ReportGlobal(kError, "An error occurred; shutdown server (%s)", cond.text());
            break;
        }
        if (IsStopRequested()) {
            ReportGlobal(kDebug, "Received shutdown signal (stop server)");
            break;
        }
        if (acceptPause_.count() > 0) {
            // The last accept failed (no descriptor left, for instance): the waiting connections
            // stay queued until the pause is over, instead of failing again at once.
            std::this_thread::sleep_for(acceptPause_);
            acceptPause_ = std::chrono::milliseconds(0);
        } else {
            // Both networks are served alike: one wait over both listening sockets, then every
            // network with a connection waiting gets one accepted in this pass.
            bool plainWaiting = false;
            bool tlsWaiting = false;
            WaitForConnections(plainWaiting, tlsWaiting);
            if (plainWaiting) {
                ReportGlobal(kDebug, "Association received (insecure)");
                cond = HandleAssociationRequest(network_, false);
                NoteAcceptOutcome();
            }
            if (tlsWaiting && cond.good() && acceptPause_.count() == 0) {
                ReportGlobal(kDebug, "Association received (secure)");
                cond = HandleAssociationRequest(tlsNetwork_, true);
                NoteAcceptOutcome();
            }
        }
        if (multiThreadMode_ && threads_)
            threads_->ShutdownOverdueRequests(std::chrono::steady_clock::now());
        if (multiThreadMode_ && threads_)
            threads_->Purge();
        if (tlsLayer_ && randomSeedOutputFile_) {
            if (tlsLayer_->canWriteRandomSeed()) {
                if (!tlsLayer_->writeRandomSeed(randomSeedOutputFile_->c_str()))
                    ReportGlobal(kWarn, "Cannot write random seed file '%s', ignoring", randomSeedOutputFile_->c_str());
            } else {
                ReportGlobal(kWarn, "Cannot write random seed, ignoring");
            }
        }
    }

    if (multiThreadMode_ && threads_) {
        threads_->Purge();
        EndAssociationThreads();
    }
    // The result keeps the first failure: of the run, of Exit or of dropping a network.
    OFCondition result = cond;
    cond = Exit();
    if (result.good())
        result = cond;
    OFCondition dropped = ASC_dropNetwork(&network_);
    if (dropped.bad()) {
        ReportGlobal(kError, "Cannot drop default network (%s)", dropped.text());
        if (result.good())
            result = dropped;
    }
    dropped = ASC_dropNetwork(&tlsNetwork_);
    if (dropped.bad()) {
        ReportGlobal(kError, "Cannot drop TLS network (%s)", dropped.text());
        if (result.good())
            result = dropped;
    }
    network_ = nullptr;
    tlsNetwork_ = nullptr;
    acceptErrors_.Flush();
    ReportGlobal(kDebug, "Server stopped");
    listening_ = 0;
    running_ = 0;
    LogThreadCleanup cleanup;
    return result.good();
}

std::chrono::seconds DcmBaseSCP::RequestTimeLimit() const
{
    return acseTimeout_ > 0 ? std::chrono::seconds(acseTimeout_) : kDefaultRequestTimeLimit;
}

void DcmBaseSCP::WaitForConnections(bool& plainWaiting, bool& tlsWaiting)
{
    pollfd sockets[2] = {};
    bool* waiting[2] = {};
    nfds_t count = 0;
    for (auto [network, flag] : {std::pair{network_, &plainWaiting}, std::pair{tlsNetwork_, &tlsWaiting}}) {
        if (network == nullptr || network->network == nullptr)
            continue;
        const DcmNativeSocketType socket = DUL_networkSocket(network->network);
        if (socket < 0)
            continue;
        sockets[count] = pollfd{socket, POLLIN, 0};
        waiting[count] = flag;
        ++count;
    }
    if (count == 0) {
        std::this_thread::sleep_for(kConnectionWait);
        return;
    }
    const int ready = poll(sockets, count, static_cast<int>(kConnectionWait.count()));
    if (ready <= 0)
        return; // nothing came (or a signal): the loop comes round again
    for (nfds_t i = 0; i < count; ++i)
        if ((sockets[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            *waiting[i] = true;
}

void DcmBaseSCP::NoteAcceptOutcome()
{
    if (acceptFailure_.empty()) {
        // Accepting works (again): a run of failures ends with its count.
        acceptErrors_.Flush();
        acceptPauseStep_ = std::chrono::milliseconds(0);
        return;
    }
    acceptErrors_.Log(kError, FormatText("Cannot accept connection (%s)", acceptFailure_.c_str()));
    acceptFailure_.clear();
    acceptPauseStep_ =
        acceptPauseStep_.count() == 0 ? kFirstAcceptPause : std::min(acceptPauseStep_ * 2, kLongestAcceptPause);
    acceptPause_ = acceptPauseStep_;
}

void DcmBaseSCP::EndAssociationThreads()
{
    const int open = threads_->Count();
    if (open > 0) {
        // Wake every association thread out of its reads and writes, then wait for them: no
        // thread may use the objects that Exit releases.
        ReportGlobal(kDebug, "Closing %d open association(s)", open);
        threads_->ShutdownAll();
        if (!threads_->WaitAll(joinTimeout_))
            ReportGlobal(
                kError, "%d association thread(s) did not end within %lld s, still waiting", threads_->Count(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(joinTimeout_).count()));
    }
    threads_.reset(); // joins every thread
}

OFCondition DcmBaseSCP::InitializeTLS()
{
    std::unique_ptr<DcmTLSTransportLayer> layer =
        std::make_unique<AcceptingTLSTransportLayer>(NET_ACCEPTOR, GetRandomSeedInputFile(), OFTrue);
    if (!*layer) {
        ReportGlobal(kError, "TLS: Unable to create TLS transport layer");
        return EC_MemoryExhausted;
    }

    // The server always presents its own key and certificate.
    TlsLayerSettings settings;
    settings.trustedCertificateFiles = GetTrustedCertificateFiles();
    settings.trustedCertificateDir = GetTrustedCertificateDir();
    settings.certificateFile = GetCertificateFile();
    settings.dhParamFile = GetDHParameterFile();
    settings.authenticate = true;
    settings.privateKeyPassword = GetPrivateKeyPassword();
    settings.privateKeyFile = GetPrivateKeyFile();
    settings.cipherSuites = GetCipherSuites();
    settings.certificateVerification = GetVerificationMode();
    if (!ConfigureTlsLayer(*layer, settings,
                           [this](int level, const std::string& text) { ReportGlobal(level, "%s", text.c_str()); })) {
        // TLS is off for this run: a warning, so that it is seen at the configuration's default level.
        ReportGlobal(kWarn, "TLS: Secure transport layer not initialized (requests to port %u will fail)",
                     static_cast<unsigned>(tlsPort_));
        return EC_Normal;
    }

    OFCondition cond = ASC_initializeNetwork(NET_ACCEPTOR, tlsPort_, acseTimeout_, &tlsNetwork_);
    if (cond.bad()) {
        ReportGlobal(kError, "TLS: Cannot initialize TLS network (%s)", cond.text());
        return cond;
    }
    cond = ASC_setTransportLayer(tlsNetwork_, layer.get(), 0);
    if (cond.bad()) {
        ReportGlobal(kError, "TLS: Failed to set secure transport layer (%s)", cond.text());
        ASC_dropNetwork(&tlsNetwork_);
        tlsNetwork_ = nullptr;
        return cond;
    }
    tlsLayer_ = std::move(layer);
    ReportGlobal(kDebug, "TLS: Secure transport layer initialized");
    return EC_Normal;
}

// ---- one association request ------------------------------------------------------------------

OFCondition DcmBaseSCP::HandleAssociationRequest(T_ASC_Network* network, bool secure)
{
    if (multiThreadMode_ && threads_)
        return AcceptAssociation(network, secure);

    // Single-thread mode: one association at a time, on this thread.
    const AssociationNumber number = ++associationCounter_;
    T_ASC_Association* assoc = nullptr;
    AssociationThreadState connection;
    AcceptedConnection::Watch(&connection);
    OFCondition cond = ASC_receiveAssociation(network, &assoc, static_cast<long>(maxPDU_), nullptr, nullptr,
                                              secure ? OFTrue : OFFalse, DUL_BLOCK, 0);
    AcceptedConnection::Forget();
    if (cond.bad() && !connection.WasAccepted()) {
        // Nothing was accepted: the number is given back and the loop reports the failure.
        GiveBackAssociationNumber(number);
        acceptFailure_ = cond.text();
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    if (cond.bad()) {
        // A peer that closes the connection during the TLS handshake (a probe of the TLS port)
        // has gone away; nothing failed on this side.
        const bool peerGone = secure && cond == DCMTLS_EC_TLSUnexpectedEofWhileReading;
        if (peerGone)
            ReportAssociation(kInfo, number, "Connection closed during the TLS handshake (%s)", cond.text());
        else
            ReportAssociation(kError, number, "Receiving association request failed (%s)", cond.text());
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    ProcessAssociationRequest(number, assoc, nullptr);
    return EC_Normal;
}

OFCondition DcmBaseSCP::AcceptAssociation(T_ASC_Network* network, bool secure)
{
    const AssociationNumber number = ++associationCounter_;
    int error = 0;
    std::shared_ptr<AssociationThreadState> state;
    AssociationThreadArgs* args = nullptr;
    try {
        state = std::make_shared<AssociationThreadState>();
        state->requestTimeLimit = RequestTimeLimit();
        auto node = std::make_unique<AssociationThreadNode>();
        node->threadId = number;
        node->state = state;
        args = new AssociationThreadArgs{this, nullptr, number, state, network, secure};
        // In the list before the thread starts: the thread's place under the limits is taken
        // on its node. Only this thread touches the node's thread handle.
        AssociationThreadNode& placed = *node;
        threads_->Add(std::move(node), "");
        error = StartAssociationThread(placed, args);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error == 0) {
        // The thread accepts the connection (or finds it gone) at once; the wait has a bound all
        // the same, so that the loop can never hang on it.
        bool failed = false;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->taken.wait_for(lock, std::chrono::seconds(5), [&] { return state->connectionTaken; });
            failed = !state->acceptFailure.empty();
        }
        if (failed) {
            // Nothing was accepted (the connection still waits): the number is given back and
            // the loop reports the failure.
            GiveBackAssociationNumber(number);
            acceptFailure_ = state->AcceptFailure();
        }
        return EC_Normal;
    }
    delete args;
    if (state)
        state->done = true; // no thread: the next purge removes the node

    // No thread: take the connection off the listening socket and close it unread.
    T_ASC_Association* assoc = nullptr;
    AcceptedConnection::Refuse();
    ASC_receiveAssociation(network, &assoc, static_cast<long>(maxPDU_), nullptr, nullptr, secure ? OFTrue : OFFalse,
                           DUL_NOBLOCK, 1);
    AcceptedConnection::Forget();
    const char* peer =
        assoc != nullptr && assoc->params != nullptr ? assoc->params->DULparams.callingPresentationAddress : "";
    ReportAssociation(kError, number, "Cannot create association thread for '%s' (error: %d - %s)", peer, error,
                      Platform::ErrnoText(error));
    DropAndDestroy(assoc);
    return EC_Normal;
}

void DcmBaseSCP::ServeConnection(AssociationNumber number, T_ASC_Network* network, bool secure,
                                 AssociationThreadState* state)
{
    T_ASC_Association* assoc = nullptr;
    OFCondition cond = EC_Normal;
    try {
        // The connection was waiting when this thread started: the wait for it is short.
        AcceptedConnection::Watch(state);
        cond = ASC_receiveAssociation(network, &assoc, static_cast<long>(maxPDU_), nullptr, nullptr,
                                      secure ? OFTrue : OFFalse, DUL_NOBLOCK, 1);
        AcceptedConnection::Forget();
        const bool overdue = state->EndRequestRead();
        if (cond == DUL_NOASSOCIATIONREQUEST) {
            // The caller went away before its connection was accepted.
            state->MarkTaken();
            ReportAssociation(kDebug, number, "No connection waiting (request withdrawn)");
            state->ReleaseSocket();
            DropAndDestroy(assoc);
            return;
        }
        if (cond.bad() && !state->WasAccepted()) {
            // The accept itself failed (no descriptor left, for instance): the accept loop
            // reports it under no association number and pauses.
            state->MarkAcceptFailed(cond.text());
            state->ReleaseSocket();
            DropAndDestroy(assoc);
            return;
        }
        state->MarkTaken();
        if (overdue) {
            // A peer that sends its request (or its TLS handshake) too slowly holds a thread and
            // a descriptor only this long.
            ReportAssociation(kError, number, "Association request not received within %lld s (connection closed)",
                              static_cast<long long>(state->requestTimeLimit.count()));
            state->ReleaseSocket();
            DropAndDestroy(assoc);
            return;
        }
        if (cond.bad()) {
            // A request still being read when the server stops was cut off by the stop; a peer
            // that closes the connection during the TLS handshake (a probe of the TLS port) has
            // gone away: nothing failed on this side.
            if (IsStopRequested())
                ReportAssociation(kInfo, number, "Association request not read to the end (server stopping)");
            else if (secure && cond == DCMTLS_EC_TLSUnexpectedEofWhileReading)
                ReportAssociation(kInfo, number, "Connection closed during the TLS handshake (%s)", cond.text());
            else
                ReportAssociation(kError, number, "Receiving association request failed (%s)", cond.text());
            state->ReleaseSocket();
            DropAndDestroy(assoc);
            return;
        }
        ProcessAssociationRequest(number, assoc, state);
    } catch (...) {
        AcceptedConnection::Forget();
        state->EndRequestRead();
        state->MarkTaken();
        ReportAssociation(kError, number, "Exception while receiving association request (%s)",
                          CurrentExceptionText().c_str());
        state->ReleaseSocket();
        DropAndDestroy(assoc);
    }
}

void DcmBaseSCP::ProcessAssociationRequest(AssociationNumber number, T_ASC_Association* assoc,
                                           AssociationThreadState* state)
{
    // Every way out before the command loop ends the association here; the socket is given up
    // before the association is dropped.
    auto end = [&](bool reject, int type) {
        if (state != nullptr)
            state->ReleaseSocket();
        if (reject)
            RejectAssociation(number, assoc, type);
        else
            DropAndDestroy(assoc);
    };

    T_ASC_Parameters* params = assoc->params;
    const char* callingAETitle = params->DULparams.callingAPTitle;
    // A connection that closes before any PDU (a port probe, a load balancer's health check)
    // comes back from the toolkit as a request without application context or AE titles: there
    // is nothing to verify or to reject.
    if (params->DULparams.applicationContextName[0] == '\0' && callingAETitle[0] == '\0' &&
        params->DULparams.calledAPTitle[0] == '\0') {
        ReportAssociation(kInfo, number, "Connection from %s closed without an association request",
                          params->DULparams.callingPresentationAddress);
        return end(false, 0);
    }
    // Peer text: control characters written out, never a line break.
    const std::string calling = PeerText(callingAETitle);
    ReportAssociation(kInfo, number, "Association received from %s@%s", calling.c_str(),
                      params->DULparams.callingPresentationAddress);
    ReportAssociationRQ(number, params);

    const std::string responding = GetRespondingAETitle(number, assoc);
    ASC_setAPTitles(params, nullptr, nullptr, responding.c_str());

    ReportAssociation(kTrace, number, "(1) Verify application context");
    char context[128] = {};
    if (ASC_getApplicationContextName(params, context, sizeof context).bad() ||
        std::strcmp(context, UID_StandardApplicationContext) != 0) {
        ReportAssociation(kError, number, "Reject association (bad application context)");
        return end(true, kRejectApplicationContext);
    }

    ReportAssociation(kTrace, number, "(2) Verify implementation class UID");
    if (checkImplementationClassUID_ && params->theirImplementationClassUID[0] == '\0') {
        ReportAssociation(kError, number, "Reject association (unknown implementation class UID)");
        return end(true, kRejectImplementationClassUID);
    }

    // Both limits are checked, and the place taken, in one step: requests read at the same time
    // on other threads cannot pass a limit together.
    const bool limited = multiThreadMode_ && threads_ && state != nullptr;
    AssociationThreadList::Reservation place;
    if (limited)
        place = threads_->Reserve(*state, callingAETitle, maxAssociations_, maxAssociationsPerEntity_);

    ReportAssociation(kTrace, number, "(3) Verify maximum association allowed (only in multi threaded mode)");
    if (limited) {
        ReportAssociation(kInfo, number, "Open associations: %i (max associations allowed: %i)", place.open,
                          static_cast<int>(maxAssociations_));
        if (place.result == AssociationThreadList::Reservation::kTotalReached) {
            ReportAssociation(kError, number, "Reject association (maximum associations reached)");
            return end(true, kRejectLimitReached);
        }
    }

    ReportAssociation(kTrace, number,
                      "(4) Verify maximum association allowed per entity (only in multi threaded mode)");
    if (limited) {
        ReportAssociation(kInfo, number, "Open associations for AE '%s': %i (max associations allowed: %i)",
                          calling.c_str(), place.openForAETitle, static_cast<int>(maxAssociationsPerEntity_));
        if (place.result == AssociationThreadList::Reservation::kPerEntityReached) {
            ReportAssociation(kError, number, "Reject association (maximum associations per reached)");
            return end(true, kRejectLimitReached);
        }
    }

    ReportAssociation(kTrace, number, "(5) Verify DICOM Upper Layer parameter (DUL parameter)");
    if (!CheckDULParameters(number, params->DULparams)) {
        ReportAssociation(kError, number, "Reject association (protocol violation)");
        return end(true, kRejectUpperLayerParameters);
    }

    ReportAssociation(kTrace, number, "(6) Verify calling AE title");
    if (!CheckCallingAETitle(callingAETitle)) {
        ReportAssociation(kError, number, "Reject association (bad AE sender)");
        return end(true, kRejectCallingAETitle);
    }

    ReportAssociation(kTrace, number, "(7) Verify called AE title");
    if (!CheckCalledAETitle(params->DULparams.calledAPTitle)) {
        ReportAssociation(kError, number, "Reject association (bad AE receiver)");
        return end(true, kRejectCalledAETitle);
    }

    ReportAssociation(kTrace, number, "(8) Verify service is available (e.g. internal access control)");
    if (!CheckServiceAccess(params)) {
        ReportAssociation(kError, number, "Reject association (bad AE service)");
        return end(true, kRejectServiceAccess);
    }

    ReportAssociation(kTrace, number, "Negotiate association request");
    OFCondition cond = NegotiatePresentationContexts(number, assoc);
    if (cond.bad()) {
        ReportAssociation(kError, number, "Negotiation failed (%s)", cond.text());
        return end(false, 0);
    }
    if (ASC_countAcceptedPresentationContexts(params) == 0) {
        ReportAssociation(kError, number, "Reject association (no accepted presentation context)");
        return end(true, kRejectNoPresentationContext);
    }

    ApplyImplementationIdentity(params);
    if (ASC_acknowledgeAssociation(assoc).bad())
        return end(false, 0);
    ReportAssociationAC(number, params);

    if (state != nullptr)
        ReportAssociation(kTrace, number, "Association thread <%u> spawned for '%s'", number, calling.c_str());
    HandleAssociation(number, assoc, state);
}

int DcmBaseSCP::StartAssociationThread(AssociationThreadNode& node, AssociationThreadArgs* args)
{
    try {
        std::shared_ptr<AssociationThreadState> state = args->state;
        node.thread = std::thread([args, state] {
            AssociationThread(args);
            state->done = true; // the thread's last act
        });
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

void DcmBaseSCP::RejectAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc, int type)
{
    T_ASC_RejectParameters reject = RejectParameters(type);
    OFCondition cond = ASC_rejectAssociation(assoc, &reject);
    if (cond.bad())
        ReportAssociation(kError, associationNumber, "Reject failed (%s)", cond.text());
    else
        ReportAssociationRJ(associationNumber, assoc->params);
    cond = ASC_dropAssociation(assoc);
    if (cond.bad())
        ReportAssociation(kError, associationNumber, "%s", cond.text());
    cond = ASC_destroyAssociation(&assoc);
    if (cond.bad())
        ReportAssociation(kError, associationNumber, "%s", cond.text());
}

void DcmBaseSCP::HandleAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc)
{
    HandleAssociation(associationNumber, assoc, nullptr);
}

void DcmBaseSCP::HandleAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc,
                                   AssociationThreadState* state)
{
    OFCondition cond = EC_Normal;
    bool threw = false;
    try {
        cond = ReceiveAndHandleCommands(associationNumber, assoc);
    } catch (const std::exception& e) {
        threw = true;
        ReportAssociation(kError, associationNumber, "Command loop ended by an exception (%s)", e.what());
    } catch (...) {
        threw = true;
        ReportAssociation(kError, associationNumber, "Command loop ended by an unknown exception");
    }
    if (!threw && cond == DUL_PEERREQUESTEDRELEASE) {
        ReportAssociation(kInfo, associationNumber, "Peer requested release (releasing association)");
        ASC_acknowledgeRelease(assoc);
    } else if (!threw && cond == DUL_PEERABORTEDASSOCIATION) {
        ReportAssociation(kWarn, associationNumber, "Peer aborted association");
    } else {
        // The reason: the toolkit's text of what failed (a malformed or unexpected message, a
        // time-out, a closed connection, a command the router refused).
        if (threw || cond.good())
            ReportAssociation(kError, associationNumber, "DIMSE Failure. Aborting association.");
        else
            ReportAssociation(kError, associationNumber, "DIMSE Failure. Aborting association. (%s)", cond.text());
        ASC_abortAssociation(assoc);
    }
    if (state != nullptr)
        state->ReleaseSocket();
    DropAndDestroy(assoc);
}

unsigned DcmBaseSCP::AssociationThread(AssociationThreadArgs* args)
{
    LogThreadCleanup cleanup; // runs last, on every path
    std::unique_ptr<AssociationThreadArgs> block(args);
    if (!block)
        return 1;
    if (block->scp == nullptr || (block->association == nullptr && block->network == nullptr)) {
        if (block->state)
            block->state->MarkTaken(); // nothing will be accepted: the accept loop goes on
        return 2;
    }
    if (block->association != nullptr)
        block->scp->HandleAssociation(block->associationNumber, block->association, block->state.get());
    else
        block->scp->ServeConnection(block->associationNumber, block->network, block->secure, block->state.get());
    return 0;
}
