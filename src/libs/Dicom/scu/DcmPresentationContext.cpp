/*
 * Holds one presentation context as owned strings and keeps two derived members in step with them.
 * UpdateValid recomputes valid_, and RebuildSyntaxArray rebuilds syntaxArray_, the const char*
 * array that ASC_addPresentationContext takes. A rebuild follows each change to the transfer
 * syntaxes: construction from a record, copy, move, assignment, addition and the reset of a
 * moved-from object.
 */
#include "Dicom/scu/DcmPresentationContext.h"

#include <algorithm>
#include <cstring>

namespace {

// A fixed UID slot of the toolkit's record as text, never reading past the slot.
std::string SlotText(const char* slot, size_t size)
{
    // strnlen stops at the slot size, so a slot without a terminating NUL yields at most size
    // characters instead of reading on.
    return std::string(slot, strnlen(slot, size));
}

} // namespace

DcmPresentationContext::DcmPresentationContext(Uint8 id, const std::string& abstractSyntax) : id_(id)
{
    // An abstract syntax of 65 characters leaves abstractSyntax_ empty, and UpdateValid then marks
    // the context invalid.
    if (!abstractSyntax.empty() && abstractSyntax.size() <= kMaxUidLength)
        abstractSyntax_ = abstractSyntax;
    UpdateValid();
}

DcmPresentationContext::DcmPresentationContext(const T_ASC_PresentationContext& context)
    : id_(context.presentationContextID),
      abstractSyntax_(SlotText(context.abstractSyntax, sizeof context.abstractSyntax)),
      acceptedTransferSyntax_(SlotText(context.acceptedTransferSyntax, sizeof context.acceptedTransferSyntax)),
      result_(context.resultReason), proposedRole_(context.proposedRole), acceptedRole_(context.acceptedRole)
{
    // An over-long slot text is dropped, not cut down to 64 characters.
    if (abstractSyntax_.size() > kMaxUidLength)
        abstractSyntax_.clear();
    if (acceptedTransferSyntax_.size() > kMaxUidLength)
        acceptedTransferSyntax_.clear();
    // Clamped to the slot count: a transferSyntaxCount of 60 reads only the first 50 slots.
    const size_t count = std::min<size_t>(context.transferSyntaxCount, kMaxTransferSyntaxes);
    for (size_t i = 0; i < count; ++i) {
        const char* slot = context.proposedTransferSyntaxes[i];
        const size_t length = strnlen(slot, sizeof context.proposedTransferSyntaxes[i]);
        // Empty and over-long slots are skipped without keeping a place, so the later syntaxes
        // move up.
        if (length > 0 && length <= kMaxUidLength)
            transferSyntaxes_.emplace_back(slot, length);
    }
    UpdateValid();
    RebuildSyntaxArray();
}

DcmPresentationContext::DcmPresentationContext(const DcmPresentationContext& other)
    : id_(other.id_), abstractSyntax_(other.abstractSyntax_), transferSyntaxes_(other.transferSyntaxes_),
      acceptedTransferSyntax_(other.acceptedTransferSyntax_), result_(other.result_),
      proposedRole_(other.proposedRole_), acceptedRole_(other.acceptedRole_)
{
    UpdateValid();
    RebuildSyntaxArray();
}

DcmPresentationContext::DcmPresentationContext(DcmPresentationContext&& other) noexcept
    : id_(other.id_), abstractSyntax_(std::move(other.abstractSyntax_)),
      transferSyntaxes_(std::move(other.transferSyntaxes_)),
      acceptedTransferSyntax_(std::move(other.acceptedTransferSyntax_)), result_(other.result_),
      proposedRole_(other.proposedRole_), acceptedRole_(other.acceptedRole_)
{
    UpdateValid();
    RebuildSyntaxArray();
    // Runs after this object has taken the strings, so it resets only the source's leftovers and
    // its syntax array.
    other.ClearMovedFrom();
}

DcmPresentationContext& DcmPresentationContext::operator=(const DcmPresentationContext& other)
{
    if (this != &other) {
        // Copy first, then move-assign: if the copy throws, *this stays as it was.
        DcmPresentationContext copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DcmPresentationContext& DcmPresentationContext::operator=(DcmPresentationContext&& other) noexcept
{
    if (this != &other) {
        id_ = other.id_;
        abstractSyntax_ = std::move(other.abstractSyntax_);
        transferSyntaxes_ = std::move(other.transferSyntaxes_);
        acceptedTransferSyntax_ = std::move(other.acceptedTransferSyntax_);
        result_ = other.result_;
        proposedRole_ = other.proposedRole_;
        acceptedRole_ = other.acceptedRole_;
        UpdateValid();
        RebuildSyntaxArray();
        other.ClearMovedFrom();
    }
    return *this;
}

DcmPresentationContext::~DcmPresentationContext() = default;

void DcmPresentationContext::ClearMovedFrom()
{
    transferSyntaxes_.clear();
    result_ = ASC_P_NOTYETNEGOTIATED;
    proposedRole_ = 0;
    acceptedRole_ = 0;
    UpdateValid();
    RebuildSyntaxArray();
}

void DcmPresentationContext::AddTransferSyntax(const std::string& uid)
{
    if (uid.empty() || transferSyntaxes_.size() >= kMaxTransferSyntaxes)
        return;
    // A UID already held is ignored, so adding the same UID twice keeps one entry.
    if (std::find(transferSyntaxes_.begin(), transferSyntaxes_.end(), uid) != transferSyntaxes_.end())
        return;
    transferSyntaxes_.push_back(uid);
    RebuildSyntaxArray();
}

void DcmPresentationContext::AddTransferSyntax(E_TransferSyntax xfer)
{
    if (xfer == EXS_Unknown)
        return;
    const char* uid = DcmXfer(xfer).getXferID();
    if (uid == nullptr || *uid == '\0')
        return;
    AddTransferSyntax(std::string(uid));
}

void DcmPresentationContext::UpdateValid()
{
    // Ids 1 and 3 pass, 0 and 2 fail; the transfer syntaxes play no part in validity.
    valid_ = (id_ % 2) == 1 && !abstractSyntax_.empty() && abstractSyntax_.size() <= kMaxUidLength;
}

void DcmPresentationContext::RebuildSyntaxArray()
{
    syntaxArray_.clear();
    syntaxArray_.reserve(transferSyntaxes_.size());
    for (const auto& uid : transferSyntaxes_)
        syntaxArray_.push_back(DcmXfer(uid.c_str()).getXferID());
}
