#pragma once
// The peer a router SCU connects to, with the settings of the connection. An SCU keeps its
// destination for its whole life: the TLS texts that DcmBaseSCU borrows until Connect point into
// it (VedAzorivScu::ConfigureFor).

#include <string>
#include <vector>

#include "Dicom/config/DcmEntities.h"

struct DcmScuDestination {
    std::string callingAETitle;        // the AE title the SCU calls under
    DcmEntity entity;                  // the peer; its TLS key and verification mode
    std::string trustedCertificateDir; // TLS trust material (empty: not set)
    std::vector<std::string> trustedCertificateFiles;
    std::string cipherSuites; // empty: the default list
    std::string readSeedFile;
    std::string writeSeedFile;
};
