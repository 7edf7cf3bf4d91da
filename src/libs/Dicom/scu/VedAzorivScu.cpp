/*
 * Provides the logging, connection setup and C-STORE helpers shared by the router's SCUs on top of
 * DcmBaseSCU. Report and the three association reports put the association number in front of each
 * line. They pass through ReportV or DumpParameters, which check the logger's level before any
 * text is built. ConfigureFor sets the timeouts, network and TLS parameters that ConnectTo's
 * connection then uses. For a store, ConvertWith changes the dataset in place, TakeSentUids reads
 * the UIDs it then carries, StoreRequest builds the request from them, and TraceDump logs messages
 * through WithoutPatientNames and TraceText.
 */
#include "Dicom/scu/VedAzorivScu.h"

#include <cstring>
#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/ofstd/ofstd.h>

#include "Dicom/core/DcmUtils.h"
#include "common/NumberText.h"
#include "common/RouterLog.h"

VedAzorivScu::VedAzorivScu(AssociationNumber number) : number_(number)
{
}

VedAzorivScu::~VedAzorivScu()
{
    // Runs on every destruction, so an SCU dropped on an early return or error path still closes
    // an association it left open.
    CloseAssociation(EC_Normal);
}

void VedAzorivScu::Report(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The va_list is only valid between va_start and va_end, so ReportV must use it up inside this
    // frame.
    ReportV(LinePrefix(), true, level, format, args);
    va_end(args);
}

void VedAzorivScu::ReportV(const std::string& linePrefix, bool sourcePosition, int level, const char* format,
                           va_list args)
{
    // Returning before FormatTextV means a disabled level costs no formatting work.
    if (format == nullptr || !IsReportLevelEnabled(level))
        return;
    // __FILE__ and __LINE__ name this line in ReportV, not the caller's position.
    LogAtLevel(level, linePrefix + FormatTextV(format, args, kReportTextLimit), sourcePosition ? __FILE__ : nullptr,
               __LINE__);
}

void VedAzorivScu::DumpParameters(const std::string& linePrefix, T_ASC_Parameters* params, const char* title,
                                  ASC_associateType type)
{
    if (params == nullptr)
        return;
    OFLogger& logger = RouterLogger();
    // ASC_dumpParameters builds a long text, so DEBUG is checked first and the work is skipped
    // when the line would be dropped anyway.
    if (!logger.isEnabledFor(OFLogger::DEBUG_LOG_LEVEL))
        return;
    OFString dump;
    ASC_dumpParameters(dump, params, type);
    OFLOG_DEBUG(logger, linePrefix << title << "\n" << dump);
}

void VedAzorivScu::ReportAssociationRQ(T_ASC_Parameters* params)
{
    // The three association reports differ only in the title and the ASC_associateType, which
    // tells the toolkit what kind of exchange it is dumping.
    DumpParameters(LinePrefix(), params, "Request parameter:", ASC_ASSOC_RQ);
}

void VedAzorivScu::ReportAssociationAC(T_ASC_Parameters* params)
{
    DumpParameters(LinePrefix(), params, "Acknowledge parameter:", ASC_ASSOC_AC);
}

void VedAzorivScu::ReportAssociationRJ(T_ASC_Parameters* params)
{
    DumpParameters(LinePrefix(), params, "Rejection parameter:", ASC_ASSOC_RJ);
}

void VedAzorivScu::ConfigureFor(const DcmScuDestination& destination, unsigned long maxPDU, int timeout,
                                int dimseTimeout)
{
    const DcmEntity& entity = destination.entity;
    SetDimseTimeout(dimseTimeout);
    SetNetworkParameters(timeout, maxPDU);
    // Each empty text is passed as null rather than as an empty name. The two flags,
    // trustedCertificateFiles and the verification mode are passed unchanged, and the last
    // argument is always null.
    SetTlsParameters(entity.secure, entity.authenticate, NullIfEmpty(entity.privatekeyfile),
                     NullIfEmpty(entity.certificatefile), NullIfEmpty(entity.privatepassword),
                     NullIfEmpty(destination.trustedCertificateDir), destination.trustedCertificateFiles,
                     NullIfEmpty(destination.cipherSuites), NullIfEmpty(destination.readSeedFile),
                     NullIfEmpty(destination.writeSeedFile), entity.certverification, nullptr);
}

bool VedAzorivScu::ConvertWith(const DcmConvert& converter, const Dicom::DcmCodecParams* codecParams,
                               DcmDataset* dataset, const std::string& transferSyntax)
{
    const DcmXfer target(transferSyntax.c_str());
    // The syntax is checked before the dataset, so an unknown UID gives the warning even when the
    // dataset is null.
    if (target.getXfer() == EXS_Unknown) {
        Report(kWarn, "Conversion failed - unsupported transfer syntax %s", transferSyntax.c_str());
        return false;
    }
    if (dataset == nullptr)
        return false;
    // A dataset already held in the target representation needs no converter call, for example one
    // asked for in the syntax it already has.
    if (dataset->hasRepresentation(target.getXfer(), nullptr))
        return true;
    // The converter turns every exception into a failed conversion itself.
    return converter.convert(dataset, target, codecParams).good();
}

