// VedAzorivScp: C-STORE. Each dataset is received into memory and answered; as long as nothing
// routes or forwards it, the answer is the warning 0xB006.

#include "VedAzorivScp.h"

#include "DcmConfiguration.h"
#include "RouterConfiguration.h"
#include "StoreContext.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmnet/dimse.h>

namespace {

// Runs for each progress step of a C-STORE, but acts only at the end, once a dataset has been
// received. With no context it answers 0xA700. Otherwise it answers the warning 0xB006 and copies
// that status into the context.
void StoreCallback(void* callbackData, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ*, char*,
                   DcmDataset** dataset, T_DIMSE_C_StoreRSP* response, DcmDataset**)
{
    // Calls made while data is still arriving, or made with no dataset, leave the response as the
    // toolkit set it.
    if (progress == nullptr || progress->state != DIMSE_StoreEnd || dataset == nullptr || *dataset == nullptr)
        return;
    auto* context = static_cast<cStoreContext*>(callbackData);
    if (context == nullptr) {
        response->DimseStatus = 0xA700;
        return;
    }
    context->scp->ReportAssociation(DcmBaseSCP::kDebug, context->associationId,
                                    "Dataset not routed (report warning status)");
    response->DimseStatus = 0xB006;
    context->scp->dumpStoreResponse(static_cast<int>(context->associationId), response);
    // context->status then matches the status that was sent, so code reading the context later
    // sees 0xB006.
    context->status = response->DimseStatus;
}

} // namespace

// Only allocates a new context when *context is null. The new context then belongs to the caller
// until it is passed to FinishStore. noRouting is set when the called AE title is the router's
// own.
void VedAzorivScp::PrepareStore(cStoreContext** context, T_ASC_Association* assoc, unsigned number,
                                unsigned char presentationContextId)
{
    try {
        // An existing context is kept as it is and only its timer restarts. Its
        // presentationContextId and noRouting keep their first values.
        if (*context != nullptr) {
            (*context)->stopWatch.Restart();
            return;
        }
        *context = new cStoreContext(this, assoc, number);
        ReportAssociation(kTrace, number, "Prepare C-STORE context");
        (*context)->presentationContextId = presentationContextId;
        (*context)->status = 0;
        // If the association, its parameters or the configuration is missing, noRouting keeps its
        // default.
        if (assoc != nullptr && assoc->params != nullptr && theConfiguration != nullptr &&
            theConfiguration->aetitle == assoc->params->DULparams.calledAPTitle)
            (*context)->noRouting = true;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while preparing store request");
    }
}

// Receives into a local DcmFileFormat, so the dataset is dropped on return. The store response is
// set by StoreCallback, which gets context as its callback data; a null context makes it answer
// 0xA700.
OFCondition VedAzorivScp::HandleStoreRequest(T_ASC_Association* assoc, const unsigned number,
                                             T_DIMSE_C_StoreRQ* request, unsigned char presentationContextId,
                                             cStoreContext* context)
{
    ReportAssociation(kTrace, number, "Handle store request");
    if (assoc == nullptr || request == nullptr) {
        ReportAssociation(kError, number, "Association data not available (abort request)");
        if (context != nullptr)
            context->status = 0xC000;
        return DIMSE_NULLKEY;
    }
    try {
        if (context != nullptr)
            context->stopWatch.Restart();
        // A timeout above zero selects non-blocking mode with that timeout; for example,
        // dimsetimeout 30 gives DIMSE_NONBLOCKING and 30. Zero, a negative value or no
        // configuration gives blocking mode with 0.
        const int timeout = theConfiguration != nullptr ? theConfiguration->dimsetimeout : 0;
        DcmFileFormat file;
        DcmDataset* dataset = file.getDataset();
        OFCondition cond = DIMSE_storeProvider(assoc, presentationContextId, request, nullptr, 0, &dataset,
                                               StoreCallback, context, timeout > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING,
                                               timeout > 0 ? timeout : 0);
        if (cond.bad())
            ReportAssociation(kError, number, "C-STORE failed (%s)", cond.text());
        return cond;
    } catch (...) {
        ReportAssociation(kError, number, "Exception while handling C-STORE (abort)");
        if (context != nullptr)
            context->status = 0xA700;
        return DIMSE_OUTOFRESOURCES;
    }
}

// Frees the context that PrepareStore allocated; a null context is allowed, since deleting null
// does nothing.
void VedAzorivScp::FinishStore(cStoreContext* context, int number)
{
    try {
        delete context;
    } catch (...) {
        ReportAssociation(kError, static_cast<uint32_t>(number), "Exception while finishing store request");
    }
}
