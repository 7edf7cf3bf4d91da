/*
 * Implements the C-STORE client that one forward attempt uses: InitForward stores the task's
 * settings and SOP-class entries and connects, AddContexts turns those entries into presentation
 * contexts through BuildPresentationContextList and AddImageContexts, and Forward sends one
 * dataset per call. Forward asks the base's SelectPresentationContext for a context. The overrides
 * ConvertDataset, IsSupportedTransferSyntax and ConversionEnabled supply this SCU's converter,
 * syntax list and destination flag. After DIMSE_storeUser returns, Forward classifies the answer.
 * exchangeFailed_ is reset by InitForward and set only when an exchange itself fails, while
 * statuses the peer refuses become bad conditions that leave it false.
 */
#include "Dicom/forward/DcmForwardScu.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/oflog/oflog.h>

#include "Dicom/core/DcmStatusText.h"
#include "common/DcmStopWatch.h"
#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"

namespace Dicom {

namespace {

// Uncompressed syntaxes in proposal order: explicit little endian first, explicit big endian next,
// implicit little endian last; they follow any compressed or deflated syntax in a context.
const char* const kUncompressed[] = {
    UID_LittleEndianExplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax,
};

// Appends the three uncompressed syntaxes to the context in the table's order.
void AddUncompressed(DcmPresentationContext& context)
{
    for (const char* uid : kUncompressed)
        context.AddTransferSyntax(std::string(uid));
}

// The UID text of a toolkit transfer syntax, or empty when DcmXfer yields a null ID;
// AddImageContexts skips its target context when this is empty.
std::string XferUid(E_TransferSyntax xfer)
{
    const char* uid = DcmXfer(xfer).getXferID();
    return uid != nullptr ? uid : "";
}

// Delivered: success and the system's warning statuses only.
bool IsDelivered(Uint16 status)
{
    return status == STATUS_Success || IsWarningStatus(status);
}

// The condition with which a dataset the peer did not take is reported.
OFCondition RefusedCondition(Uint16 status)
{
    // The text carries the status as four lowercase hex digits plus the toolkit's C-STORE status
    // description, e.g. status 0xA700 gives "Status 0xa700 - " followed by that description.
    const std::string text = FormatText("Status 0x%04x - %s", status, DU_cstoreStatusString(status));
    // OF_error makes the condition bad, so Forward reports the dataset as failed while
    // exchangeFailed_ stays false.
    return makeOFCondition(OFM_dcmnet, 0x0FF1, OF_error, text.c_str());
}

} // namespace

// The syntax list and converter are made once and serve every Forward of this SCU; the converter's
// name carries the same "FORWARD-" prefix as the log lines.
DcmForwardScu::DcmForwardScu(const std::string& taskName) : VedAzorivScu(0), taskName_(taskName)
{
    supportedSyntaxes_ = ConvertibleTransferSyntaxes();
    converter_ = std::make_unique<DcmConvert>("FORWARD-" + taskName_);
}

DcmForwardScu::~DcmForwardScu()
{
    // Closed here, while the forward prefix still applies to the lines it writes.
    CloseAssociation(EC_Normal);
}

// Null codecParams or destination return before any member changes. Otherwise the settings are
// stored before ConnectTo, so anything reading sopClasses_ or destination_ while connecting sees
// this destination. exchangeFailed_ is reset so the new association starts usable.
OFCondition DcmForwardScu::InitForward(const DcmCodecParams* codecParams, const std::string& callingAETitle,
                                       const DcmEntity* destination, const std::string& trustedCertificateDir,
                                       const std::vector<std::string>& trustedCertificateFiles,
                                       const std::string& cipherSuites, const std::string& readSeedFile,
                                       const std::string& writeSeedFile, DcmForwardSopClasses sopClasses,
                                       unsigned long maxPDU, int acseTimeout, int dimseTimeout)
{
    if (codecParams == nullptr || destination == nullptr)
        return EC_IllegalParameter;

    codecParams_ = codecParams;
    destination_ = {callingAETitle, *destination, trustedCertificateDir, trustedCertificateFiles,
                    cipherSuites,   readSeedFile, writeSeedFile};
    sopClasses_ = std::move(sopClasses);
    exchangeFailed_ = false;
    ConfigureFor(destination_, maxPDU, acseTimeout, dimseTimeout);

    // On a failed connect the association is closed with the connect condition; a failing close is
    // only logged at DEBUG, and the caller still gets the connect condition.
    const OFCondition cond = ConnectTo(destination_);
    if (cond.bad() && CloseAssociation(cond).bad())
        OFLOG_DEBUG(RouterLogger(), Prefix() << "Failed closing the association (" << cond.text() << " - ignored)");
    return cond;
}

OFCondition DcmForwardScu::AddContexts(T_ASC_Parameters* params)
{
    // No entries means nothing to propose; this returns the same condition as an empty built list.
    if (sopClasses_.empty())
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    DcmPresentationContextList list;
    BuildPresentationContextList(list);
    if (list.empty()) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "Empty list of presentation contexts");
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    }
    // Every context is proposed with the SCU role.
    return list.AddToAssociation(params, ASC_SC_ROLE_SCU);
}

