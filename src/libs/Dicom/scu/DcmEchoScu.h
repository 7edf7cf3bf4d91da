#pragma once
// Relays a C-ECHO to a configured entity with the presentation contexts the caller proposed to
// the router, and hands the entity's DIMSE status back. One object serves one relayed echo.

#include <vector>
#include <string>

#include "Dicom/config/DcmEntities.h"
#include "Dicom/scu/VedAzorivScu.h"

class DcmEchoScu : public VedAzorivScu {
public:
    explicit DcmEchoScu(AssociationNumber number) : VedAzorivScu(number) {}

    // The whole relay: connect to `destination` as `callingAETitle` (TLS from the destination's
    // settings and the given trust material), one C-ECHO, close. On success the peer's status is
    // in `status` (whatever it is, the result is EC_Normal); a failed connect returns its
    // condition and leaves `status` unwritten. EC_IllegalParameter when source, calling AE title
    // or destination is missing. The texts must live for the duration of the call.
    OFCondition Echo(T_ASC_Parameters* source, const char* callingAETitle, const DcmEntity* destination,
                     const std::string& trustedCertificateDir, const std::vector<std::string>& trustedCertificateFiles,
                     const std::string& cipherSuites, const std::string& readSeedFile, const std::string& writeSeedFile,
                     unsigned long maxPDU, int timeout, int dimseTimeout, Uint16& status);

    // The C-ECHO exchange on the open association.
    OFCondition SendEcho(Uint16& status);

    // One C-ECHO request on an open association with its next message id, and the wait for the
    // response: the peer's status in `status` (its status detail is dropped).
    // DIMSE_ILLEGALASSOCIATION without an association.
    static OFCondition EchoRequest(T_ASC_Association* association, T_DIMSE_BlockingMode mode, int timeout,
                                   Uint16& status);

    // The contexts of the source parameters, mirrored (VedAzorivScu::MirrorContexts).
    OFCondition AddContexts(T_ASC_Parameters* params) override;

private:
    T_ASC_Parameters* source_ = nullptr;
};
