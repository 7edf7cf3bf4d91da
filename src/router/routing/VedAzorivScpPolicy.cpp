// VedAzorivScp: which associations may come in, and with which presentation contexts.
//
// A caller must be a configured entity; the called AE title must be the router's own or a
// configured entity; unless the router itself is called, the access list must let the caller
// reach the called entity. Storage contexts are accepted with the called entity's preferred
// transfer syntax when proposed, else with the first proposed syntax the router supports;
// query and verification contexts only for the services the router relays.

#include "router/routing/VedAzorivScp.h"

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/core/DcmUtils.h"
#include "router/routing/RouterConfiguration.h"
#include "common/RouterLog.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <cstring>

namespace {

// Transfer syntaxes a storage context may be accepted with, by the toolkit's number: 0 and 2 to
// 27 and 32 to 40 (not the internal 1, JPEG 2000 Part 2, JPIP and the private GE syntax).
bool IsAcceptedStorageSyntax(E_TransferSyntax xfer)
{
    const int n = static_cast<int>(xfer);
    return n == 0 || (n >= 2 && n <= 27) || (n >= 32 && n <= 40);
}

E_TransferSyntax TransferSyntaxOf(const char* uid)
{
    return DcmXfer(uid).getXfer();
}

bool Proposes(const T_ASC_PresentationContext& context, const std::string& uid)
{
    for (int i = 0; i < context.transferSyntaxCount; ++i)
        if (uid == context.proposedTransferSyntaxes[i])
            return true;
    return false;
}

} // namespace

bool VedAzorivScp::CheckHosting()
{
    // Promiscuous mode would let any caller reach one AE title past the access list. This router
    // has no setting for it, so the hosted AE title stays empty and the mode off.
    if (hostedAETitle_.empty())
        return true;
    promiscuous_ = true;
    OFLOG_INFO(RouterLogger(),
               "Promiscuous mode enabled - allowing all enitities to communicate with '" << hostedAETitle_ << "'.");
    if (theConfiguration != nullptr && theConfiguration->entities.EntityExists(hostedAETitle_))
        return true;
    OFLOG_ERROR(RouterLogger(), "Entity with the AE title '" << hostedAETitle_ << "' not found.");
    OFLOG_ERROR(RouterLogger(), "Please, add an entity with AE title '" << hostedAETitle_ << "' to the configuration.");
    return false;
}

bool VedAzorivScp::CheckCallingAETitle(const char* callingAETitle)
{
    if (callingAETitle == nullptr)
        return false;
    if (promiscuous_)
        return true;
    return theConfiguration != nullptr && theConfiguration->entities.EntityExists(callingAETitle);
}

bool VedAzorivScp::CheckCalledAETitle(const char* calledAETitle)
{
    if (calledAETitle == nullptr || *calledAETitle == '\0')
        return false;
    if (GetAETitle() == calledAETitle)
        return true;
    return theConfiguration != nullptr && theConfiguration->entities.EntityExists(calledAETitle);
}

bool VedAzorivScp::CheckServiceAccess(T_ASC_Parameters* params)
{
    if (params == nullptr || theConfiguration == nullptr)
        return false;
    const std::string calling = params->DULparams.callingAPTitle;
    const std::string called = params->DULparams.calledAPTitle;
    if (!promiscuous_) {
        if (called == GetAETitle())
            return true;
        return theConfiguration->entities.IsAccessAllowed(called, calling);
    }
    return called == hostedAETitle_ || calling == hostedAETitle_;
}

std::string VedAzorivScp::GetRespondingAETitle(uint32_t, T_ASC_Association* assoc)
{
    if (assoc != nullptr && assoc->params != nullptr && theConfiguration != nullptr) {
        const char* called = assoc->params->DULparams.calledAPTitle;
        if (theConfiguration->entities.EntityExists(called))
            return called;
    }
    return GetAETitle();
}

void VedAzorivScp::FindPreferredSyntax(AssociationNumber number, const char* calledAETitle, E_TransferSyntax& preferred)
{
    if (calledAETitle == nullptr || GetAETitle() == calledAETitle || theConfiguration == nullptr)
        return;
    DcmEntity entity;
    if (!theConfiguration->entities.FindEntity(calledAETitle, entity))
        return;
    preferred = static_cast<E_TransferSyntax>(entity.preferredsyntax);
    ReportAssociation(kDebug, number, "Preferred syntax for %s is %s", calledAETitle, DcmXfer(preferred).getXferName());
}

