/*
 * Sets a relay SCU up from the incoming association and the configured destination, proposes the
 * caller's accepted contexts to the destination, connects, and finds the context the destination
 * accepted for a SOP class. Init must come first: AddContexts reads the source parameters it
 * keeps, and ConnectToDestination reads the destination it stores.
 */
#include "Dicom/scu/DcmRelayScu.h"

OFCondition DcmRelayScu::Init(T_ASC_Parameters* source, const char* callingAETitle, const DcmEntity* destination,
                              const std::string& trustedCertificateDir,
                              const std::vector<std::string>& trustedCertificateFiles, const std::string& cipherSuites,
                              const std::string& readSeedFile, const std::string& writeSeedFile, unsigned long maxPDU,
                              int timeout, int dimseTimeout)
{
    // All three are checked before anything is stored, so a refused call leaves earlier settings
    // in place.
    if (source == nullptr || callingAETitle == nullptr || destination == nullptr)
        return EC_IllegalParameter;

    source_ = source;
    // Kept as a member because ConfigureFor lends its TLS texts to the base until Connect.
    destination_ = {callingAETitle, *destination, trustedCertificateDir, trustedCertificateFiles,
                    cipherSuites,   readSeedFile, writeSeedFile};
    ConfigureFor(destination_, maxPDU, timeout, dimseTimeout);
    return EC_Normal;
}

OFCondition DcmRelayScu::AddContexts(T_ASC_Parameters* params)
{
    return MirrorContexts(source_, params);
}

OFCondition DcmRelayScu::ConnectToDestination()
{
    return ConnectTo(destination_);
}

T_ASC_PresentationContextID DcmRelayScu::AcceptedContextId(const char* sopClassUid)
{
    const T_ASC_PresentationContextID presId = ASC_findAcceptedPresentationContextID(GetAssociation(), sopClassUid);
    // 0 is the toolkit's value for no accepted context; callers must test it before sending.
    if (presId == 0)
        Report(kError, "No valid presentation context");
    return presId;
}
