/*
 * Sets up an outgoing association that relays to a configured destination. Init records the source
 * association parameters and copies every other setting into members, AddContexts offers
 * presentation contexts mirrored from that source, and ConnectToDestination opens the connection
 * with the stored titles and address. Init must run first, since the other two use only what it
 * stored.
 */
#include "DcmRelayScu.h"


OFCondition DcmRelayScu::Init(T_ASC_Parameters* source, const char* callingAETitle, const DcmEntity* destination,
                              const std::string& trustedCertificateDir,
                              const std::vector<std::string>& trustedCertificateFiles, const std::string& cipherSuites,
                              const std::string& readSeedFile, const std::string& writeSeedFile,
                              unsigned long maxPDU, int timeout, int dimseTimeout)
{
    // Nothing is stored when a pointer is null, so the object keeps its earlier settings.
    if (source == nullptr || callingAETitle == nullptr || destination == nullptr)
        return EC_IllegalParameter;

    // Only the pointer to the source parameters is kept, so they must stay alive while AddContexts
    // may still use them.
    source_ = source;
    callingAETitle_ = callingAETitle;
    destination_ = *destination;
    trustedCertificateDir_ = trustedCertificateDir;
    trustedCertificateFiles_ = trustedCertificateFiles;
    cipherSuites_ = cipherSuites;
    readSeedFile_ = readSeedFile;
    writeSeedFile_ = writeSeedFile;

    // The timeouts are applied before the TLS settings, all from the values passed in.
    SetDimseTimeout(dimseTimeout);
    SetNetworkParameters(timeout, maxPDU);
    // The TLS texts point into the copies above.
    SetTlsParameters(destination_.secure, destination_.authenticate, NullIfEmpty(destination_.privatekeyfile),
                     NullIfEmpty(destination_.certificatefile), NullIfEmpty(destination_.privatepassword),
                     NullIfEmpty(trustedCertificateDir_), trustedCertificateFiles_, NullIfEmpty(cipherSuites_),
                     NullIfEmpty(readSeedFile_), NullIfEmpty(writeSeedFile_), destination_.certverification, nullptr);
    return EC_Normal;
}

OFCondition DcmRelayScu::AddContexts(T_ASC_Parameters* params)
{
    // source_ is null until a successful Init.
    return MirrorContexts(source_, params);
}

OFCondition DcmRelayScu::ConnectToDestination()
{
    const OFCondition cond = Connect(callingAETitle_.c_str(), destination_.aetitle.c_str(),
                                     destination_.hostname.c_str(), destination_.port);
    // The failure is logged here with the destination's AE title and also returned to the caller.
    if (cond.bad())
        Report(kError, "Can not connect to '%s' (%s)", destination_.aetitle.c_str(), cond.text());
    return cond;
}