OFCondition VedAzorivScp::NegotiatePresentationContexts(AssociationNumber number, T_ASC_Association* assoc)
{
    if (assoc == nullptr || assoc->params == nullptr)
        return ASC_NULLKEY;
    T_ASC_Parameters* params = assoc->params;
    const int count = ASC_countPresentationContexts(params);
    if (count == 0)
        return EC_Normal;

    E_TransferSyntax preferred = EXS_Unknown;
    FindPreferredSyntax(number, params->DULparams.calledAPTitle, preferred);

    OFCondition cond = EC_Normal;
    for (int i = 0; i < count && cond.good(); ++i) {
        T_ASC_PresentationContext context;
        cond = ASC_getPresentationContext(params, i, &context);
        if (cond.bad())
            break;
        if (dcmIsaStorageSOPClassUID(context.abstractSyntax, ESSC_Patient))
            cond = AcceptStorageContext(number, assoc, context, preferred);
        else if (Dicom::isUnknownUID(context.abstractSyntax))
            cond = AcceptUnknownContext(number, assoc, context, preferred);
        else
            cond = AcceptNonStorageContexts(number, assoc, context);
    }
    return cond;
}

OFCondition VedAzorivScp::AcceptStorageContext(AssociationNumber number, T_ASC_Association* assoc,
                                               const T_ASC_PresentationContext& context,
                                               const E_TransferSyntax& preferred)
{
    // A transfer syntax the toolkit does not know is never "preferred": the router could not
    // decode data sent in it.
    if (preferred != EXS_Unknown) {
        for (int i = 0; i < context.transferSyntaxCount; ++i) {
            const char* uid = context.proposedTransferSyntaxes[i];
            if (TransferSyntaxOf(uid) == preferred)
                return ASC_acceptPresentationContext(assoc->params, context.presentationContextID, uid,
                                                     context.proposedRole, OFFalse);
        }
    }
    for (int i = 0; i < context.transferSyntaxCount; ++i) {
        const char* uid = context.proposedTransferSyntaxes[i];
        if (IsAcceptedStorageSyntax(TransferSyntaxOf(uid)))
            return ASC_acceptPresentationContext(assoc->params, context.presentationContextID, uid,
                                                 context.proposedRole, OFFalse);
    }
    ReportAssociation(kWarn, number, "No supported transfer syntax encountered in context ID %d (refuse context)",
                      static_cast<int>(context.presentationContextID));
    return ASC_refusePresentationContext(assoc->params, context.presentationContextID,
                                         ASC_P_TRANSFERSYNTAXESNOTSUPPORTED);
}

OFCondition VedAzorivScp::AcceptUnknownContext(AssociationNumber number, T_ASC_Association* assoc,
                                               const T_ASC_PresentationContext& context,
                                               const E_TransferSyntax& preferred)
{
    if (theConfiguration != nullptr && theConfiguration->acceptunknownsop) {
        ReportAssociation(kWarn, number,
                          "Unknown abstract syntax encountered in context ID %d (accept only with supported "
                          "transfer syntax)",
                          static_cast<int>(context.presentationContextID));
        return AcceptStorageContext(number, assoc, context, preferred);
    }
    ReportAssociation(kWarn, number, "Unknown abstract syntax in context ID %d not supported (refuse context)",
                      static_cast<int>(context.presentationContextID));
    return ASC_refusePresentationContext(assoc->params, context.presentationContextID,
                                         ASC_P_ABSTRACTSYNTAXNOTSUPPORTED);
}

OFCondition VedAzorivScp::AcceptNonStorageContexts(AssociationNumber number, T_ASC_Association* assoc,
                                                   const T_ASC_PresentationContext& context)
{
    if (!Dicom::contains(nonStorageSOPClasses_, context.abstractSyntax)) {
        ReportAssociation(kWarn, number, "Abstract syntax of context ID %d not supported (refuse context)",
                          static_cast<int>(context.presentationContextID));
        return ASC_refusePresentationContext(assoc->params, context.presentationContextID,
                                             ASC_P_ABSTRACTSYNTAXNOTSUPPORTED);
    }
    // The last list entry that the caller proposed wins: Explicit VR Little Endian before Big
    // Endian before Implicit VR Little Endian.
    OFCondition cond = EC_Normal;
    bool accepted = false;
    for (const std::string& uid : transferSyntaxes_) {
        if (!Proposes(context, uid))
            continue;
        cond = ASC_acceptPresentationContext(assoc->params, context.presentationContextID, uid.c_str(),
                                             context.proposedRole, OFFalse);
        if (cond.bad()) {
            ReportAssociation(kError, number, "Failed to accept presentation context %d (%s)",
                              static_cast<int>(context.presentationContextID), cond.text());
            return cond;
        }
        accepted = true;
    }
    if (!accepted) {
        ReportAssociation(kWarn, number, "No supported transfer syntax encountered in context ID %d (refuse context)",
                          static_cast<int>(context.presentationContextID));
        return ASC_refusePresentationContext(assoc->params, context.presentationContextID,
                                             ASC_P_TRANSFERSYNTAXESNOTSUPPORTED);
    }
    return cond;
}
