/*
 * Runs a DICOM association acceptor. The Set methods store the network, association and TLS
 * settings; Run then calls the derived Init, opens a plain network, a TLS network or both, and
 * polls them until a stop is requested or a step fails. Each request goes through
 * HandleAssociationRequest, which checks it in a fixed order and negotiates through the derived
 * class. The request is then rejected, served on the accept thread, or handed to a new thread
 * tracked in an AssociationThreadList. Threads share only an AssociationThreadState with the loop,
 * and Run ends them all before it calls Exit and drops the networks.
 */
#include "DcmBaseSCP.h"

#include "AssociationThreadList.h"
#include "ErrnoText.h"
#include "core/DcmConditions.h"
#include "core/ImplementationIdentity.h"
#include "core/MaxPdu.h"
#include "core/TlsLayerSetup.h"
#include "RouterLog.h"

#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmtls/tlscond.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Upper bound for maxAssociations; a value outside 1 to 100 falls back to kDefaultMaxAssociations.
constexpr uint32_t kMaxAssociationsLimit = 100;
constexpr uint32_t kDefaultMaxAssociations = 20;
// Longest AE title accepted, both for the server's own title and for the titles in a request.
constexpr size_t kMaxAETitleLength = 16;

// The reject table: result, source and reason of each reject type; every other type is type 5.
T_ASC_RejectParameters RejectParameters(int type)
{
    // Only the limit and application-context rejects are transient; a thread failure and a title
    // mismatch are permanent.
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
    default:
        return {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_NOREASON};
    }
}

// Takes the pointer by reference and nulls it, so a caller cannot destroy the same association
// twice; null does nothing.
void DropAndDestroy(T_ASC_Association*& assoc)
{
    if (assoc == nullptr)
        return;
    ASC_dropAssociation(assoc);
    ASC_destroyAssociation(&assoc);
    assoc = nullptr;
}

// The toolkit keeps a connection's socket protected; a derived name reaches it.
struct TransportSocket : DcmTransportConnection {
    static int Of(DcmTransportConnection* connection)
    {
        // A pointer to member named through the derived class still points into the base, so it
        // can be applied to any connection object.
        DcmNativeSocketType (DcmTransportConnection::*get)() = &TransportSocket::getSocket;
        return static_cast<int>((connection->*get)());
    }
};

int AssociationSocket(T_ASC_Association* assoc)
{
    // Gives -1 when there is no association, no upper-layer association or no transport
    // connection.
    if (assoc == nullptr || assoc->DULassociation == nullptr)
        return -1;
    DcmTransportConnection* connection = DUL_getTransportConnection(assoc->DULassociation);
    return connection ? TransportSocket::Of(connection) : -1;
}

} // namespace

DcmBaseSCP::DcmBaseSCP() = default;

DcmBaseSCP::~DcmBaseSCP()
{
    // A server that never ran its loop to the end may still hold threads or networks.
    m_threads.reset();
    // Threads are joined before the networks are dropped, and the TLS layer is released last
    // because the TLS network uses it.
    if (m_tlsNetwork != nullptr)
        ASC_dropNetwork(&m_tlsNetwork);
    if (m_network != nullptr)
        ASC_dropNetwork(&m_network);
    m_tlsLayer.reset();
}

// ---- settings ---------------------------------------------------------------------------------

void DcmBaseSCP::SetNetworkParameters(const char* aeTitle, bool insecureEnabled, int port, bool tlsEnabled,
                                      int tlsPort)
{
    // An invalid title only warns and leaves the previous m_aeTitle in place; a 17-character
    // title, for example, is refused.
    if (aeTitle == nullptr)
        ReportGlobal(kWarn, "Cannot set AE title (invalid parameter)");
    else if (*aeTitle == '\0')
        ReportGlobal(kWarn, "Cannot set AE title (zero length)");
    else if (std::strlen(aeTitle) > kMaxAETitleLength)
        ReportGlobal(kWarn, "Cannot set AE title to '%s' (length exceeds maximum length of %d)", aeTitle,
                     static_cast<int>(kMaxAETitleLength));
    else
        m_aeTitle = aeTitle;

    m_insecureEnabled = insecureEnabled;
    m_port = port;
    m_tlsEnabled = tlsEnabled;
    // A TLS port equal to an enabled plain port is refused, and the previous m_tlsPort stays. With
    // the plain network off, the same number is allowed.
    if (insecureEnabled && tlsPort == port)
        ReportGlobal(kWarn, "Cannot set TLS/SSL network listen port to %d (assigned as insecure network port)", port);
    else
        m_tlsPort = tlsPort;
}

