/*
 * Extends a std::list of presentation contexts with three jobs: reading them back from negotiated
 * association parameters, answering queries by abstract and transfer syntax, and proposing them on
 * new parameters. ReadFromAssociation fills the list from the toolkit's records, and
 * AddToAssociation writes the usable contexts back with fresh odd ids.
 * UncompressedTransferSyntaxes orders the uncompressed syntaxes by the machine's byte order.
 */
#include "Dicom/scu/DcmPresentationContextList.h"

#include <algorithm>
#include <cstring>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/cond.h>

OFCondition DcmPresentationContextList::ReadFromAssociation(T_ASC_Parameters* params)
{
    if (params == nullptr)
        return ASC_NULLKEY;
    // Cleared before reading, so a second call does not append to the contexts of the first.
    clear();
    const int count = ASC_countPresentationContexts(params);
    for (int i = 0; i < count; ++i) {
        T_ASC_PresentationContext context;
        // Zeroed so that any UID slot the fetch leaves untouched reads as empty text.
        std::memset(&context, 0, sizeof context);
        OFCondition cond = ASC_getPresentationContext(params, i, &context);
        if (cond.bad())
            return cond;
        // Built through the record constructor, which drops over-long UIDs and empty syntax slots.
        emplace_back(context);
    }
    return EC_Normal;
}

DcmPresentationContextList DcmPresentationContextList::GetContextsFor(const std::string& abstractSyntax) const
{
    DcmPresentationContextList result;
    for (const auto& context : *this)
        if (context.GetAbstractSyntax() == abstractSyntax)
            result.push_back(context);
    return result;
}

bool DcmPresentationContextList::HasAccepted(const std::string& abstractSyntax, const std::string& transferSyntax) const
{
    return std::any_of(begin(), end(), [&](const DcmPresentationContext& context) {
        return context.GetAbstractSyntax() == abstractSyntax && context.GetAcceptedTransferSyntax() == transferSyntax;
    });
}

bool DcmPresentationContextList::HasProposed(const std::string& abstractSyntax, const std::string& transferSyntax) const
{
    return std::any_of(begin(), end(), [&](const DcmPresentationContext& context) {
        if (context.GetAbstractSyntax() != abstractSyntax)
            return false;
        const auto& syntaxes = context.GetTransferSyntaxes();
        return std::find(syntaxes.begin(), syntaxes.end(), transferSyntax) != syntaxes.end();
    });
}

Uint8 DcmPresentationContextList::GetNextContextId() const
{
    // Example: 3 contexts give 7; 128 contexts give 257, which the mask wraps to 1.
    return static_cast<Uint8>((size() * 2 + 1) & 0xFF);
}

OFCondition DcmPresentationContextList::AddToAssociation(T_ASC_Parameters* params, T_ASC_SC_ROLE role)
{
    if (params == nullptr)
        return ASC_NULLKEY;
    // Ids count only the contexts actually added: a list of valid, invalid, valid proposes ids 1
    // and 3.
    Uint8 id = 1;
    for (auto& context : *this) {
        if (!context.IsValid() || context.GetSyntaxCount() == 0)
            continue;
        OFCondition cond = ASC_addPresentationContext(params, id, context.GetAbstractSyntax().c_str(),
                                                      context.GetSyntaxArray(), context.GetSyntaxCount(), role);
        if (cond.bad())
            return cond;
        id = static_cast<Uint8>(id + 2);
    }
    return EC_Normal;
}

std::array<const char*, 3> UncompressedTransferSyntaxes()
{
    // gLocalByteOrder is the toolkit's detected host byte order.
    if (gLocalByteOrder == EBO_LittleEndian)
        return {UID_LittleEndianExplicitTransferSyntax, UID_BigEndianExplicitTransferSyntax,
                UID_LittleEndianImplicitTransferSyntax};
    return {UID_BigEndianExplicitTransferSyntax, UID_LittleEndianExplicitTransferSyntax,
            UID_LittleEndianImplicitTransferSyntax};
}