void DcmForwardScu::BuildPresentationContextList(DcmPresentationContextList& list) const
{
    OFLOG_TRACE(RouterLogger(), Prefix() << "Build presentation context list");
    const DcmEntity& entity = destination_.entity;
    // preferredsyntax is cast straight to E_TransferSyntax, so the configured integer must match
    // the toolkit's enumeration.
    BuildPresentationContextList(list, static_cast<E_TransferSyntax>(entity.preferredsyntax), entity.enableconversion,
                                 entity.deflatednonimage);
    // A cut happens only with more than 128 entries: up to 64 entries give at most two contexts
    // each, and more entries give one each. With 130 entries, for example, there are 130 contexts
    // and the last two entries' classes go unproposed.
    if (list.size() > kMaxContexts) {
        OFLOG_WARN(RouterLogger(), Prefix() << "Too many presentation contexts (only the first " << kMaxContexts
                                            << " contexts will be negotiated)");
        // Keeps the first kMaxContexts contexts in build order, so entries seen first in the task
        // win.
        list.erase(std::next(list.begin(), kMaxContexts), list.end());
    }
}

void DcmForwardScu::BuildPresentationContextList(DcmPresentationContextList& list, E_TransferSyntax preferred,
                                                 bool enableConversion, bool deflate) const
{
    if (!enableConversion)
        OFLOG_DEBUG(RouterLogger(), Prefix() << "Conversion disabled by configuration.");
    // Chosen once for all entries: with at most 64 entries, two contexts each come to at most 128,
    // which fits kMaxContexts.
    const bool twoContexts = sopClasses_.size() <= kTwoContextLimit;

    // Rebuilt from scratch on each call.
    list.clear();
    for (const DcmForwardSopClass& entry : sopClasses_) {
        if (!enableConversion) {
            // Without conversion the dataset must go in its stored syntax. Implicit little endian
            // is added as a second choice unless the stored syntax already is it or is lossy.
            DcmPresentationContext context(list.GetNextContextId(), entry.sopClassUid);
            context.AddTransferSyntax(entry.transferSyntaxUid);
            const DcmXfer own(entry.transferSyntaxUid.c_str());
            if (entry.transferSyntaxUid != UID_LittleEndianImplicitTransferSyntax && !own.isLossy())
                context.AddTransferSyntax(std::string(UID_LittleEndianImplicitTransferSyntax));
            list.push_back(std::move(context));
            continue;
        }
        // Unknown SOP class UIDs are handled like images, so they also get the preferred-syntax
        // proposal.
        const bool image = dcmIsImageStorageSOPClassUID(entry.sopClassUid.c_str()) || isUnknownUID(entry.sopClassUid);
        if (image) {
            AddImageContexts(list, entry, preferred, twoContexts);
            continue;
        }
        // Deflate with two contexts gives a deflate-only context followed by one with the three
        // uncompressed syntaxes, so the peer can accept each separately.
        if (deflate && twoContexts) {
            DcmPresentationContext deflated(list.GetNextContextId(), entry.sopClassUid);
            deflated.AddTransferSyntax(std::string(UID_DeflatedExplicitVRLittleEndianTransferSyntax));
            list.push_back(std::move(deflated));
            DcmPresentationContext plain(list.GetNextContextId(), entry.sopClassUid);
            AddUncompressed(plain);
            list.push_back(std::move(plain));
        } else {
            // Otherwise there is a single context: deflate first when enabled, then the
            // uncompressed syntaxes.
            DcmPresentationContext context(list.GetNextContextId(), entry.sopClassUid);
            if (deflate)
                context.AddTransferSyntax(std::string(UID_DeflatedExplicitVRLittleEndianTransferSyntax));
            AddUncompressed(context);
            list.push_back(std::move(context));
        }
    }
}

