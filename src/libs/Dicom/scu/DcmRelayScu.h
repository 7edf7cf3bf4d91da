#pragma once
// What the find and move SCUs share: the set-up from the incoming association and the configured
// destination, and the mirroring of the caller's presentation contexts.

#include <vector>
#include <string>

#include <dcmtk/dcmnet/cond.h>

#include "Dicom/config/DcmEntities.h"
#include "Dicom/scu/VedAzorivScu.h"

class DcmRelayScu : public VedAzorivScu {
public:
    explicit DcmRelayScu(AssociationNumber number) : VedAzorivScu(number) {}

    // Keeps the incoming association's parameters (borrowed; they must outlive the exchange),
    // copies the calling AE title, the destination and the TLS texts, and sets the network,
    // DIMSE and TLS parameters (TLS from the destination's settings; empty texts count as not
    // set). Does not connect. EC_IllegalParameter, changing nothing, when source, calling AE
    // title or destination is missing.
    OFCondition Init(T_ASC_Parameters* source, const char* callingAETitle, const DcmEntity* destination,
                     const std::string& trustedCertificateDir, const std::vector<std::string>& trustedCertificateFiles,
                     const std::string& cipherSuites, const std::string& readSeedFile, const std::string& writeSeedFile,
                     unsigned long maxPDU, int timeout, int dimseTimeout);

    // The caller's contexts, mirrored (VedAzorivScu::MirrorContexts).
    OFCondition AddContexts(T_ASC_Parameters* params) override;

    const std::string& GetCallingAETitle() const { return destination_.callingAETitle; }
    const DcmEntity& GetDestination() const { return destination_.entity; }

protected:
    // Connects to the destination; a failure is logged ("Can not connect to ...") and returned.
    OFCondition ConnectToDestination();
    // The start of a relayed request: DIMSE_NODATAAVAILABLE without an identifier, DIMSE_NULLKEY
    // without a request, else ConnectToDestination's condition.
    template <typename Request>
    OFCondition OpenRelay(const Request* request, const DcmDataset* identifier)
    {
        if (identifier == nullptr)
            return DIMSE_NODATAAVAILABLE;
        if (request == nullptr)
            return DIMSE_NULLKEY;
        return ConnectToDestination();
    }
    // The id of the context the destination accepted for the SOP class on the open association;
    // 0 after ERROR "No valid presentation context".
    T_ASC_PresentationContextID AcceptedContextId(const char* sopClassUid);

private:
    T_ASC_Parameters* source_ = nullptr;
    DcmScuDestination destination_;
};