void DcmBaseSCP::SetAssociationParameters(int acseTimeout, uint32_t maxPDU, bool checkImplementationClassUID,
                                          bool multiThreadMode, uint32_t maxAssociations,
                                          uint32_t maxAssociationsPerEntity)
{
    m_acseTimeout = acseTimeout;
    m_checkImplementationClassUID = checkImplementationClassUID;
    m_multiThreadMode = multiThreadMode;

    // An out-of-range maxPDU leaves the previous value in place.
    if (!IsValidMaxPDU(maxPDU))
        ReportGlobal(kWarn, "Cannot set maxPDU to %d (not in range between %d-%d)", static_cast<int>(maxPDU),
                     static_cast<int>(kMinMaxPDU), static_cast<int>(kMaxMaxPDU));
    else
        m_maxPDU = maxPDU;

    if (multiThreadMode) {
        if (maxAssociations < 1 || maxAssociations > kMaxAssociationsLimit) {
            ReportGlobal(kWarn, "Cannot set 'MaxAsssociations' to %d (not in range 1-%d; default %d is used)",
                         static_cast<int>(maxAssociations), static_cast<int>(kMaxAssociationsLimit),
                         static_cast<int>(kDefaultMaxAssociations));
            m_maxAssociations = kDefaultMaxAssociations;
        } else {
            m_maxAssociations = maxAssociations;
        }
        // The per-entity limit is checked against the overall limit just set: 25 overall with 30
        // per entity gives a per-entity limit of 25.
        if (maxAssociationsPerEntity < 1 || maxAssociationsPerEntity > m_maxAssociations) {
            ReportGlobal(kWarn,
                         "Cannot set 'maxAssociationsPerEntity' to %d (not in range 1-%d; default %d is used)",
                         static_cast<int>(maxAssociationsPerEntity), static_cast<int>(m_maxAssociations),
                         static_cast<int>(m_maxAssociations));
            m_maxAssociationsPerEntity = m_maxAssociations;
        } else {
            m_maxAssociationsPerEntity = maxAssociationsPerEntity;
        }
    } else {
        // Single-thread mode caps both limits at 1 and lets 0 through unchanged, though the limits
        // are checked only when a thread list exists.
        if (maxAssociations > 1) {
            ReportGlobal(kWarn, "Value 'MaxAsssociations' ignored (single thread mode enabled)");
            m_maxAssociations = 1;
        } else {
            m_maxAssociations = maxAssociations;
        }
        if (maxAssociationsPerEntity > 1) {
            ReportGlobal(kWarn, "Value 'MaxAsssociationsPerEntity' ignored (single thread mode enabled)");
            m_maxAssociationsPerEntity = 1;
        } else {
            m_maxAssociationsPerEntity = maxAssociationsPerEntity;
        }
    }
}

