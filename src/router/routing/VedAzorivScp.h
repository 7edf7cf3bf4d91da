#pragma once
// VedAzorivScp: the router's DICOM SCP. The generic SCP (DcmBaseSCP) runs the networks and the
// acceptance steps; this class supplies what makes it a router:
//   - start-up and shut-down: router.xml into theConfiguration, router.log, the start banner,
//     the status block, the port probes, the codecs, the negotiation lists, the plug-ins and
//     forwarding (VedAzorivScp.cpp);
//   - the association policy: AE-title and access checks, the responding AE title and the
//     presentation-context negotiation (VedAzorivScpPolicy.cpp);
//   - the command loop of an accepted association and the report operations
//     (VedAzorivScpCommands.cpp);
//   - the services: C-ECHO (VedAzorivScpEcho.cpp), C-STORE (VedAzorivScpStore.cpp: the receive;
//     the steps on each object are the store pipeline's, StorePipeline.h), C-FIND and C-MOVE
//     (VedAzorivScpRelay.cpp).
//
// Threads: Init, Exit and the policy run on the router thread; the command loop and the handlers
// run on the association threads, several at once. Everything those threads read (the
// configuration, the two lists, the plug-in manager, the status block) is built by Init before
// any network opens and released by Exit after every association thread has ended.

#include "router/scp/DcmBaseSCP.h"
#include "common/DcmStatus.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/dimse.h>

#include <memory>
#include <string>
#include <vector>

class cStoreContext;
class DcmDataset;
class StorePipeline;
namespace DcmPlugin {
class Manager;
}
namespace Dicom {
class DcmForward;
class ReceivedObject;
} // namespace Dicom

// Makes the forward module (not yet initialised); null when memory is exhausted.
std::unique_ptr<Dicom::DcmForward> CreateDcmForward();

class VedAzorivScp : public DcmBaseSCP {
public:
    // The product strings are shown in the start banner. The status block is not opened here.
    VedAzorivScp(const std::string& productName, const std::string& productVersion, const std::string& fileVersion);
    ~VedAzorivScp() override;

    // --- start-up and shut-down (router thread) -------------------------------------------------
    // Reads router.xml into a new theConfiguration, sets up logging and everything the
    // associations need, and sets the network, association and TLS parameters. EC_Normal, or
    // "Configuration error" (module 0, code 5) when router.xml could not be read, or "Failed bind
    // to port" (module 0, code 1) when a configured port is taken.
    OFCondition Init() override;
    // Releases in order what Init built (forwarding, plug-ins, status, lists, codecs,
    // configuration). Always EC_Normal. Also right after a failed Init.
    OFCondition Exit() override;
    // The log set-up from the configuration (defaults without one): router.log only.
    virtual void InitLogging();
    // Fills the four paths of the banner; true.
    bool InitFolders();
    // Fills the transfer-syntax list and the non-storage SOP class list of the negotiation.
    void InitNegotiationLists();
    // Creates the plug-in manager and loads the plug-ins of the program's "plugins" folder.
    void InitPlugins();

    // --- association policy (router thread, one request at a time) -------------------------------
    bool CheckCallingAETitle(const char* callingAETitle) override;
    bool CheckCalledAETitle(const char* calledAETitle) override;
    bool CheckServiceAccess(T_ASC_Parameters* params) override;
    std::string GetRespondingAETitle(AssociationNumber associationNumber, T_ASC_Association* assoc) override;
    OFCondition NegotiatePresentationContexts(AssociationNumber associationNumber, T_ASC_Association* assoc) override;
    OFCondition AcceptStorageContext(AssociationNumber associationNumber, T_ASC_Association* assoc,
                                     const T_ASC_PresentationContext& context, const E_TransferSyntax& preferred);
    OFCondition AcceptUnknownContext(AssociationNumber associationNumber, T_ASC_Association* assoc,
                                     const T_ASC_PresentationContext& context, const E_TransferSyntax& preferred);
    OFCondition AcceptNonStorageContexts(AssociationNumber associationNumber, T_ASC_Association* assoc,
                                         const T_ASC_PresentationContext& context);
    // The called entity's preferred transfer syntax into `preferred` (unchanged when the router
    // itself is called or the entity is not configured).
    void FindPreferredSyntax(AssociationNumber associationNumber, const char* calledAETitle,
                             E_TransferSyntax& preferred);
    // Promiscuous mode: this router offers no setting for it, so it stays off and this returns
    // true.
    bool CheckHosting();

