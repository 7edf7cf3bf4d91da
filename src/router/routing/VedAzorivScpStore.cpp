// VedAzorivScp: C-STORE reception. Each object is received into memory, in the form the store
// pipeline allows (Dicom::ReceivedObject: read; read with its bytes kept; only scanned); when it
// has arrived, the receive hands it to the pipeline (StorePipeline, on the router's handlers:
// RouterStoreHandlers.h), which runs the router's steps on it, and answers with the status the
// pipeline gives (the destination's answer when the object was routed). All of it runs on the
// association's thread, except the spooling of an object whose bytes are kept, which runs on a
// thread of its own while the object is routed and reads only those bytes.

#include "router/routing/VedAzorivScp.h"

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForward.h"
#include "router/routing/BoundedReceive.h"
#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/DcmStatusText.h"
#include "router/routing/RouterConfiguration.h"
#include "router/routing/RouterStoreHandlers.h"
#include "common/RouterLog.h"
#include "router/routing/StoreContext.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

std::string CalledAETitle(T_ASC_Association* assoc)
{
    return assoc != nullptr && assoc->params != nullptr ? assoc->params->DULparams.calledAPTitle : "";
}

std::string CallingAETitle(T_ASC_Association* assoc)
{
    return assoc != nullptr && assoc->params != nullptr ? assoc->params->DULparams.callingAPTitle : "";
}

// An object without the association's context: refused, reported without an SCP, with the
// number 0.
void RefuseWithoutContext(T_DIMSE_C_StoreRSP& response)
{
    OFLOG_ERROR(RouterLogger(), "SCP-0: Internal error (no context data)");
    response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
}

} // namespace

void VedAzorivScp::PrepareStore(cStoreContext** context, T_ASC_Association* assoc, AssociationNumber number,
                                unsigned char presentationContextId)
{
    try {
        if (*context != nullptr) {
            // The routing decision holds for the whole association.
            (*context)->stopWatch.Restart();
            return;
        }
        *context = new cStoreContext(this, assoc, number);
        cStoreContext& store = **context;
        ReportAssociation(kTrace, number, "Prepare C-STORE context");

        const std::string called = CalledAETitle(assoc);
        std::string calling = CallingAETitle(assoc);
        store.presentationContextId = presentationContextId;
        store.status = STATUS_Success;

        if (theConfiguration == nullptr)
            throw std::logic_error("no configuration");
        const DcmConfiguration& config = *theConfiguration;
        if (called == config.aetitle) {
            store.noRouting = true;
            return;
        }

        DcmEntity destination;
        if (!config.entities.FindEntity(called, destination)) {
            store.status = STATUS_STORE_Refused_OutOfResources;
            ReportAssociation(kError, number, "Configuration error - cannot find called entity (abort request)");
            return;
        }

        store.storeScu = std::make_unique<DcmStoreScu>(number);
        if (config.enableaemapping)
            calling = config.aemapping.GetEntry(calling);
        const OFCondition init = store.storeScu->Init(
            assoc->params, &config.codecparams, calling.c_str(), &destination, config.trustedcertificatedir,
            config.trustedcertfiles, config.cyphersuites, config.readseedfile, config.writeseedfile,
            static_cast<unsigned long>(config.maxpdu), config.acsetimeout, config.dimsetimeout);
        if (init.bad())
            ReportAssociation(kError, number, "Initializing of C-STORE scu failed (%s)", init.text());
    } catch (...) {
        ReportAssociation(kError, number, "Exception while preparing store request");
    }
}

OFCondition VedAzorivScp::HandleStoreRequest(T_ASC_Association* assoc, AssociationNumber number,
                                             T_DIMSE_C_StoreRQ* request, unsigned char presentationContextId,
                                             cStoreContext* context)
{
    ReportAssociation(kTrace, number, "Handle store request");
    if (assoc == nullptr || request == nullptr) {
        ReportAssociation(kError, number, "Association data not available (abort request)");
        if (context != nullptr)
            context->status = STATUS_STORE_Error_CannotUnderstand;
        return DIMSE_NULLKEY;
    }
    try {
        if (!dcmIsaStorageSOPClassUID(request->AffectedSOPClassUID)) {
            // Received and processed all the same; the callback reports it as a previous error.
            if (context != nullptr)
                context->status = kStatusStoreRefusedSopClass;
            status_.CountError(DcmStatus::ServiceStore);
        }
        if (context != nullptr)
            context->stopWatch.Restart();

        const int timeout = theConfiguration != nullptr ? theConfiguration->dimsetimeout : 0;
        const OFCondition cond =
            ProvideStore(assoc, number, presentationContextId, request, context,
                         timeout > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING, timeout > 0 ? timeout : 0);
        if (cond.bad())
            ReportAssociation(kError, number, "C-STORE failed (%s)", cond.text());
        return cond;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling C-STORE (abort)");
        if (context != nullptr)
            context->status = STATUS_STORE_Refused_OutOfResources;
        return DIMSE_OUTOFRESOURCES;
    }
}

