#pragma once
// An ordered list of presentation contexts: what an SCU proposes, or every context of an accepted
// association read back after negotiation.

#include <array>
#include <list>
#include <string>

#include "Dicom/scu/DcmPresentationContext.h"

class DcmPresentationContextList : public std::list<DcmPresentationContext> {
public:
    // Empties the list and reads every presentation context of the parameters, in order.
    // ASC_NULLKEY without parameters; a failing fetch ends the call with its condition and keeps
    // what was read so far.
    OFCondition ReadFromAssociation(T_ASC_Parameters* params);

    // Copies of the contexts with this abstract syntax, in list order.
    DcmPresentationContextList GetContextsFor(const std::string& abstractSyntax) const;

    // Some context has this abstract syntax and this accepted transfer syntax (whatever its
    // result).
    bool HasAccepted(const std::string& abstractSyntax, const std::string& transferSyntax) const;
    // Some context with this abstract syntax proposes this transfer syntax.
    bool HasProposed(const std::string& abstractSyntax, const std::string& transferSyntax) const;

    // The odd id the next appended context gets: (size * 2 + 1) & 0xFF.
    Uint8 GetNextContextId() const;

    // Proposes every valid context that holds a transfer syntax, in list order, renumbered 1, 3,
    // 5 ... whatever ids they were built with. ASC_NULLKEY without parameters; the first failing
    // addition ends the call with its condition.
    OFCondition AddToAssociation(T_ASC_Parameters* params, T_ASC_SC_ROLE role);
};

// The three uncompressed transfer syntaxes in the order an SCU proposes them: Explicit VR in the
// machine's byte order, Explicit VR in the other byte order, Implicit VR Little Endian.
std::array<const char*, 3> UncompressedTransferSyntaxes();