    // --- command loop (association threads) ------------------------------------------------------
    OFCondition ReceiveAndHandleCommands(AssociationNumber associationNumber, T_ASC_Association* assoc) override;

    OFCondition HandleEchoRequest(T_ASC_Association* assoc, AssociationNumber associationNumber,
                                  T_DIMSE_C_EchoRQ* request, unsigned char presentationContextId);
    OFCondition HandleFindRequest(T_ASC_Association* assoc, AssociationNumber associationNumber,
                                  T_DIMSE_C_FindRQ* request, unsigned char presentationContextId);
    OFCondition HandleMoveRequest(T_ASC_Association* assoc, AssociationNumber associationNumber,
                                  T_DIMSE_C_MoveRQ* request, unsigned char presentationContextId);
    // The provider callbacks of the C-FIND and C-MOVE relays (callbackData: the relay context).
    // The first call starts the relay thread; every call answers with the next response that the
    // called entity returned. A cancelled C-FIND is answered with the cancel status at once (the
    // relay runs on to its end); a cancelled C-MOVE is relayed on to the entity's final response.
    static void findSCPCallback(void* callbackData, OFBool cancelled, T_DIMSE_C_FindRQ* request,
                                DcmDataset* requestIdentifiers, int responseCount, T_DIMSE_C_FindRSP* response,
                                DcmDataset** responseIdentifiers, DcmDataset** statusDetail);
    static void moveSCPCallback(void* callbackData, OFBool cancelled, T_DIMSE_C_MoveRQ* request,
                                DcmDataset* requestIdentifiers, int responseCount, T_DIMSE_C_MoveRSP* response,
                                DcmDataset** statusDetail, DcmDataset** responseIdentifiers);
    // Bodies of the relay threads (context: the relay context): run the outgoing C-FIND or C-MOVE.
    // 0 when it succeeded, else 1.
    static unsigned int StartFindSCU(void* context);
    static unsigned int StartMoveSCU(void* context);
    // The C-STORE of an association: PrepareStore makes (first C-STORE) or reuses the
    // association's context through `context`; HandleStoreRequest receives and answers one
    // dataset; FinishStore ends the association's store work and deletes the context (null is
    // allowed). The command loop calls FinishStore once at its end whenever a C-STORE came in.
    void PrepareStore(cStoreContext** context, T_ASC_Association* assoc, AssociationNumber associationNumber,
                      unsigned char presentationContextId);
    OFCondition HandleStoreRequest(T_ASC_Association* assoc, AssociationNumber associationNumber,
                                   T_DIMSE_C_StoreRQ* request, unsigned char presentationContextId,
                                   cStoreContext* context);
    void FinishStore(cStoreContext* context, AssociationNumber associationNumber);
    // A store-provider callback in the toolkit's form (DIMSE_storeProvider), with the
    // association's cStoreContext as user data. The router hands it to no provider:
    // HandleStoreRequest receives each object itself and hands it to the pipeline in the form its
    // receive gave it. Called at the end of a dataset (DIMSE_StoreEnd) with the dataset and a
    // response, it runs the same pipeline (StorePipeline: check, transfer time, pseudonymisation,
    // attribute rules, plug-ins, routing, forwarding) on the dataset as an object read (the dataset stays
    // the caller's) and leaves the status to answer in the response; a null context, or one
    // without SCP, is answered with 0xA700 (logged as an internal error). Any other call does
    // nothing.
    static void storeSCPCallback(void* callbackData, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                                 char* imageFileName, DcmDataset** dataset, T_DIMSE_C_StoreRSP* response,
                                 DcmDataset** statusDetail);
    // Checks a received dataset against its request (StorePipeline::CheckDataset): 0xC000 into
    // `status` for a missing dataset or an invalid SOP Class or Instance UID, 0xA900 for a SOP
    // class other than the request's; otherwise `status` stays as it is.
    void CheckDataset(AssociationNumber associationNumber, T_DIMSE_C_StoreRQ* request, DcmDataset* dataset,
                      unsigned short& status);