void DcmBaseSCP::SetTLSParameters(const char* privateKeyFile, const char* certificateFile,
                                  const char* privateKeyPassword, const char* trustedCertificateDir,
                                  const std::vector<std::string>& trustedCertificateFiles, const char* cipherSuites,
                                  const char* randomSeedInputFile, const char* randomSeedOutputFile,
                                  int verificationMode, const char* dhParameterFile)
{
    // A missing key or certificate only warns; the values are stored anyway, and the failure shows
    // when InitializeTLS runs.
    if (m_tlsEnabled) {
        if (privateKeyFile == nullptr || *privateKeyFile == '\0')
            ReportGlobal(kWarn, "Value 'PrivateKeyFile' is empty (TLS/SSL will fail)");
        if (certificateFile == nullptr || *certificateFile == '\0')
            ReportGlobal(kWarn, "Value 'CertificateFile' is empty (TLS/SSL will fail)");
    }
    m_privateKeyFile = Copy(privateKeyFile);
    m_certificateFile = Copy(certificateFile);
    m_privateKeyPassword = Copy(privateKeyPassword);
    m_trustedCertificateDir = Copy(trustedCertificateDir);
    m_trustedCertificateFiles.clear();
    m_trustedCertificateFiles = trustedCertificateFiles;
    m_cipherSuites = Copy(cipherSuites);
    m_randomSeedInputFile = Copy(randomSeedInputFile);
    m_randomSeedOutputFile = Copy(randomSeedOutputFile);
    m_verificationMode = verificationMode;
    m_dhParameterFile = Copy(dhParameterFile);
}

bool DcmBaseSCP::CheckDULParameters(uint32_t associationNumber, const DUL_ASSOCIATESERVICEPARAMETERS& params)
{
    // strnlen bounded by the field size keeps the count inside the fixed buffer even when it lacks
    // a terminator.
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

void DcmBaseSCP::RequestStop()
{
    // A request that finds the flag already set changes nothing.
    uint8_t expected = 0;
    m_stopRequested.compare_exchange_strong(expected, 1);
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
        // Port 0 keeps the plain network closed even when it is enabled.
        if (m_insecureEnabled && m_port != 0) {
            cond = ASC_initializeNetwork(NET_ACCEPTOR, m_port, m_acseTimeout, &m_network);
            if (cond.bad()) {
                ReportGlobal(kError, "Cannot initialize default network (%s)", cond.text());
                networksOk = false;
            }
        }
        // TLS needs a port of its own only while the plain network is in use.
        if (networksOk && m_tlsEnabled && m_tlsPort != 0 && (!m_insecureEnabled || m_tlsPort != m_port))
            cond = InitializeTLS();
        // A server that listens nowhere (plain network off, TLS abandoned) has failed to start.
        if (networksOk && cond.good() && m_network == nullptr && m_tlsNetwork == nullptr) {
            // This case is reached, for example, when the plain network is disabled and the TLS
            // settings are rejected: InitializeTLS then returns a good condition but opens no
            // network.
            ReportGlobal(kError, "No network to listen on (plain network disabled, TLS network not initialized)");
            cond = EC_ConfigurationError;
        }
        // The thread list exists only when start-up succeeded in multi-thread mode, which is why
        // every later multi-thread check also tests m_threads.
        if (networksOk && cond.good() && m_multiThreadMode)
            m_threads = std::make_unique<AssociationThreadList>();
    }

    // m_running is set even after a failed start, so the loop reports the error and the common
    // teardown runs; m_listening is set only on success.
    m_running = 1;
    if (cond.good())
        m_listening = 1;
    for (;;) {
        if (cond.bad()) {
            ReportGlobal(kError, "An error occurred; shutdown server (%s)", cond.text());
            break;
        }
        if (IsStopRequested()) {
            ReportGlobal(kDebug, "Received shutdown signal (stop server)");
            break;
        }
        // Each call waits up to one second, so an idle loop sees the stop flag within about two
        // seconds. The plain network is polled first, and while it has a request the TLS network
        // waits for the next pass.
        if (m_network != nullptr && ASC_associationWaiting(m_network, 1)) {
            ReportGlobal(kDebug, "Association received (insecure)");
            cond = HandleAssociationRequest(m_network, false);
        } else if (m_tlsNetwork != nullptr && ASC_associationWaiting(m_tlsNetwork, 1)) {
            ReportGlobal(kDebug, "Association received (secure)");
            cond = HandleAssociationRequest(m_tlsNetwork, true);
        }
        // Finished threads are joined on every pass, so the counts used for the limits stay
        // current.
        if (m_multiThreadMode && m_threads)
            m_threads->Purge();
        // The random seed is written on every pass while TLS is up and an output file is set.
        if (m_tlsLayer && m_randomSeedOutputFile) {
            if (m_tlsLayer->canWriteRandomSeed()) {
                if (!m_tlsLayer->writeRandomSeed(m_randomSeedOutputFile->c_str()))
                    ReportGlobal(kWarn, "Cannot write random seed file '%s', ignoring",
                                 m_randomSeedOutputFile->c_str());
            } else {
                ReportGlobal(kWarn, "Cannot write random seed, ignoring");
            }
        }
    }

    if (m_multiThreadMode && m_threads) {
        // Purge first, so only threads still running are shut down and counted.
        m_threads->Purge();
        EndAssociationThreads();
    }
    // The result keeps the first failure: of the run, of Exit or of dropping a network.
    OFCondition result = cond;
    cond = Exit();
    if (result.good())
        result = cond;
    // Both networks are dropped on every path, and their pointers are cleared afterwards so the
    // destructor does not drop them again.
    OFCondition dropped = ASC_dropNetwork(&m_network);
    if (dropped.bad()) {
        ReportGlobal(kError, "Cannot drop default network (%s)", dropped.text());
        if (result.good())
            result = dropped;
    }
    dropped = ASC_dropNetwork(&m_tlsNetwork);
    if (dropped.bad()) {
        ReportGlobal(kError, "Cannot drop TLS network (%s)", dropped.text());
        if (result.good())
            result = dropped;
    }
    m_network = nullptr;
    m_tlsNetwork = nullptr;
    ReportGlobal(kDebug, "Server stopped");
    m_listening = 0;
    m_running = 0;
    LogThreadCleanup cleanup;
    return result.good();
}

