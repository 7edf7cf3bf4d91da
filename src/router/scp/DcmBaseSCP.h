#pragma once
// The generic DICOM service-class provider: listening networks (plain TCP and TLS), the accept
// loop (both networks served alike, a time limit on reading each association request, a pause
// after a failed accept), the numbered acceptance checks of every association request with a fixed reject table,
// one thread per accepted association within total and per-entity limits, and the end of each
// association. What is done with an association (the command loop, the presentation-context
// policy, the AE-title checks, the reports, start-up and shut-down) comes from a derived class.

#include "common/AssociationNumber.h"
#include "common/RouterLog.h"
#include "Dicom/core/MaxPdu.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/ofstd/ofcond.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DcmTLSTransportLayer;
class DcmTransportLayer;
class AssociationThreadList;
struct AssociationThreadState;
struct AssociationThreadNode;
class DcmBaseSCP;

// The block handed to a new association thread; the thread deletes it. The thread either serves
// an association received already, or receives the request of a waiting connection on the
// network itself (association null, network set).
struct AssociationThreadArgs {
    DcmBaseSCP* scp = nullptr;
    T_ASC_Association* association = nullptr;
    AssociationNumber associationNumber = 0;
    std::shared_ptr<AssociationThreadState> state;
    T_ASC_Network* network = nullptr;
    bool secure = false;
};

class DcmBaseSCP {
public:
    // Reject types of RejectAssociation (the A-ASSOCIATE-RJ result, source and reason each
    // stands for are in the reject table of the implementation file).
    enum RejectType {
        kRejectLimitReached = 0,
        kRejectThreadNotStarted = 1,
        kRejectApplicationContext = 2,
        kRejectCallingAETitle = 3,
        kRejectCalledAETitle = 4,
        kRejectServiceAccess = 5,
        kRejectImplementationClassUID = 6,
        kRejectNoPresentationContext = 7,
        kRejectUpperLayerParameters = 8,
    };

    // Levels of the report operations (kTrace .. kFatal, the logging library's numbers).
    using enum LogLevels::Level;

    DcmBaseSCP();
    virtual ~DcmBaseSCP();
    DcmBaseSCP(const DcmBaseSCP&) = delete;
    DcmBaseSCP& operator=(const DcmBaseSCP&) = delete;