    // --- reports (any thread) ----------------------------------------------------------------------
    // "SCP: " + text, and "SCP-<n>: " + text, at the level (0 TRACE .. 40000 ERROR; 50000 FATAL
    // with the reporting source file and line in front; any other level writes nothing).
    void ReportGlobal(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void ReportAssociation(int level, AssociationNumber associationNumber, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    // DEBUG dumps of the association parameters.
    void ReportAssociationRQ(AssociationNumber associationNumber, T_ASC_Parameters* params) override;
    void ReportAssociationAC(AssociationNumber associationNumber, T_ASC_Parameters* params) override;
    void ReportAssociationRJ(AssociationNumber associationNumber, T_ASC_Parameters* params) override;
    // INFO "Server is listening to network port N" or "... to TLS/SSL network port N".
    void OnListening(int port, bool secure) override;
    // TRACE dumps of the responses sent by the providers.
    void dumpFindResponse(AssociationNumber associationNumber, int count, T_DIMSE_C_FindRSP* response,
                          DcmDataset* identifiers);
    void dumpMoveResponse(AssociationNumber associationNumber, int count, T_DIMSE_C_MoveRSP* response,
                          DcmDataset* dataset);
    void dumpStoreResponse(AssociationNumber associationNumber, T_DIMSE_C_StoreRSP* response);

    // --- what Init built, for the handlers ---------------------------------------------------------
    DcmPlugin::Manager* GetPluginManager() const { return pluginManager_.get(); }
    // The forward module; null when forwarding is off or the module could not be made. A module
    // that refused to start is kept (it answers every dataset itself).
    Dicom::DcmForward* GetForward() const { return forward_.get(); }
    const std::vector<std::string>& GetTransferSyntaxes() const { return transferSyntaxes_; }
    bool IsPromiscuous() const { return promiscuous_; }

    // Name of the status block: the one of the router's data folder (DcmStatus::RouterBlockName),
    // or QUENDRA_STATUS_NAME when that is set (so tests never touch the real block).
    static std::string StatusBlockName();

private:
    // Receives the object of a C-STORE request (parsed with its nesting bounded, in the form the
    // store pipeline allows), hands it to the pipeline (StorePipeline), or refuses it when it nests too deep or cannot
    // be read or the memory budget for received data has no room for it, and sends the response.
    // Once the object is done, the association's account gives back all but the buffer kept for
    // the next object. The conditions are those of the toolkit's store provider.
    OFCondition ProvideStore(T_ASC_Association* assoc, AssociationNumber associationNumber,
                             unsigned char presentationContextId, T_DIMSE_C_StoreRQ* request, cStoreContext* context,
                             T_DIMSE_BlockingMode blockMode, int timeout);
    // Hands a received object to the pipeline (null: the router has no configuration) and leaves
    // in `response` the status to answer; the context (null: refused with 0xA700) must be able to
    // carry it (its association and parameters), else it is refused. The context's status takes
    // the response's.
    void AnswerStored(cStoreContext* context, StorePipeline* pipeline, T_DIMSE_C_StoreRQ* request,
                      Dicom::ReceivedObject& object, T_DIMSE_C_StoreRSP& response);
    void RegisterCodecs();
    void UnregisterCodecs();
    // Forwarding: start the forward module when enabled (Init), stop it (Exit).
    void StartForwarding();
    void StopForwarding();
    // A line on standard error for a start-up that ends the router (also seen in the console).
    void StartupFailureNotice(const char* reason);
    // Whether the port is free for the router: "Failed bind to port" with an ERROR when another
    // program answers on it.
    OFCondition ProbePort(int port);

    std::string rootFolder_;
    std::string configurationFile_;
    std::string logFile_;
    std::string pluginFile_;
    std::string productName_;
    std::string productVersion_;
    std::string fileVersion_;
    bool promiscuous_ = false;
    std::string hostedAETitle_;
    DcmStatus status_;
    std::unique_ptr<DcmPlugin::Manager> pluginManager_;
    std::unique_ptr<Dicom::DcmForward> forward_;
    std::vector<std::string> transferSyntaxes_;
    std::vector<std::string> nonStorageSOPClasses_;
};