void DcmBaseSCP::EndAssociationThreads()
{
    const int open = m_threads->Count();
    if (open > 0) {
        // Wake every association thread out of its reads and writes, then wait for them: no
        // thread may use the objects that Exit releases.
        ReportGlobal(kDebug, "Closing %d open association(s)", open);
        m_threads->ShutdownAll();
        // WaitAll gives up after m_joinTimeout, but the reset below still joins every thread, so
        // Run can block for longer than that.
        if (!m_threads->WaitAll(m_joinTimeout))
            ReportGlobal(kError, "%d association thread(s) did not end within %lld s, still waiting",
                         m_threads->Count(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(m_joinTimeout).count()));
    }
    m_threads.reset(); // joins every thread
}

OFCondition DcmBaseSCP::InitializeTLS()
{
    auto layer = std::make_unique<DcmTLSTransportLayer>(NET_ACCEPTOR, GetRandomSeedInputFile(), OFTrue);
    // A layer that tests false did not initialise, and this is reported as memory exhaustion.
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
    // Rejected TLS settings are not an error: the server runs without TLS, and Run fails only if
    // no plain network is open either.
    if (!ConfigureTlsLayer(*layer, settings,
                           [this](int level, const std::string& text) { ReportGlobal(level, "%s", text.c_str()); })) {
        ReportGlobal(kDebug, "TLS: Secure transport layer not initialized (requests to port %u will fail)",
                     static_cast<unsigned>(m_tlsPort));
        return EC_Normal;
    }

    OFCondition cond = ASC_initializeNetwork(NET_ACCEPTOR, m_tlsPort, m_acseTimeout, &m_tlsNetwork);
    if (cond.bad()) {
        ReportGlobal(kError, "TLS: Cannot initialize TLS network (%s)", cond.text());
        return cond;
    }
    // The network receives a raw pointer. The layer moves into m_tlsLayer only after this call
    // succeeds; on failure the network is dropped first and the layer is freed on return.
    cond = ASC_setTransportLayer(m_tlsNetwork, layer.get(), 0);
    if (cond.bad()) {
        ReportGlobal(kError, "TLS: Failed to set secure transport layer (%s)", cond.text());
        ASC_dropNetwork(&m_tlsNetwork);
        m_tlsNetwork = nullptr;
        return cond;
    }
    m_tlsLayer = std::move(layer);
    ReportGlobal(kDebug, "TLS: Secure transport layer initialized");
    return EC_Normal;
}

