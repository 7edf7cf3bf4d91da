/*
 * Builds offline association parameters and proposal lists for the SCU tests, and implements the
 * ListScu overrides that record conversions. MakeSourceParams turns a list of proposals into
 * parameters whose contexts get the odd ids 1, 3, 5 in order; the Params deleter destroys them.
 * QuerySourceParams applies it to the three query classes. Propose appends contexts to a
 * DcmPresentationContextList, and ListScu::AddContexts later writes that list into an association
 * with the default role.
 */
#include "ScuTestHelpers.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace ScuTest {

Params MakeSourceParams(const std::vector<Proposed>& contexts)
{
    T_ASC_Parameters* params = nullptr;
    // 16384 is the maximum PDU length handed to the toolkit, the same value the tests pass to
    // Init.
    ASC_createAssociationParameters(&params, 16384);
    int id = 1;
    for (const auto& context : contexts) {
        // The pointers refer to strings owned by context, which outlives the call that reads them.
        std::vector<const char*> syntaxes;
        for (const auto& uid : context.transferSyntaxes)
            syntaxes.push_back(uid.c_str());
        ASC_addPresentationContext(params, static_cast<T_ASC_PresentationContextID>(id), context.abstractSyntax.c_str(),
                                   syntaxes.data(), static_cast<int>(syntaxes.size()), context.role);
        // Presentation context ids must be odd, so the id steps by two: 1, 3, 5 and so on.
        id += 2;
    }
    return Params(params);
}

Params QuerySourceParams()
{
    const std::vector<std::string> implicit = {UID_LittleEndianImplicitTransferSyntax};
    return MakeSourceParams({{UID_VerificationSOPClass, implicit},
                             {UID_FINDStudyRootQueryRetrieveInformationModel, implicit},
                             {UID_MOVEStudyRootQueryRetrieveInformationModel, implicit}});
}

OFCondition ListScu::AddContexts(T_ASC_Parameters* params)
{
    return proposal.AddToAssociation(params, ASC_SC_ROLE_DEFAULT);
}

bool ListScu::IsSupportedTransferSyntax(const std::string& transferSyntax)
{
    // With jpegCapable, the two JPEG lossy syntaxes count as supported. Every other syntax is
    // decided by the base class.
    if (jpegCapable &&
        (transferSyntax == UID_JPEGProcess1TransferSyntax || transferSyntax == UID_JPEGProcess2_4TransferSyntax))
        return true;
    return VedAzorivScu::IsSupportedTransferSyntax(transferSyntax);
}

bool ListScu::ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax)
{
    // Every call is recorded first, so a test sees the conversion attempt even when the base class
    // then fails it.
    conversions.push_back(transferSyntax);
    // The UID is set only when a test asked for one and a dataset was passed.
    if (!uidAfterConversion.empty() && dataset != nullptr)
        dataset->putAndInsertString(DCM_SOPInstanceUID, uidAfterConversion.c_str());
    // A JPEG-capable SCU reports success without encoding anything. Otherwise the base class
    // performs the conversion.
    if (jpegCapable)
        return true;
    return VedAzorivScu::ConvertDataset(dataset, transferSyntax);
}

void Propose(DcmPresentationContextList& list, const std::string& abstractSyntax,
             const std::vector<std::string>& transferSyntaxes)
{
    // The id is taken before push_back, so each new context gets the next free id.
    DcmPresentationContext context(list.GetNextContextId(), abstractSyntax);
    for (const auto& uid : transferSyntaxes)
        context.AddTransferSyntax(uid);
    list.push_back(context);
}

} // namespace ScuTest
