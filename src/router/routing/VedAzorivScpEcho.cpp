// VedAzorivScp: C-ECHO. Answered by the router when it is called itself; otherwise echoed on to
// the called entity, whose status goes back to the caller.

#include "router/routing/VedAzorivScp.h"

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/scu/DcmEchoScu.h"
#include "Dicom/core/DcmStatusText.h"
#include "router/routing/RouterConfiguration.h"

#include <dcmtk/dcmnet/dimse.h>

// Returns DIMSE_NULLKEY without answering when the association, its parameters, the request or the
// configuration is missing.
OFCondition VedAzorivScp::HandleEchoRequest(T_ASC_Association* assoc, AssociationNumber number,
                                            T_DIMSE_C_EchoRQ* request, unsigned char presentationContextId)
{
    if (assoc == nullptr || assoc->params == nullptr || request == nullptr || theConfiguration == nullptr)
        return DIMSE_NULLKEY;
    const DcmConfiguration& config = *theConfiguration;
    // Not const: with AE mapping on, the mapped title replaces the caller's. The outgoing C-ECHO
    // and the log lines back use the mapped title.
    std::string calling = assoc->params->DULparams.callingAPTitle;
    const std::string called = assoc->params->DULparams.calledAPTitle;

    // When the router's own AE title is called, it answers success itself and contacts no entity.
    if (called == config.aetitle) {
        ReportAssociation(kTrace, number, "Called aetitle is router aetitle (no routing)");
        const OFCondition cond = DIMSE_sendEchoResponse(assoc, presentationContextId, request, STATUS_Success, nullptr);
        if (cond.bad())
            ReportAssociation(kError, number, "Failed to send C-ECHO-RSP (%s)", cond.text());
        return cond;
    }

    DcmEntity entity;
    if (!config.entities.FindEntity(called, entity)) {
        ReportAssociation(kError, number, "Failed to get data of next entity, abort association (internal error)");
        // No response is sent. The bad condition ends the command loop for this association.
        return DIMSE_OUTOFRESOURCES;
    }

    DcmEchoScu scu(number);
    if (config.enableaemapping)
        calling = config.aemapping.GetEntry(calling);

    // Filled by Echo with the status the called entity answered.
    Uint16 status = 0;
    OFCondition cond =
        scu.Echo(assoc->params, calling.c_str(), &entity, config.trustedcertificatedir, config.trustedcertfiles,
                 config.cyphersuites, config.readseedfile, config.writeseedfile,
                 static_cast<unsigned long>(config.maxpdu), config.acsetimeout, config.dimsetimeout, status);
    if (cond.bad()) {
        ReportAssociation(kError, number, "C-ECHO request to '%s' failed, abort (%s)", called.c_str(), cond.text());
        // A failed outgoing C-ECHO returns its condition without any answer to the caller, which
        // ends the command loop.
        return cond;
    }

    // Whatever the entity answered, warnings and failures included, goes back unchanged.
    ReportAssociation(kDebug, number, "Route C-ECHO response back to '%s' [Status: %s]", calling.c_str(),
                      StatusToText(status).c_str());
    cond = DIMSE_sendEchoResponse(assoc, presentationContextId, request, status, nullptr);
    if (cond.bad())
        ReportAssociation(kError, number, "C-ECHO response to '%s' failed, abort (%s)", calling.c_str(), cond.text());
    return cond;
}
