#pragma once
// The values of the TLS settings dialog ("Advanced TLS/SSL Settings") and how they go into and
// come out of the configuration's "ssl" section. The Diffie-Hellman parameter file is not part
// of the dialog and keeps its value.

#include <string>
#include <vector>

class DcmConfiguration;

namespace Telvane {

// The verification choices, by their stored number (0 require, 1 check, 2 ignore).
extern const char* const kCertVerificationItems[3];

extern const char* const kTrustedDirNotSetMessage;
extern const char* const kTrustedDirNotCreatedMessage;

struct TlsSettingsForm {
    std::string privateKeyFile;
    std::string certificateFile;
    std::string privatePassword;
    std::string trustedCertificateDir;
    std::string readSeedFile;
    std::string writeSeedFile;
    int certVerification = 0;
    // The trusted files as the dialog's sorted list box holds them (SortedInsertRow order).
    std::vector<std::string> trustedCertFiles;
    // CipherListItems: TLS names, other words as written; sorted like the trusted files when
    // IsSortableCipherList, else in the order of the stored text.
    std::vector<std::string> cipherSuites;

    // Takes the values from the configuration; a verification number outside 0..2 shows as 0.
    void Load(const DcmConfiguration& configuration);
    // Puts the values into the configuration: the lists in their order, the cipher suites as
    // CipherListText (an empty list stores an empty text).
    void Store(DcmConfiguration& configuration) const;
};

// What the Import command finds for the trusted certificate directory.
enum class TrustedDirState { Ready, NotSet, NotCreated };
// Empty: NotSet. An existing folder: Ready. Otherwise every missing level is created: Ready,
// or NotCreated when that failed (or the path cannot name a folder).
TrustedDirState PrepareTrustedDirectory(const std::string& directory);

} // namespace Telvane
