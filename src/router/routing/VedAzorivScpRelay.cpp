// VedAzorivScp: C-FIND and C-MOVE. The router answers no query itself: a request addressed to a
// configured entity is relayed to it and every response of that entity goes back to the
// requester, one by one as it arrives. The association's thread runs the handler and the
// toolkit's provider, whose callback takes the responses from the relay SCU's queue; the relay
// thread, started by the first callback, runs the outgoing C-FIND or C-MOVE and fills that queue.
// Requests addressed to the router's own AE title are not answered.

#include "router/routing/VedAzorivScp.h"

#include "router/routing/BoundedReceive.h"

#include "Dicom/core/DcmConditions.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/scu/DcmFindScu.h"
#include "Dicom/scu/DcmMoveScu.h"
#include "Dicom/scu/DcmPseudo.h"
#include "router/routing/RelayContext.h"
#include "router/routing/RouterConfiguration.h"
#include "common/RouterLog.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstring>
#include <string>
#include <system_error>

namespace {

using FindContext = cRelayContext<T_DIMSE_C_FindRQ, DcmFindScu>;
using MoveContext = cRelayContext<T_DIMSE_C_MoveRQ, DcmMoveScu>;

// The entity a request is relayed to, and the AE titles of the incoming association.
struct RelayTarget {
    DcmEntity entity;
    std::string calling;
    std::string called;
};

// The checks both relays make before anything is built. `kind` is "find" or "move". On success
// `target` holds the called entity and the calling AE title (mapped when AE-title mapping is on).
OFCondition PrepareRelay(VedAzorivScp& scp, T_ASC_Association* assoc, AssociationNumber number, const void* request,
                         const char* kind, RelayTarget& target)
{
    scp.ReportAssociation(DcmBaseSCP::kTrace, number, "Handle %s request", kind);
    if (assoc == nullptr || assoc->params == nullptr || request == nullptr) {
        scp.ReportAssociation(DcmBaseSCP::kError, number, "Association data not available (abort request)");
        return DIMSE_NULLKEY;
    }
    if (theConfiguration == nullptr) {
        scp.ReportAssociation(DcmBaseSCP::kError, number, "Internal error - no configuration (abort request)");
        return DIMSE_OUTOFRESOURCES;
    }
    const DcmConfiguration& config = *theConfiguration;
    target.called = assoc->params->DULparams.calledAPTitle;
    target.calling = assoc->params->DULparams.callingAPTitle;
    if (target.called == config.aetitle) {
        scp.ReportAssociation(DcmBaseSCP::kWarn, number, "Called aetitle is router aetitle (abort request)");
        return DUL_ILLEGALREQUEST;
    }
    scp.ReportAssociation(DcmBaseSCP::kTrace, number, "Prepare %s context", kind);
    if (!config.entities.FindEntity(target.called, target.entity)) {
        scp.ReportAssociation(DcmBaseSCP::kError, number,
                              "Configuration error - cannot find called entity (abort request)");
        return DIMSE_OUTOFRESOURCES;
    }
    return EC_Normal;
}

// The relay SCU's set-up from the configuration; it does not connect.
template <typename Scu>
OFCondition InitRelayScu(Scu& scu, T_ASC_Association* assoc, RelayTarget& target)
{
    const DcmConfiguration& config = *theConfiguration;
    if (config.enableaemapping)
        target.calling = config.aemapping.GetEntry(target.calling);
    // The relay's message dumps show no patient name while pseudonymisation is on.
    scu.SetHidePatientNames(config.enablepseudo);
    return scu.Init(assoc->params, target.calling.c_str(), &target.entity, config.trustedcertificatedir,
                    config.trustedcertfiles, config.cyphersuites, config.readseedfile, config.writeseedfile,
                    static_cast<unsigned long>(config.maxpdu), config.acsetimeout, config.dimsetimeout);
}

T_DIMSE_BlockingMode ProviderBlockMode()
{
    return theConfiguration->dimsetimeout > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING;
}

int ProviderTimeout()
{
    return theConfiguration->dimsetimeout > 0 ? theConfiguration->dimsetimeout : 0;
}

bool PseudonymisationEnabled()
{
    return theConfiguration != nullptr && theConfiguration->enablepseudo;
}

// Starts the relay thread on the context; false when the thread could not be created.
template <typename Context>
bool StartRelayThread(Context* context, unsigned int (*body)(void*))
{
    try {
        context->thread = std::thread([context, body] { body(context); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The first call of a provider callback: the relay keeps its own copy of the request identifier
// and its thread starts.
template <typename Context, typename Request>
bool StartRelay(Context* context, Request* request, DcmDataset* requestIdentifiers, unsigned int (*body)(void*))
{
    context->request = request;
    if (requestIdentifiers != nullptr)
        context->requestIdentifiers = std::make_unique<DcmDataset>(*requestIdentifiers);
    return StartRelayThread(context, body);
}

// The toolkit's C-FIND and C-MOVE providers, with the request's identifier received with its
// nesting bounded (BoundedReceive). An identifier nested too deep is refused: one final response
// "unable to process", no relay. Otherwise the loop is the toolkit's: a C-CANCEL-RQ is looked for
// before every response, the callback fills the response, and it is sent until the status is no
// longer pending.
template <class Request, class Response, class Callback, class Send>
OFCondition ProvideRelay(VedAzorivScp& scp, AssociationNumber number, T_ASC_Association* assoc, unsigned char presIdCmd,
                         Request* request, Callback callback, void* callbackData, T_DIMSE_BlockingMode blockMode,
                         int timeout, Uint16 pending, bool (*isPending)(Uint16), Uint16 cancelStatus,
                         Uint16 refusedStatus, Send send)
{
    // The identifier's memory is the process's budget's until the relay is done with it.
    Dicom::ReceiveBudget::Account memory;
    BoundedReceive received = ReceiveBoundedDataset(assoc, presIdCmd, blockMode, timeout, memory);
    if (received.condition.bad())
        return received.condition;
    Response response;
    std::memset(&response, 0, sizeof response);
    if (!received.dataset) {
        scp.ReportAssociation(LogLevels::kError, number, "Identifier refused (nested deeper than %d levels)",
                              Dicom::kMaxSequenceNesting);
        response.DimseStatus = refusedStatus;
        return send(assoc, presIdCmd, request, &response, nullptr, nullptr);
    }

    DcmDataset* requestIds = received.dataset.release();
    DcmDataset* responseIds = nullptr;
    DcmDataset* statusDetail = nullptr;
    bool cancelled = false;
    bool normal = true;
    int responseCount = 0;
    OFCondition cond = EC_Normal;
    response.DimseStatus = pending;
    while (cond.good() && isPending(response.DimseStatus) && normal) {
        ++responseCount;
        cond = DIMSE_checkForCancelRQ(assoc, presIdCmd, request->MessageID);
        if (cond.good()) {
            response.DimseStatus = cancelStatus;
            cancelled = true;
        } else if (cond != DIMSE_NODATAAVAILABLE) {
            normal = false; // the association failed: the loop ends with that condition
        }
        if (!normal)
            break;
        cond = EC_Normal;
        callback(callbackData, cancelled ? OFTrue : OFFalse, request, requestIds, responseCount, &response,
                 &responseIds, &statusDetail);
        if (cancelled) {
            response.DimseStatus = cancelStatus;
            if (responseIds != nullptr) {
                delete requestIds;
                requestIds = nullptr;
            }
        }
        cond = send(assoc, presIdCmd, request, &response, responseIds, statusDetail);
        delete responseIds;
        responseIds = nullptr;
        delete statusDetail;
        statusDetail = nullptr;
    }
    delete requestIds;
    delete responseIds;
    return cond;
}

} // namespace

// ---- C-FIND -------------------------------------------------------------------------------------

OFCondition VedAzorivScp::HandleFindRequest(T_ASC_Association* assoc, AssociationNumber number,
                                            T_DIMSE_C_FindRQ* request, unsigned char presentationContextId)
{
    try {
        RelayTarget target;
        OFCondition cond = PrepareRelay(*this, assoc, number, request, "find", target);
        if (cond.bad())
            return cond;

        auto context = std::make_unique<FindContext>(this, number);
        context->association = assoc;
        context->request = request;
        context->presentationContextId = presentationContextId;
        context->status = STATUS_Success;
        context->scu = std::make_unique<DcmFindScu>(number);

        ReportAssociation(kTrace, number, "Init C-FIND scu");
        cond = InitRelayScu(*context->scu, assoc, target);
        if (cond.good()) {
            cond = ProvideRelay<T_DIMSE_C_FindRQ, T_DIMSE_C_FindRSP>(
                *this, number, assoc, presentationContextId, request, findSCPCallback, context.get(),
                ProviderBlockMode(), ProviderTimeout(), STATUS_FIND_Pending_MatchesAreContinuing,
                [](Uint16 status) { return DICOM_PENDING_STATUS(status) != 0; },
                STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest, STATUS_FIND_Failed_UnableToProcess,
                DIMSE_sendFindResponse);
            if (cond.bad())
                ReportAssociation(kError, number, "C-FIND failed (%s)", cond.text());
        } else {
            ReportAssociation(kError, number, "Initializing of C-FIND scu failed (%s)", cond.text());
        }

        // The relay may still be talking to the entity (after a cancel, or when the requester
        // went away): wait for it before the SCU goes.
        context->Join();
        context.reset();
        return cond;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling C-FIND request");
        return DIMSE_OUTOFRESOURCES;
    }
}

void VedAzorivScp::findSCPCallback(void* callbackData, OFBool cancelled, T_DIMSE_C_FindRQ* request,
                                   DcmDataset* requestIdentifiers, int responseCount, T_DIMSE_C_FindRSP* response,
                                   DcmDataset** responseIdentifiers, DcmDataset** /*statusDetail*/)
{
    auto* context = static_cast<FindContext*>(callbackData);
    if (context == nullptr || context->scp == nullptr) {
        OFLOG_ERROR(RouterLogger(), "SCP-0: Internal error (no context)");
        response->DimseStatus = STATUS_FIND_Refused_OutOfResources;
        return;
    }
    VedAzorivScp& scp = *context->scp;
    const AssociationNumber number = context->associationId;
    const bool pseudo = PseudonymisationEnabled();

    // After a C-CANCEL-RQ the provider answers with the cancel status and ends: that response
    // carries no identifier (the requester would not read it). A relay already started runs on to
    // its end; the handler waits for it.
    if (cancelled) {
        response->DimseStatus = STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest;
        *responseIdentifiers = nullptr;
        scp.ReportAssociation(kDebug, number, "C-FIND cancelled by the requester");
        scp.dumpFindResponse(number, responseCount, response, nullptr);
        return;
    }

    if (responseCount == 1) {
        if (pseudo && requestIdentifiers != nullptr) {
            const OFCondition cond =
                DcmPseudo(number).PseudonymizeFindRequest(*requestIdentifiers, theConfiguration->enablesearchforall);
            if (IsCondition(cond, EC_SearchForAllNotAllowed)) {
                response->DimseStatus = STATUS_FIND_Failed_UnableToProcess;
                scp.ReportAssociation(kError, number, "C-FIND rejection (%s)", cond.text());
                scp.dumpFindResponse(number, responseCount, response, nullptr);
                return;
            }
            if (cond.bad()) {
                // The patient's name could not be taken out of the request: it does not leave.
                response->DimseStatus = STATUS_FIND_Refused_OutOfResources;
                scp.ReportAssociation(kError, number, "C-FIND request not relayed, pseudonymization failed (%s)",
                                      cond.text());
                scp.dumpFindResponse(number, responseCount, response, nullptr);
                return;
            }
        }
        if (!StartRelay(context, request, requestIdentifiers, &VedAzorivScp::StartFindSCU)) {
            response->DimseStatus = STATUS_FIND_Refused_OutOfResources;
            scp.ReportAssociation(kError, number, "Failed to spawn thread to for SCU");
            scp.dumpFindResponse(number, responseCount, response, nullptr);
            return;
        }
    }

    std::unique_ptr<DcmDataset> identifier;
    try {
        if (!context->scu) {
            response->DimseStatus = STATUS_FIND_Failed_UnableToProcess;
            scp.ReportAssociation(kError, number, "Internal error (no findscu)");
            scp.dumpFindResponse(number, responseCount, response, nullptr);
            return;
        }
        for (;;) {
            std::unique_ptr<DcmFindResponse> record = context->scu->GetNextResponse();
            if (!record) {
                scp.ReportAssociation(kWarn, number, "C-FIND result empty");
                response->DimseStatus = STATUS_FIND_Refused_OutOfResources;
                break;
            }
            if (record->identifier) {
                identifier = std::move(record->identifier);
                const char* called = context->association->params->DULparams.calledAPTitle;
                if (identifier->putAndInsertString(DCM_RetrieveAETitle, called, OFTrue).bad())
                    scp.ReportAssociation(kWarn, number, "Failed to add AE-Title to responding dataset");
                if (pseudo) {
                    const OFCondition cond = DcmPseudo(number).PseudonymizeDataset(*identifier);
                    // EC_TagNotFound leaves the name empty; any other failure may have left the
                    // real name in place, so this match is not passed on.
                    if (cond.bad() && cond != EC_TagNotFound) {
                        scp.ReportAssociation(kError, number, "C-FIND response dropped, pseudonymization failed (%s)",
                                              cond.text());
                        identifier.reset();
                        continue;
                    }
                }
            }
            response->DimseStatus = record->status;
            break;
        }
    } catch (...) {
        scp.ReportAssociation(kError, number, "Exception while handling find responses");
        response->DimseStatus = STATUS_FIND_Refused_OutOfResources;
        identifier.reset();
    }

    // The provider sends the identifier with the response and deletes it.
    *responseIdentifiers = identifier.release();
    scp.dumpFindResponse(number, responseCount, response, *responseIdentifiers);
}

unsigned int VedAzorivScp::StartFindSCU(void* data)
{
    LogThreadCleanup cleanup;
    auto* context = static_cast<FindContext*>(data);
    const AssociationNumber number = context != nullptr ? context->associationId : 0;
    try {
        if (context == nullptr || context->scu == nullptr) {
            OFLOG_ERROR(RouterLogger(), "SCP-" << number << ": Context data not available to start C-FIND");
            return 1;
        }
        OFLOG_TRACE(RouterLogger(), "SCP-" << number << ": Start C-FIND routing");
        return context->scu->Find(context->request, context->requestIdentifiers.get()).good() ? 0 : 1;
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "SCP-" << number << ": Exception while starting C-FIND scu thread");
        return 1;
    }
}

// ---- C-MOVE -------------------------------------------------------------------------------------

OFCondition VedAzorivScp::HandleMoveRequest(T_ASC_Association* assoc, AssociationNumber number,
                                            T_DIMSE_C_MoveRQ* request, unsigned char presentationContextId)
{
    // An exception ends the handler with the condition of the last step that completed, so the
    // command loop goes on.
    OFCondition last = EC_Normal;
    try {
        RelayTarget target;
        OFCondition cond = PrepareRelay(*this, assoc, number, request, "move", target);
        if (cond.bad())
            return cond;

        auto context = std::make_unique<MoveContext>(this, number);
        context->association = assoc;
        context->request = request;
        context->presentationContextId = presentationContextId;
        context->status = STATUS_Success;
        context->scu = std::make_unique<DcmMoveScu>(number);

        ReportAssociation(kTrace, number, "Init C-MOVE scu");
        cond = InitRelayScu(*context->scu, assoc, target);
        last = cond;
        if (cond.good()) {
            // The toolkit's move callback takes the status detail before the identifiers.
            auto callback = [](void* data, OFBool cancelled, T_DIMSE_C_MoveRQ* rq, DcmDataset* ids, int count,
                               T_DIMSE_C_MoveRSP* rsp, DcmDataset** responseIds, DcmDataset** detail) {
                moveSCPCallback(data, cancelled, rq, ids, count, rsp, detail, responseIds);
            };
            cond = ProvideRelay<T_DIMSE_C_MoveRQ, T_DIMSE_C_MoveRSP>(
                *this, number, assoc, presentationContextId, request, callback, context.get(), ProviderBlockMode(),
                ProviderTimeout(), STATUS_MOVE_Pending_SubOperationsAreContinuing,
                [](Uint16 status) { return status == STATUS_MOVE_Pending_SubOperationsAreContinuing; },
                STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication, STATUS_MOVE_Failed_UnableToProcess,
                DIMSE_sendMoveResponse);
            last = cond;
            if (cond.bad())
                ReportAssociation(kError, number, "C-MOVE failed (%s)", cond.text());
        } else {
            ReportAssociation(kError, number, "%s", cond.text());
        }

        context->Join();
        context.reset();
        return cond;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling move request");
        return last;
    }
}

void VedAzorivScp::moveSCPCallback(void* callbackData, OFBool /*cancelled*/, T_DIMSE_C_MoveRQ* request,
                                   DcmDataset* requestIdentifiers, int responseCount, T_DIMSE_C_MoveRSP* response,
                                   DcmDataset** /*statusDetail*/, DcmDataset** responseIdentifiers)
{
    *responseIdentifiers = nullptr;
    auto* context = static_cast<MoveContext*>(callbackData);
    if (context == nullptr) {
        OFLOG_ERROR(RouterLogger(), "SCP-0: No access to move context");
        response->DimseStatus = STATUS_MOVE_Failed_UnableToProcess;
        return;
    }
    const AssociationNumber number = context->associationId;
    if (context->scp == nullptr) {
        OFLOG_ERROR(RouterLogger(), "SCP-" << number << ": No access to router (abort)");
        response->DimseStatus = STATUS_MOVE_Failed_UnableToProcess;
        return;
    }
    VedAzorivScp& scp = *context->scp;

    // The C-MOVE identifier is not pseudonymised.
    if (responseCount == 1 && !StartRelay(context, request, requestIdentifiers, &VedAzorivScp::StartMoveSCU)) {
        response->DimseStatus = STATUS_MOVE_Failed_UnableToProcess;
        scp.ReportAssociation(kError, number, "Failed to spawn thread to for SCU");
        scp.dumpMoveResponse(number, responseCount, response, nullptr);
        return;
    }
    if (!context->scu) {
        response->DimseStatus = STATUS_MOVE_Failed_UnableToProcess;
        scp.ReportAssociation(kError, number, "Internal error (no move scu)");
        scp.dumpMoveResponse(number, responseCount, response, nullptr);
        return;
    }

    try {
        std::unique_ptr<DcmMoveResponse> record = context->scu->GetNextResponse();
        if (!record) {
            // The move SCU sent nothing (no connection, no accepted context, no identifier): a
            // failure ends the provider's loop.
            scp.ReportAssociation(kWarn, number, "C-MOVE result empty");
            response->DimseStatus = STATUS_MOVE_Failed_UnableToProcess;
        } else {
            response->DimseStatus = record->status;
            response->NumberOfRemainingSubOperations = record->remaining;
            response->NumberOfCompletedSubOperations = record->completed;
            response->NumberOfFailedSubOperations = record->failed;
            response->NumberOfWarningSubOperations = record->warning;
            response->opts |= O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS | O_MOVE_NUMBEROFFAILEDSUBOPERATIONS |
                              O_MOVE_NUMBEROFWARNINGSUBOPERATIONS;
            // Remaining sub-operations belong to pending and cancel responses only.
            if (record->status == STATUS_MOVE_Pending_SubOperationsAreContinuing ||
                record->status == STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication)
                response->opts |= O_MOVE_NUMBEROFREMAININGSUBOPERATIONS;
            else
                response->opts &= ~O_MOVE_NUMBEROFREMAININGSUBOPERATIONS;
        }
    } catch (...) {
        response->DimseStatus = STATUS_MOVE_Warning_SubOperationsCompleteOneOrMoreFailures;
    }
    scp.dumpMoveResponse(number, responseCount, response, nullptr);
}

unsigned int VedAzorivScp::StartMoveSCU(void* data)
{
    LogThreadCleanup cleanup;
    auto* context = static_cast<MoveContext*>(data);
    const AssociationNumber number = context != nullptr ? context->associationId : 0;
    try {
        if (context == nullptr || context->scu == nullptr) {
            OFLOG_ERROR(RouterLogger(), "SCP-" << number << ": Context data not available to start C-MOVE");
            return 1;
        }
        OFLOG_TRACE(RouterLogger(), "SCP-" << number << ": Start C-MOVE routing");
        return context->scu->Move(context->request, context->requestIdentifiers.get()).good() ? 0 : 1;
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "SCP-" << number << ": Exception in C-MOVE request handling");
        return 1;
    }
}
