/*
 * Relays one C-ECHO. Echo stores the caller's proposed parameters, builds a destination from the
 * entity and the trust settings, connects through the VedAzorivScu base, runs SendEcho and closes
 * with its condition. SendEcho takes the open association and calls EchoRequest, which draws the
 * association's next message id and waits for the response. AddContexts, the base's override
 * point, mirrors the stored source parameters, so Echo stores them before it connects.
 */
#include "Dicom/scu/DcmEchoScu.h"

#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/dcmnet/dimse.h>

#include "Dicom/core/DcmStatusText.h"

OFCondition DcmEchoScu::AddContexts(T_ASC_Parameters* params)
{
    return MirrorContexts(source_, params);
}

OFCondition DcmEchoScu::Echo(T_ASC_Parameters* source, const char* callingAETitle, const DcmEntity* destination,
                             const std::string& trustedCertificateDir,
                             const std::vector<std::string>& trustedCertificateFiles, const std::string& cipherSuites,
                             const std::string& readSeedFile, const std::string& writeSeedFile, unsigned long maxPDU,
                             int timeout, int dimseTimeout, Uint16& status)
{
    if (source == nullptr || callingAETitle == nullptr || destination == nullptr)
        return EC_IllegalParameter;

    // Stored before ConfigureFor and ConnectTo because AddContexts mirrors source_; the pointer
    // stays in the object after the call returns.
    source_ = source;
    const DcmScuDestination target{callingAETitle, *destination, trustedCertificateDir, trustedCertificateFiles,
                                   cipherSuites,   readSeedFile, writeSeedFile};
    ConfigureFor(target, maxPDU, timeout, dimseTimeout);
    OFCondition cond = ConnectTo(target);
    if (cond.bad())
        return cond;

    cond = SendEcho(status);
    // The association is closed whether or not the echo worked; CloseAssociation's own result is
    // dropped and the echo's condition is returned.
    CloseAssociation(cond);
    return cond;
}

OFCondition DcmEchoScu::EchoRequest(T_ASC_Association* association, T_DIMSE_BlockingMode mode, int timeout,
                                    Uint16& status)
{
    if (association == nullptr)
        return DIMSE_ILLEGALASSOCIATION;
    // Post-increment: with nextMsgID 5 the request carries id 5 and the association moves on to 6.
    const DIC_US messageId = association->nextMsgID++;
    DcmDataset* statusDetail = nullptr;
    const OFCondition cond = DIMSE_echoUser(association, messageId, mode, timeout, &status, &statusDetail);
    // The toolkit may hand back a status detail dataset; it is not used, so it is freed here, and
    // deleting null does nothing.
    delete statusDetail;
    return cond;
}

OFCondition DcmEchoScu::SendEcho(Uint16& status)
{
    T_ASC_Association* assoc = GetAssociation();
    if (assoc == nullptr)
        return DIMSE_ILLEGALASSOCIATION;
    Report(kDebug, "Send C-ECHO request");

    const OFCondition cond = EchoRequest(assoc, DimseBlockMode(), DimseTimeoutSeconds(), status);
    if (cond.bad()) {
        Report(kError, "C-ECHO failed (%s)", cond.text());
        return cond;
    }

    // Any peer status still ends in EC_Normal; only the log level differs: success logs at info, a
    // warning status at warn and every other status at error.
    const std::string text = StatusToText(status);
    if (status == STATUS_Success)
        Report(kInfo, "Received C-ECHO response [Status: %s]", text.c_str());
    else if (IsWarningStatus(status))
        Report(kWarn, "Received C-ECHO response [Status: %s]", text.c_str());
    else
        Report(kError, "Received C-ECHO response [Status: %s]", text.c_str());
    return EC_Normal;
}
