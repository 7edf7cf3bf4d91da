#pragma once
// One DICOM presentation context in the system's own value form: what an SCU proposes and, after
// negotiation, what the peer accepted.

#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/assoc.h>

class DcmPresentationContext {
public:
    // Most transfer syntaxes one context holds (the toolkit's DICOM_MAXTRANSFERSYNTAXES).
    static constexpr size_t kMaxTransferSyntaxes = 50;
    // Longest UID text.
    static constexpr size_t kMaxUidLength = 64;

    // A context with this id and abstract syntax; an abstract syntax that is empty or longer than
    // 64 characters is not taken. No transfer syntax, result 255 (not negotiated), roles 1.
    DcmPresentationContext(Uint8 id, const std::string& abstractSyntax);
    // A copy of the toolkit's record: id, abstract syntax, accepted syntax, result and roles, and
    // the proposed syntaxes of its first `transferSyntaxCount` slots (at most 50) that are
    // non-empty and at most 64 characters long, in slot order, duplicates included.
    explicit DcmPresentationContext(const T_ASC_PresentationContext& context);

    DcmPresentationContext(const DcmPresentationContext& other);
    // The moved-from context keeps no syntaxes, result 255 and roles 0.
    DcmPresentationContext(DcmPresentationContext&& other) noexcept;
    DcmPresentationContext& operator=(const DcmPresentationContext& other);
    DcmPresentationContext& operator=(DcmPresentationContext&& other) noexcept;
    virtual ~DcmPresentationContext();

    // Appends a transfer syntax UID unless it is empty, already held, or 50 are held.
    void AddTransferSyntax(const std::string& uid);
    // The same for the UID of a toolkit transfer syntax; EXS_Unknown (or any syntax without a
    // UID) adds nothing.
    void AddTransferSyntax(E_TransferSyntax xfer);
    void AddTransferSyntaxXfer(E_TransferSyntax xfer) { AddTransferSyntax(xfer); }

    // The id is odd and the abstract syntax has 1 to 64 characters.
    bool IsValid() const { return valid_; }
    Uint8 GetId() const { return id_; }
    const std::string& GetAbstractSyntax() const { return abstractSyntax_; }
    const std::vector<std::string>& GetTransferSyntaxes() const { return transferSyntaxes_; }
    const std::string& GetAcceptedTransferSyntax() const { return acceptedTransferSyntax_; }
    // T_ASC_P_ResultReason: 0 acceptance, 255 not yet negotiated.
    int GetResult() const { return result_; }
    // T_ASC_SC_ROLE values.
    int GetProposedRole() const { return proposedRole_; }
    int GetAcceptedRole() const { return acceptedRole_; }

    // The transfer syntaxes as the toolkit's own UID texts, for ASC_addPresentationContext; a UID
    // the toolkit does not know is an empty text. Valid until the syntaxes change.
    const char** GetSyntaxArray() { return syntaxArray_.data(); }
    int GetSyntaxCount() const { return static_cast<int>(syntaxArray_.size()); }

private:
    void UpdateValid();
    void RebuildSyntaxArray();
    // What a move leaves behind: no transfer syntaxes, not negotiated, no roles.
    void ClearMovedFrom();

    bool valid_ = false;
    Uint8 id_ = 0;
    std::string abstractSyntax_;
    std::vector<std::string> transferSyntaxes_;
    std::string acceptedTransferSyntax_;
    int result_ = ASC_P_NOTYETNEGOTIATED;
    int proposedRole_ = ASC_SC_ROLE_DEFAULT;
    int acceptedRole_ = ASC_SC_ROLE_DEFAULT;
    std::vector<const char*> syntaxArray_; // points into the toolkit's static UID texts
};