// ---- one association request ------------------------------------------------------------------

OFCondition DcmBaseSCP::HandleAssociationRequest(T_ASC_Network* network, bool secure)
{
    // Every request takes a new number, accepted or not, so the numbers of accepted associations
    // in the log can have gaps.
    const uint32_t number = ++m_associationCounter;
    T_ASC_Association* assoc = nullptr;
    OFCondition cond = ASC_receiveAssociation(network, &assoc, static_cast<long>(m_maxPDU), nullptr, nullptr,
                                              secure ? OFTrue : OFFalse, DUL_BLOCK, 0);
    if (cond.bad()) {
        // A peer that closes the connection during the TLS handshake (a probe of the TLS port)
        // has gone away; nothing failed on this side.
        const bool peerGone = secure && cond == DCMTLS_EC_TLSUnexpectedEofWhileReading;
        if (peerGone)
            ReportAssociation(kInfo, number, "Connection closed during the TLS handshake (%s)", cond.text());
        else
            ReportAssociation(kError, number, "Receiving association request failed (%s)", cond.text());
        // Every failure or reject path in this method returns EC_Normal, so one bad connection
        // never ends the accept loop.
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    T_ASC_Parameters* params = assoc->params;
    const char* callingAETitle = params->DULparams.callingAPTitle;
    // A connection that closes before any PDU (a port probe, a load balancer's health check)
    // comes back from the toolkit as a request without application context or AE titles: there
    // is nothing to verify or to reject.
    if (params->DULparams.applicationContextName[0] == '\0' && callingAETitle[0] == '\0' &&
        params->DULparams.calledAPTitle[0] == '\0') {
        ReportAssociation(kInfo, number, "Connection from %s closed without an association request",
                          params->DULparams.callingPresentationAddress);
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    ReportAssociation(kInfo, number, "Association received from %s@%s", callingAETitle,
                      params->DULparams.callingPresentationAddress);
    ReportAssociationRQ(number, params);

    // The responding title is set before any check, so a reject also carries it.
    const std::string responding = GetRespondingAETitle(number, assoc);
    ASC_setAPTitles(params, nullptr, nullptr, responding.c_str());

    ReportAssociation(kTrace, number, "(1) Verify application context");
    char context[128] = {};
    // A failed read of the context name counts as a wrong context.
    if (ASC_getApplicationContextName(params, context, sizeof context).bad() ||
        std::strcmp(context, UID_StandardApplicationContext) != 0) {
        ReportAssociation(kError, number, "Reject association (bad application context)");
        RejectAssociation(number, assoc, kRejectApplicationContext);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "(2) Verify implementation class UID");
    // Only an empty implementation class UID is refused, and only when the check is enabled.
    if (m_checkImplementationClassUID && params->theirImplementationClassUID[0] == '\0') {
        ReportAssociation(kError, number, "Reject association (unknown implementation class UID)");
        RejectAssociation(number, assoc, kRejectImplementationClassUID);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "(3) Verify maximum association allowed (only in multi threaded mode)");
    if (m_multiThreadMode && m_threads) {
        const int open = m_threads->Count();
        ReportAssociation(kInfo, number, "Open associations: %i (max associations allowed: %i)", open,
                          static_cast<int>(m_maxAssociations));
        // The count includes finished threads not yet purged. With a limit of 25 and 25 open, the
        // next request is rejected.
        if (static_cast<uint32_t>(open) >= m_maxAssociations) {
            ReportAssociation(kError, number, "Reject association (maximum associations reached)");
            RejectAssociation(number, assoc, kRejectLimitReached);
            return EC_Normal;
        }
    }

    ReportAssociation(kTrace, number,
                      "(4) Verify maximum association allowed per entity (only in multi threaded mode)");
    if (m_multiThreadMode && m_threads) {
        // Titles are compared exactly, so titles that differ in case or padding count separately.
        const int open = m_threads->CountByAETitle(callingAETitle);
        ReportAssociation(kInfo, number, "Open associations for AE '%s': %i (max associations allowed: %i)",
                          callingAETitle, open, static_cast<int>(m_maxAssociationsPerEntity));
        if (static_cast<uint32_t>(open) >= m_maxAssociationsPerEntity) {
            ReportAssociation(kError, number, "Reject association (maximum associations per reached)");
            RejectAssociation(number, assoc, kRejectLimitReached);
            return EC_Normal;
        }
    }

    ReportAssociation(kTrace, number, "(5) Verify DICOM Upper Layer parameter (DUL parameter)");
    // The length check comes after the limits, so an overlong title that also exceeds a limit is
    // rejected as limit reached.
    if (!CheckDULParameters(number, params->DULparams)) {
        ReportAssociation(kError, number, "Reject association (protocol violation)");
        RejectAssociation(number, assoc, kRejectUpperLayerParameters);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "(6) Verify calling AE title");
    if (!CheckCallingAETitle(callingAETitle)) {
        ReportAssociation(kError, number, "Reject association (bad AE sender)");
        RejectAssociation(number, assoc, kRejectCallingAETitle);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "(7) Verify called AE title");
    if (!CheckCalledAETitle(params->DULparams.calledAPTitle)) {
        ReportAssociation(kError, number, "Reject association (bad AE receiver)");
        RejectAssociation(number, assoc, kRejectCalledAETitle);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "(8) Verify service is available (e.g. internal access control)");
    if (!CheckServiceAccess(params)) {
        ReportAssociation(kError, number, "Reject association (bad AE service)");
        RejectAssociation(number, assoc, kRejectServiceAccess);
        return EC_Normal;
    }

    ReportAssociation(kTrace, number, "Negotiate association request");
    cond = NegotiatePresentationContexts(number, assoc);
    // A failed negotiation drops the association without sending a reject.
    if (cond.bad()) {
        ReportAssociation(kError, number, "Negotiation failed (%s)", cond.text());
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    // Negotiation can succeed yet accept nothing, for example when the peer proposes only abstract
    // syntaxes that the derived class does not offer.
    if (ASC_countAcceptedPresentationContexts(params) == 0) {
        ReportAssociation(kError, number, "Reject association (no accepted presentation context)");
        RejectAssociation(number, assoc, kRejectNoPresentationContext);
        return EC_Normal;
    }

    ApplyImplementationIdentity(params);
    if (ASC_acknowledgeAssociation(assoc).bad()) {
        DropAndDestroy(assoc);
        return EC_Normal;
    }
    ReportAssociationAC(number, params);

    // Without a thread list the association is served on the accept thread, and no other request
    // is accepted until it ends.
    if (!(m_multiThreadMode && m_threads)) {
        HandleAssociation(number, assoc);
        return EC_Normal;
    }

    // Copy the calling AE title: the association belongs to its thread once that has started.
    char callingCopy[sizeof params->DULparams.callingAPTitle + 1] = {};
    // The extra byte and the zeroed buffer keep the copy terminated even when the source fills its
    // whole field.
    std::strncpy(callingCopy, callingAETitle, sizeof callingCopy - 1);
    int error = 0;
    std::unique_ptr<AssociationThreadNode> node;
    AssociationThreadArgs* args = nullptr;
    try {
        auto state = std::make_shared<AssociationThreadState>();
        // The socket number is taken before the thread starts, so ShutdownAll can reach it while
        // the thread owns the association.
        state->socket = AssociationSocket(assoc);
        node = std::make_unique<AssociationThreadNode>();
        node->threadId = number;
        node->state = state;
        args = new AssociationThreadArgs{this, assoc, number, state};
        // Once the thread starts it owns args and, through them, the association; on success the
        // node holds the std::thread.
        error = StartAssociationThread(*node, args);
    } catch (const std::bad_alloc&) {
        // An allocation failure before the thread starts is reported like the errno ENOMEM.
        error = ENOMEM;
    }
    if (error == 0) {
        m_threads->Add(std::move(node), callingCopy);
        ReportAssociation(kTrace, number, "Association thread <%d> spawned for '%s'", static_cast<int>(number),
                          callingCopy);
        return EC_Normal;
    }
    // args is deleted only here, where no thread took it; deleting null does nothing.
    delete args;
    // The association is already acknowledged: it can only be aborted now.
    ReportAssociation(kError, number, "Cannot create association thread for '%s' (error: %d - %s)", callingCopy,
                      error, plat::ErrnoText(error));
    ASC_abortAssociation(assoc);
    DropAndDestroy(assoc);
    return EC_Normal;
}

int DcmBaseSCP::StartAssociationThread(AssociationThreadNode& node, AssociationThreadArgs* args)
{
    try {
        std::shared_ptr<AssociationThreadState> state = args->state;
        // AssociationThread frees args along with the state pointer inside them, so the lambda
        // keeps its own copy of the state for the final store.
        node.thread = std::thread([args, state] {
            AssociationThread(args);
            state->done = true; // the thread's last act
        });
    } catch (const std::system_error& e) {
        // A code of 0 is reported as EAGAIN, so the caller never mistakes a failure for success.
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

void DcmBaseSCP::RejectAssociation(uint32_t associationNumber, T_ASC_Association* assoc, int type)
{
    T_ASC_RejectParameters reject = RejectParameters(type);
    // The drop and destroy below run even when the reject fails, and each failure is reported
    // separately.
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

void DcmBaseSCP::HandleAssociation(uint32_t associationNumber, T_ASC_Association* assoc)
{
    HandleAssociation(associationNumber, assoc, nullptr);
}

void DcmBaseSCP::HandleAssociation(uint32_t associationNumber, T_ASC_Association* assoc,
                                   AssociationThreadState* state)
{
    // Starting at EC_IllegalCall makes an exception in the command loop take the abort branch
    // below.
    OFCondition cond = EC_IllegalCall;
    try {
        cond = ReceiveAndHandleCommands(associationNumber, assoc);
    } catch (const std::exception& e) {
        ReportAssociation(kError, associationNumber, "Command loop ended by an exception (%s)", e.what());
    } catch (...) {
        ReportAssociation(kError, associationNumber, "Command loop ended by an unknown exception");
    }
    // Only a release requested by the peer is acknowledged, and only an abort by the peer is left
    // alone; any other condition, a good one included, ends in an abort.
    if (cond == DUL_PEERREQUESTEDRELEASE) {
        ReportAssociation(kInfo, associationNumber, "Peer requested release (releasing association)");
        ASC_acknowledgeRelease(assoc);
    } else if (cond == DUL_PEERABORTEDASSOCIATION) {
        ReportAssociation(kWarn, associationNumber, "Peer aborted association");
    } else {
        ReportAssociation(kError, associationNumber, "DIMSE Failure. Aborting association.");
        ASC_abortAssociation(assoc);
    }
    // The socket is marked released before the association is destroyed, so a later ShutdownAll
    // does not act on a descriptor that is already closed.
    if (state != nullptr)
        state->ReleaseSocket();
    DropAndDestroy(assoc);
}

unsigned DcmBaseSCP::AssociationThread(AssociationThreadArgs* args)
{
    LogThreadCleanup cleanup; // runs last, on every path
    // Ownership is taken first, so args is freed on every return path, the early ones included.
    std::unique_ptr<AssociationThreadArgs> block(args);
    if (!block)
        return 1;
    if (block->association == nullptr || block->scp == nullptr)
        return 2;
    block->scp->HandleAssociation(block->associationNumber, block->association, block->state.get());
    return 0;
}