    // --- supplied by the derived class -------------------------------------------------------
    // The command loop of one accepted association; its condition decides how the association
    // ends (HandleAssociation). Runs on the association's thread: must be thread-safe.
    virtual OFCondition ReceiveAndHandleCommands(AssociationNumber associationNumber, T_ASC_Association* assoc) = 0;
    // Accepts or refuses the proposed presentation contexts. A bad condition drops the request.
    virtual OFCondition NegotiatePresentationContexts(AssociationNumber associationNumber,
                                                      T_ASC_Association* assoc) = 0;
    // The AE title the SCP answers with.
    virtual std::string GetRespondingAETitle(AssociationNumber associationNumber, T_ASC_Association* assoc) = 0;
    // Start-up (sets the parameters through the three setters) and shut-down, on the thread of Run.
    virtual OFCondition Init() = 0;
    virtual OFCondition Exit() = 0;
    virtual bool CheckCallingAETitle(const char* callingAETitle) = 0;
    virtual bool CheckCalledAETitle(const char* calledAETitle) = 0;
    virtual bool CheckServiceAccess(T_ASC_Parameters* params) = 0;
    // Log lines of the server and of one association. Peer text goes in as an argument, never
    // as the format. Called from several threads.
    virtual void ReportGlobal(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual void ReportAssociation(int level, AssociationNumber associationNumber, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    virtual void ReportAssociationRQ(AssociationNumber associationNumber, T_ASC_Parameters* params) = 0;
    virtual void ReportAssociationAC(AssociationNumber associationNumber, T_ASC_Parameters* params) = 0;
    virtual void ReportAssociationRJ(AssociationNumber associationNumber, T_ASC_Parameters* params) = 0;
    // Called on the thread of Run for each network that listens (the plain one first), once both
    // are set up and before the first connection is taken; a network that does not listen (TLS
    // abandoned for want of a usable key or certificate) is not named. Nothing by default.
    virtual void OnListening(int port, bool secure);

    // --- settings ----------------------------------------------------------------------------
    const std::string& GetAETitle() const { return aeTitle_; }
    bool IsInsecureNetworkEnabled() const { return insecureEnabled_; }
    int GetPort() const { return port_; }
    bool IsTLSEnabled() const { return tlsEnabled_; }
    int GetTLSPort() const { return tlsPort_; }
    const char* GetRandomSeedInputFile() const { return Text(randomSeedInputFile_); }
    const char* GetRandomSeedOutputFile() const { return Text(randomSeedOutputFile_); }
    const char* GetTrustedCertificateDir() const { return Text(trustedCertificateDir_); }
    const std::vector<std::string>& GetTrustedCertificateFiles() const { return trustedCertificateFiles_; }
    const char* GetDHParameterFile() const { return Text(dhParameterFile_); }
    const char* GetPrivateKeyPassword() const { return Text(privateKeyPassword_); }
    const char* GetPrivateKeyFile() const { return Text(privateKeyFile_); }
    const char* GetCertificateFile() const { return Text(certificateFile_); }
    const char* GetCipherSuites() const { return Text(cipherSuites_); }
    int GetVerificationMode() const { return verificationMode_; }
    int GetACSETimeout() const { return acseTimeout_; }
    uint32_t GetMaxPDU() const { return maxPDU_; }
    bool IsCheckImplementationClassUID() const { return checkImplementationClassUID_; }
    bool IsMultiThreadMode() const { return multiThreadMode_; }
    uint32_t GetMaxAssociations() const { return maxAssociations_; }
    uint32_t GetMaxAssociationsPerEntity() const { return maxAssociationsPerEntity_; }

    // Checks the upper-layer parameters of a request: calling and called AE title each at most
    // 16 characters.
    virtual bool CheckDULParameters(AssociationNumber associationNumber, const DUL_ASSOCIATESERVICEPARAMETERS& params);

    // Own AE title (1 to 16 characters), plain network on/off and port, TLS on/off and port.
    void SetNetworkParameters(const char* aeTitle, bool insecureEnabled, int port, bool tlsEnabled, int tlsPort);
    void SetAssociationParameters(int acseTimeout, uint32_t maxPDU, bool checkImplementationClassUID,
                                  bool multiThreadMode, uint32_t maxAssociations, uint32_t maxAssociationsPerEntity);
    // TLS files and settings (null or empty: not set). The values are copied.
    void SetTLSParameters(const char* privateKeyFile, const char* certificateFile, const char* privateKeyPassword,
                          const char* trustedCertificateDir, const std::vector<std::string>& trustedCertificateFiles,
                          const char* cipherSuites, const char* randomSeedInputFile, const char* randomSeedOutputFile,
                          int verificationMode, const char* dhParameterFile);

    // --- life ----------------------------------------------------------------------------------
    // The whole server life: Init, networks, accept loop until a stop request or a failure,
    // association threads ended, Exit, networks dropped. Run once per object. True when the
    // final condition is good: the first failure of the run, of Exit or of dropping a network
    // makes it false.
    bool Run();
    // Asks the accept loop to end (seen within about two seconds). Any thread; a request made
    // before Run starts is kept.
    void RequestStop();
    bool IsStopRequested() const { return stopRequested_.load() != 0; }
    bool IsRunning() const { return running_.load() != 0; }
    // True from the moment Init has succeeded and a network listens (the server is reachable)
    // until Run returns. A start-up that fails never sets it.
    bool IsListening() const { return listening_.load() != 0; }
    // The last association number given out (the first request gets 1). A connection that could
    // not be accepted (no descriptor left, for instance) uses up no number.
    AssociationNumber GetAssociationCounter() const { return associationCounter_.load(); }
    // Gives out the next association number for something that is not an association (a spool
    // folder taken up again), so that no association of this run gets it. Any thread.
    AssociationNumber TakeAssociationNumber() { return ++associationCounter_; }
    // Gives back `number`, the last one this loop took, for a connection that was not accepted:
    // unless another number was given out since (a spool folder taken up again, from the
    // forward thread), in which case it stays unused, so that no number is ever given twice.
    void GiveBackAssociationNumber(AssociationNumber number)
    {
        AssociationNumber expected = number;
        associationCounter_.compare_exchange_strong(expected, number - 1);
    }

    // How long the end of Run waits for association threads after shutting their sockets
    // down before it reports them (default 150 s; it then goes on waiting, so no thread ever
    // outlives Exit).
    void SetAssociationJoinTimeout(std::chrono::milliseconds timeout) { joinTimeout_ = timeout; }

    // The thread procedure over an argument block: 1 when the block is missing, 2 when the
    // SCP or both the association and the network are missing, else 0 after serving the
    // association.
    static unsigned AssociationThread(AssociationThreadArgs* args);

protected:
    // One connection waiting on the network. In multi-thread mode it gets its association
    // thread at once, which accepts it, receives the request (and runs the TLS handshake) and
    // makes the checks, so that a slow or silent peer holds up nobody else; the loop waits only
    // until the thread has taken the connection off the listening socket. The request must have
    // arrived whole within the ACSE timeout (60 s when it is 0) from the accept, or the loop
    // shuts the connection down. In single-thread mode the request is received and handled here
    // (each read bounded by the toolkit's time-outs only). Always a good condition (problems end
    // that association only; a failed accept is reported by the loop, which then pauses).
    OFCondition HandleAssociationRequest(T_ASC_Network* network, bool secure);
    // Runs the command loop and ends the association (release, abort by the peer, or abort).
    void HandleAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc);
    // The same on an association thread: its socket is marked gone before the drop.
    void HandleAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc,
                           AssociationThreadState* state);
    void RejectAssociation(AssociationNumber associationNumber, T_ASC_Association* assoc, int type);

