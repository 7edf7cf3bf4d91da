// VedAzorivScp: C-FIND and C-MOVE. Queries addressed to the router itself are not answered; the
// relay of a query to the called entity is not part of this build, so such requests end the
// association without a response.

#include "VedAzorivScp.h"

#include "DcmConfiguration.h"
#include "RouterConfiguration.h"

#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/dimse.h>

namespace {

// The checks both relays make before anything is sent. `kind` is "find" or "move", `service`
// "C-FIND" or "C-MOVE".
OFCondition CheckRelay(VedAzorivScp& scp, T_ASC_Association* assoc, unsigned number, const void* request,
                       const char* kind, const char* service)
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
    const std::string called = assoc->params->DULparams.calledAPTitle;
    if (called == theConfiguration->aetitle) {
        scp.ReportAssociation(DcmBaseSCP::kWarn, number, "Called aetitle is router aetitle (abort request)");
        return DUL_ILLEGALREQUEST;
    }
    scp.ReportAssociation(DcmBaseSCP::kTrace, number, "Prepare %s context", kind);
    DcmEntity entity;
    if (!theConfiguration->entities.FindEntity(called, entity)) {
        scp.ReportAssociation(DcmBaseSCP::kError, number,
                              "Configuration error - cannot find called entity (abort request)");
        return DIMSE_OUTOFRESOURCES;
    }
    scp.ReportAssociation(DcmBaseSCP::kError, number, "%s relay not available (abort request)", service);
    return DIMSE_OUTOFRESOURCES;
}

} // namespace

OFCondition VedAzorivScp::HandleFindRequest(T_ASC_Association* assoc, const unsigned number,
                                            T_DIMSE_C_FindRQ* request, unsigned char)
{
    return CheckRelay(*this, assoc, number, request, "find", "C-FIND");
}

OFCondition VedAzorivScp::HandleMoveRequest(T_ASC_Association* assoc, const unsigned number,
                                            T_DIMSE_C_MoveRQ* request, unsigned char)
{
    return CheckRelay(*this, assoc, number, request, "move", "C-MOVE");
}