OFCondition VedAzorivScp::ProvideStore(T_ASC_Association* assoc, AssociationNumber number,
                                       unsigned char presentationContextId, T_DIMSE_C_StoreRQ* request,
                                       cStoreContext* context, T_DIMSE_BlockingMode blockMode, int timeout)
{
    // The response, as the toolkit's store provider makes it.
    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof response);
    response.DimseStatus = STATUS_Success;
    response.MessageIDBeingRespondedTo = request->MessageID;
    response.DataSetType = DIMSE_DATASET_NULL;
    OFStandard::strlcpy(response.AffectedSOPClassUID, request->AffectedSOPClassUID,
                        sizeof response.AffectedSOPClassUID);
    OFStandard::strlcpy(response.AffectedSOPInstanceUID, request->AffectedSOPInstanceUID,
                        sizeof response.AffectedSOPInstanceUID);
    response.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
    if (request->opts & O_STORE_RQ_BLANK_PADDING)
        response.opts |= O_STORE_RSP_BLANK_PADDING;
    if (dcmPeerRequiresExactUIDCopy.get())
        response.opts |= O_STORE_PEER_REQUIRES_EXACT_UID_COPY;

    // The pipeline the object goes through, on the router's handlers: none when the association
    // has no context (or the router no configuration); the object is then read, and refused.
    std::optional<RouterStorePipeline> store;
    if (context != nullptr && theConfiguration != nullptr)
        store.emplace(*this, *context, *theConfiguration, &response);
    StorePipeline* const pipeline = store ? &store->Pipeline() : nullptr;

    // The pipeline decides the object's form: kept as the bytes it arrived in when nothing can
    // change it and it is routed; only scanned (its nesting and UIDs), not read, when besides no
    // forward rule needs its values and the destination takes it as it comes. Every object is
    // gathered in the association's buffer.
    using Form = Dicom::ReceivedObject::Form;
    const E_TransferSyntax syntax = AcceptedTransferSyntax(assoc, presentationContextId);
    std::vector<unsigned char> noContextBuffer;
    Dicom::ReceiveBudget::Account noContextMemory;
    std::vector<unsigned char>& buffer = context != nullptr ? context->receiveBuffer : noContextBuffer;
    Dicom::ReceiveBudget::Account& memory = context != nullptr ? context->memory : noContextMemory;
    // Once the object is done (it and its dataset are gone when this returns, answered or not), a
    // large buffer is freed and the account keeps only what the buffer still holds.
    struct Settle {
        std::vector<unsigned char>& buffer;
        Dicom::ReceiveBudget::Account& memory;
        ~Settle()
        {
            memory.Shrink(buffer);
            memory.Settle(buffer.capacity());
        }
    } settle{buffer, memory};
    const Form most =
        pipeline != nullptr ? pipeline->AllowedForm(request->AffectedSOPClassUID, syntax, Form::Scanned) : Form::Read;
    ReceivedStore received =
        ReceiveStoredObject(assoc, presentationContextId, blockMode, timeout, buffer, most, memory);
    // A dataset that arrived but cannot be read is refused below; the association goes on.
    if (received.condition.bad() && !received.unreadable)
        return received.condition;
    if (received.object) {
        // Things may have changed while it came: the toolkit then reads it after all.
        if (pipeline != nullptr && pipeline->LimitForm(*received.object, request->AffectedSOPClassUID, &memory).bad())
            return makeDcmnetCondition(DIMSEC_RECEIVEFAILED, OF_error, "DIMSE Failed to receive message");
        ReportAssociation(kDebug, number,
                          received.object->GetForm() == Form::Scanned ? "Dataset scanned, not read" : "Dataset read");
        AnswerStored(context, pipeline, request, *received.object, response);
    } else {
        // Refused before the deep parse, cut short or unreadable, or without room in the memory
        // budget: nothing of it is kept, routed or forwarded.
        if (received.overBudget)
            ReportAssociation(kError, number, "Dataset refused (%s)", received.parseError.text());
        else if (received.unreadable)
            ReportAssociation(kError, number, "Dataset refused (cannot be read: %s)", received.parseError.text());
        else
            ReportAssociation(kError, number, "Dataset refused (nested deeper than %d levels)",
                              Dicom::kMaxSequenceNesting);
        response.DimseStatus = STATUS_STORE_Refused_OutOfResources;
        if (context != nullptr)
            context->status = response.DimseStatus;
        dumpStoreResponse(number, &response);
    }
    return DIMSE_sendStoreResponse(assoc, presentationContextId, request, &response, nullptr);
}