    // Starts the thread of an accepted association into node->thread. Returns 0, or the errno
    // value when no thread could be started. A seam for tests.
    virtual int StartAssociationThread(AssociationThreadNode& node, AssociationThreadArgs* args);

private:
    OFCondition AcceptAssociation(T_ASC_Network* network, bool secure);
    // On an association thread: receives the waiting request and serves it.
    void ServeConnection(AssociationNumber associationNumber, T_ASC_Network* network, bool secure,
                         AssociationThreadState* state);
    // The acceptance checks of a received request, the negotiation, the acknowledgement and the
    // command loop. `state` is the association thread's (null in single-thread mode).
    void ProcessAssociationRequest(AssociationNumber associationNumber, T_ASC_Association* assoc,
                                   AssociationThreadState* state);
    static const char* Text(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }
    static std::optional<std::string> Copy(const char* value)
    {
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    }
    OFCondition InitializeTLS();
    void EndAssociationThreads();
    // The bound on reading one association request: the ACSE timeout, or 60 s when it is 0.
    std::chrono::seconds RequestTimeLimit() const;
    // Waits up to a second for a connection on either listening network and says which have one.
    void WaitForConnections(bool& plainWaiting, bool& tlsWaiting);
    // After HandleAssociationRequest: a failed accept is logged (a run of the same failure once,
    // with its count) and sets the pause before the next accept; a good one ends the run.
    void NoteAcceptOutcome();

    std::atomic<uint8_t> running_{0};
    std::atomic<uint8_t> listening_{0};
    std::atomic<uint8_t> stopRequested_{0};
    std::unique_ptr<AssociationThreadList> threads_;
    T_ASC_Network* network_ = nullptr;
    std::unique_ptr<DcmTransportLayer> plainLayer_;
    bool insecureEnabled_ = true;
    int port_ = 104;
    T_ASC_Network* tlsNetwork_ = nullptr;
    std::unique_ptr<DcmTLSTransportLayer> tlsLayer_;
    bool tlsEnabled_ = false;
    int tlsPort_ = 2762;
    std::optional<std::string> privateKeyFile_;
    std::optional<std::string> certificateFile_;
    std::optional<std::string> privateKeyPassword_;
    std::optional<std::string> trustedCertificateDir_;
    std::vector<std::string> trustedCertificateFiles_;
    std::optional<std::string> cipherSuites_{"AES128-SHA:DES-CBC3-SHA"};
    std::optional<std::string> randomSeedInputFile_;
    std::optional<std::string> randomSeedOutputFile_;
    int verificationMode_ = 0;
    std::optional<std::string> dhParameterFile_;
    std::string aeTitle_ = "DCMBASESCP";
    int acseTimeout_ = 30;
    uint32_t maxPDU_ = kDefaultMaxPDU;
    bool checkImplementationClassUID_ = true;
    bool multiThreadMode_ = true;
    uint32_t maxAssociations_ = 10;
    uint32_t maxAssociationsPerEntity_ = 10;
    std::atomic<AssociationNumber> associationCounter_{0};
    std::chrono::milliseconds joinTimeout_{150000};
    // The accept loop's own: why the last accept failed (empty: it did not), the pause before the
    // next accept and the current step of the growing pause, and the failures' log filter.
    std::string acceptFailure_;
    std::chrono::milliseconds acceptPause_{0};
    std::chrono::milliseconds acceptPauseStep_{0};
    RepeatedLogFilter acceptErrors_{
        [this](int level, const std::string& text) { ReportGlobal(level, "%s", text.c_str()); }};
};