OFCondition VedAzorivScu::ConnectTo(const DcmScuDestination& destination)
{
    const DcmEntity& entity = destination.entity;
    // The calling AE title comes from the destination; the called AE title, host and port come
    // from its entity.
    const OFCondition cond =
        Connect(destination.callingAETitle.c_str(), entity.aetitle.c_str(), entity.hostname.c_str(), entity.port);
    // The same condition is both reported and returned, so callers can branch on it without
    // logging a second time.
    if (cond.bad())
        Report(kError, "Can not connect to '%s' (%s)", entity.aetitle.c_str(), cond.text());
    return cond;
}

T_DIMSE_C_StoreRQ VedAzorivScu::StoreRequest(DIC_US messageId, const std::string& sopClass,
                                             const std::string& sopInstance)
{
    T_DIMSE_C_StoreRQ request;
    // Zeroing first leaves every field not set below at zero or empty instead of stack contents.
    std::memset(&request, 0, sizeof request);
    request.MessageID = messageId;
    // strlcpy cuts a UID longer than the fixed buffer and always leaves it terminated.
    OFStandard::strlcpy(request.AffectedSOPClassUID, sopClass.c_str(), sizeof request.AffectedSOPClassUID);
    OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance.c_str(), sizeof request.AffectedSOPInstanceUID);
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;
    return request;
}

void VedAzorivScu::TakeSentUids(DcmDataset& sent, std::string& sopClass, std::string& sopInstance)
{
    std::string sentClass;
    std::string sentInstance;
    // When the UIDs cannot be read from the sent dataset, both outputs stay as they were received.
    if (Dicom::getSopUids(&sent, sentClass, sentInstance).bad())
        return;
    // Only an instance change is reported; a new SOP class under the same instance is taken over
    // without a line.
    if (sentInstance != sopInstance)
        Report(kInfo, "Dataset converted under the SOP Instance UID %s (received as %s)", sentInstance.c_str(),
               sopInstance.c_str());
    sopClass = sentClass;
    sopInstance = sentInstance;
}

void VedAzorivScu::ReportTransferred(double seconds, const std::string& sopInstance, Uint32 bytes)
{
    // bytes is widened to unsigned long so that it matches %lu.
    Report(kInfo, "Dataset transferred in %s seconds (UID: %s, %lu byte, %s KByte/s)", FixedText(seconds, 3).c_str(),
           sopInstance.c_str(), static_cast<unsigned long>(bytes),
           FixedText(KiloBytesPerSecond(bytes, seconds), 2).c_str());
}

bool VedAzorivScu::IsTraceEnabled() const
{
    // Lets TraceDump skip the clone and the dump entirely when TRACE is off.
    return RouterLogger().isEnabledFor(OFLogger::TRACE_LOG_LEVEL);
}

std::unique_ptr<DcmItem> VedAzorivScu::WithoutPatientNames(DcmItem* dataset) const
{
    // Null tells TraceDump to dump the original dataset unchanged.
    if (!hidePatientNames_ || dataset == nullptr)
        return nullptr;
    // The names are deleted from a clone, so the dataset actually being sent keeps them.
    std::unique_ptr<DcmItem> copy(static_cast<DcmItem*>(dataset->clone()));
    // The two OFTrue arguments delete every occurrence and search inside sequence items, so names
    // nested in sequences go too.
    for (const DcmTagKey& key :
         {DCM_PatientName, DCM_OtherPatientNames, DCM_PatientBirthName, DCM_PatientMotherBirthName})
        copy->findAndDeleteElement(key, OFTrue, OFTrue);
    return copy;
}

void VedAzorivScu::TraceText(const std::string& text)
{
    OFLogger& logger = RouterLogger();
    if (logger.isEnabledFor(OFLogger::TRACE_LOG_LEVEL))
        OFLOG_TRACE(logger, "SCU-" << number_ << text);
}

OFCondition VedAzorivScu::MirrorContexts(T_ASC_Parameters* source, T_ASC_Parameters* params)
{
    if (source == nullptr)
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    const int count = ASC_countPresentationContexts(source);
    if (count <= 0)
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;

    // The same uncompressed list is offered for every context, whatever syntaxes the source
    // proposed.
    auto syntaxes = UncompressedTransferSyntaxes();

    OFCondition cond = EC_Normal;
    // The loop stops at the first failed addition and returns that condition; a skipped context
    // leaves cond unchanged.
    for (int i = 0; i < count && cond.good(); ++i) {
        T_ASC_PresentationContext context;
        std::memset(&context, 0, sizeof context);
        if (ASC_getPresentationContext(source, i, &context).bad())
            continue; // never propose a context that could not be read
        // Ids follow the position in source, not the number of contexts added. DICOM context ids
        // are odd, so i = 0, 1, 2 give 1, 3, 5, and a skipped i leaves a gap (ids 1 and 5 when i =
        // 1 cannot be read).
        const auto id = static_cast<T_ASC_PresentationContextID>(2 * i + 1);
        cond = ASC_addPresentationContext(params, id, context.abstractSyntax, syntaxes.data(),
                                          static_cast<int>(syntaxes.size()), context.proposedRole);
    }
    // When every context was skipped, nothing was added and EC_Normal is still returned.
    return cond;
}