void VedAzorivScp::storeSCPCallback(void* callbackData, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                                    char* /*imageFileName*/, DcmDataset** received, T_DIMSE_C_StoreRSP* response,
                                    DcmDataset** /*statusDetail*/)
{
    if (progress == nullptr || progress->state != DIMSE_StoreEnd || received == nullptr || *received == nullptr ||
        response == nullptr)
        return;
    auto* context = static_cast<cStoreContext*>(callbackData);
    if (context == nullptr) {
        RefuseWithoutContext(*response);
        return;
    }
    if (context->scp == nullptr) {
        OFLOG_ERROR(RouterLogger(), "SCP-" << context->associationId << ": Internal error (no access to context data)");
        response->DimseStatus = STATUS_STORE_Refused_OutOfResources;
        return;
    }
    Dicom::ReceivedObject object = Dicom::ReceivedObject::Borrowed(**received);
    std::optional<RouterStorePipeline> store;
    if (theConfiguration != nullptr)
        store.emplace(*context->scp, *context, *theConfiguration, response);
    context->scp->AnswerStored(context, store ? &store->Pipeline() : nullptr, request, object, *response);
}

void VedAzorivScp::AnswerStored(cStoreContext* context, StorePipeline* pipeline, T_DIMSE_C_StoreRQ* request,
                                Dicom::ReceivedObject& object, T_DIMSE_C_StoreRSP& response)
{
    if (context == nullptr) {
        RefuseWithoutContext(response);
        return;
    }
    const AssociationNumber number = context->associationId;
    if (IsErrorStatus(context->status))
        ReportAssociation(kWarn, number, "Previous status is error status (ignored)");
    if (context->association == nullptr || context->association->params == nullptr) {
        ReportAssociation(kError, number,
                          context->association == nullptr ? "Source association gone"
                                                          : "Invalid association parameter");
        response.DimseStatus = context->status = STATUS_STORE_Refused_OutOfResources;
        dumpStoreResponse(number, &response);
        return;
    }
    if (pipeline == nullptr) {
        ReportAssociation(kError, number, "Internal error (no access to context data)");
        response.DimseStatus = context->status = STATUS_STORE_Refused_OutOfResources;
        return;
    }
    const DUL_ASSOCIATESERVICEPARAMETERS& peers = context->association->params->DULparams;
    const StoreCall call{number,
                         peers.callingAPTitle,
                         peers.calledAPTitle,
                         request != nullptr ? request->AffectedSOPClassUID : "",
                         request != nullptr ? request->AffectedSOPInstanceUID : "",
                         context->stopWatch};
    response.DimseStatus = context->status = pipeline->Run(call, object, &context->memory);
}

void VedAzorivScp::CheckDataset(AssociationNumber number, T_DIMSE_C_StoreRQ* request, DcmDataset* dataset,
                                unsigned short& status)
{
    ScpStoreReports reports(*this, nullptr);
    StorePipeline::CheckDataset(reports, number, request != nullptr ? request->AffectedSOPClassUID : nullptr, dataset,
                                status);
}

void VedAzorivScp::FinishStore(cStoreContext* context, AssociationNumber number)
{
    try {
        // Forwarding learns that the association is complete: its spooled datasets may go.
        if (theConfiguration != nullptr && theConfiguration->enableforward) {
            if (Dicom::DcmForward* module = GetForward())
                module->AssocFinished(number);
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while finishing store request");
    }
    try {
        if (context != nullptr) {
            if (context->storeScu) {
                context->storeScu->CloseAssociation(EC_Normal);
                context->storeScu.reset();
            }
            delete context;
        }
    } catch (...) {
        ReportAssociation(kError, number, "Exception while finishing store request");
    }
}