void DcmForwardScu::AddImageContexts(DcmPresentationContextList& list, const DcmForwardSopClass& entry,
                                     E_TransferSyntax preferred, bool twoContexts) const
{
    std::string target = XferUid(preferred);
    // If an earlier entry of the same SOP class already proposed the preferred syntax, nothing is
    // added. The check runs before the JPEG adjustment below, so it tests the configured UID.
    if (!target.empty() && list.HasProposed(entry.sopClassUid, target))
        return;
    // A stored syntax this SCU cannot convert is proposed alone, so the dataset can only go in its
    // own syntax.
    if (!Dicom::contains(supportedSyntaxes_, entry.transferSyntaxUid)) {
        DcmPresentationContext context(list.GetNextContextId(), entry.sopClassUid);
        context.AddTransferSyntax(entry.transferSyntaxUid);
        list.push_back(std::move(context));
        return;
    }
    // For JPEG baseline or extended, Bits Stored picks the process: bitsStored 12 gives
    // JPEGProcess2_4, while 8 or an absent 0 gives JPEGProcess1.
    if (preferred == EXS_JPEGProcess1 || preferred == EXS_JPEGProcess2_4)
        target = XferUid(entry.bitsStored > 8 ? EXS_JPEGProcess2_4 : EXS_JPEGProcess1);

    if (twoContexts) {
        // A preferred syntax the toolkit does not know adds no context of its own.
        if (!target.empty()) {
            DcmPresentationContext first(list.GetNextContextId(), entry.sopClassUid);
            first.AddTransferSyntax(target);
            list.push_back(std::move(first));
        }
        DcmPresentationContext second(list.GetNextContextId(), entry.sopClassUid);
        AddUncompressed(second);
        list.push_back(std::move(second));
    } else {
        // Single-context layout: the target syntax first, then the uncompressed syntaxes, all in
        // one context.
        DcmPresentationContext context(list.GetNextContextId(), entry.sopClassUid);
        context.AddTransferSyntax(target);
        AddUncompressed(context);
        list.push_back(std::move(context));
    }
}

OFCondition DcmForwardScu::Forward(DcmDataset* dataset)
{
    // Cleared first so a failure before a context is chosen leaves SentSopInstanceUid empty.
    sentSopInstanceUid_.clear();
    T_ASC_Association* association = GetAssociation();
    if (association == nullptr) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "no association");
        return DIMSE_ILLEGALASSOCIATION;
    }
    // The association's message counter advances on every call that finds an association.
    const DIC_US messageId = association->nextMsgID++;

    if (dataset == nullptr) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "No dataset to process (NULL)");
        return DIMSE_BADDATA;
    }

    std::string sopClass;
    std::string sopInstance;
    // An invalid dataset returns here without touching exchangeFailed_, so the association stays
    // usable for the next file.
    OFCondition cond = getSopUids(dataset, sopClass, sopInstance);
    if (cond.bad()) {
        OFLOG_ERROR(RouterLogger(), Prefix() << "Invalid dataset (" << cond.text() << ")");
        return cond;
    }
    const char* sopClassName = dcmFindNameOfUID(sopClass.c_str(), "Unknown SOP Class");

    const DcmXfer original(dataset->getOriginalXfer());
    OFLOG_DEBUG(RouterLogger(), Prefix() << "Transfer syntax of dataset is '" << original.getXferName() << "' ("
                                         << original.getXferID() << ")");

    // xfer starts as the stored syntax and may be changed by SelectPresentationContext along with
    // the dataset; a presId of 0 means no accepted context fits.
    DcmXfer xfer(original);
    const T_ASC_PresentationContextID presId = SelectPresentationContext(dataset, sopClass, xfer);
    if (presId == 0) {
        OFLOG_ERROR(RouterLogger(), Prefix()
                                        << "No presentation context ID found for " << sopClass << "/" << sopClassName);
        return EC_CannotChangeRepresentation;
    }
    // The request names the UIDs the dataset carries once converted.
    if (xfer.getXfer() != original.getXfer())
        TakeSentUids(*dataset, sopClass, sopInstance);
    sentSopInstanceUid_ = sopInstance;

    T_DIMSE_C_StoreRQ request = StoreRequest(messageId, sopClass, sopInstance);

    OFLOG_DEBUG(RouterLogger(), Prefix() << "Transfer syntax for transfer is '" << XferText(xfer));
    OFLogger& logger = RouterLogger();
    // The dump is built only when TRACE is enabled, so its formatting costs nothing otherwise.
    if (logger.isEnabledFor(OFLogger::TRACE_LOG_LEVEL)) {
        OFString dump;
        DIMSE_dumpMessage(dump, request, DIMSE_OUTGOING, nullptr, presId);
        OFLOG_TRACE(logger, Prefix() << "C-STORE request\n" << dump);
    }
    OFLOG_TRACE(logger, Prefix() << "Begin forward transfer");

    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof response);
    DcmDataset* statusDetail = nullptr;
    // The watch is created just before the exchange and read just after a delivered answer.
    DcmStopWatch watch;
    try {
        cond = DIMSE_storeUser(association, presId, &request, nullptr, dataset, nullptr, nullptr, DimseBlockMode(),
                               DimseTimeoutSeconds(), &response, &statusDetail);
        // The transfer report is made only at INFO level and for delivered statuses; its size is
        // the dataset's explicit-length encoding in the syntax it was sent in.
        if (cond.good() && logger.isEnabledFor(OFLogger::INFO_LOG_LEVEL) && IsDelivered(response.DimseStatus)) {
            const double seconds = watch.GetElapsedSeconds();
            ReportTransferred(seconds, sopInstance, dataset->calcElementLength(xfer.getXfer(), EET_ExplicitLength));
        }
    } catch (...) {
        OFLOG_ERROR(logger, Prefix() << "Exception during transfer");
        cond = EC_CorruptedData;
    }

    if (cond.good() && logger.isEnabledFor(OFLogger::TRACE_LOG_LEVEL)) {
        OFString dump;
        DIMSE_dumpMessage(dump, response, DIMSE_INCOMING, nullptr, presId);
        OFLOG_TRACE(logger, Prefix() << "C-STORE response\n" << dump);
    }

    // There are three outcomes. A bad condition marks the association unusable. A good exchange
    // with a refused status becomes a bad condition but leaves the association usable. A warning
    // stays good and is only logged.
    if (cond.bad()) {
        // The exchange itself failed: the association cannot be trusted with another dataset.
        exchangeFailed_ = true;
    } else if (!IsDelivered(response.DimseStatus)) {
        cond = RefusedCondition(response.DimseStatus);
    } else if (response.DimseStatus != STATUS_Success) {
        OFLOG_WARN(logger, Prefix() << "C-STORE answered with warning status " << StatusToText(response.DimseStatus)
                                    << " (UID: " << sopInstance << ")");
    }
    if (cond.bad())
        OFLOG_ERROR(logger, Prefix() << "C-STORE failed (" << cond.text() << ")");

    // The status detail dataset from DIMSE_storeUser is owned by the caller and freed on every
    // path after the call.
    delete statusDetail;
    return cond;
}

bool DcmForwardScu::ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax)
{
    // Delegates to ConvertWith with this SCU's converter and the borrowed codec parameters.
    return ConvertWith(*converter_, codecParams_, dataset, transferSyntax);
}

bool DcmForwardScu::IsSupportedTransferSyntax(const std::string& transferSyntax)
{
    return Dicom::contains(supportedSyntaxes_, transferSyntax);
}

bool DcmForwardScu::ConversionEnabled()
{
    return destination_.entity.enableconversion;
}

void DcmForwardScu::Report(int level, const char* format, ...)
{
    // The variadic arguments are handed on as a va_list to ReportV with the task prefix; va_end
    // pairs with va_start.
    va_list args;
    va_start(args, format);
    ReportV(Prefix(), false, level, format, args);
    va_end(args);
}

void DcmForwardScu::ReportAssociationRQ(T_ASC_Parameters* params)
{
    // The three association reports differ only in their heading and the ASC message type passed
    // to DumpParameters.
    DumpParameters(Prefix(), params, "Request parameter:", ASC_ASSOC_RQ);
}

void DcmForwardScu::ReportAssociationAC(T_ASC_Parameters* params)
{
    DumpParameters(Prefix(), params, "Acknowledge parameter:", ASC_ASSOC_AC);
}

void DcmForwardScu::ReportAssociationRJ(T_ASC_Parameters* params)
{
    DumpParameters(Prefix(), params, "Rejection parameter:", ASC_ASSOC_RJ);
}

} // namespace Dicom
