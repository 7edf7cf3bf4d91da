/*
 * Copies the TLS dialog's fields from and into the configuration, and checks or creates the
 * trusted certificate directory. Store writes every field back as held. Load corrects the
 * verification number and may re-sort both lists, so a Load followed by a Store can change the
 * stored order and a bad number.
 */
#include "configurator/core/dialogs/TLSDlgLogic.h"

#include "configurator/core/dialogs/CipherSuitesDlgLogic.h"
#include "configurator/core/controls/PathDialogLogic.h"
#include "configurator/core/controls/SortedListBoxLogic.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

const char* const kCertVerificationItems[3] = {"Require", "Check (if present)", "Ignore"};

// The spelling of these two messages is the one users have always seen.
const char* const kTrustedDirNotSetMessage =
    "The trusted certifacte directory is not set. Please, set a directory to store the trusted certificates.";
const char* const kTrustedDirNotCreatedMessage = "The trusted certifacte directory could not be created.";

void TlsSettingsForm::Load(const DcmConfiguration& configuration)
{
    privateKeyFile = configuration.privatekeyfile;
    certificateFile = configuration.certificatefile;
    privatePassword = configuration.privatepassword;
    trustedCertificateDir = configuration.trustedcertificatedir;
    readSeedFile = configuration.readseedfile;
    writeSeedFile = configuration.writeseedfile;
    // A stored 5 or -1 loads as 0 ("Require"), and Store then writes 0.
    certVerification =
        configuration.certverification >= 0 && configuration.certverification <= 2 ? configuration.certverification : 0;
    trustedCertFiles.clear();
    // Each file goes into its sorted place, so the list matches the sorted list box whatever order
    // the configuration holds.
    for (const std::string& file : configuration.trustedcertfiles)
        InsertSorted(trustedCertFiles, file);
    cipherSuites.clear();
    std::vector<std::string> items = CipherListItems(configuration.cyphersuites);
    // Only a list that IsSortableCipherList accepts is sorted; any other keeps the items in the
    // stored order.
    if (IsSortableCipherList(items)) {
        for (const std::string& item : items)
            InsertSorted(cipherSuites, item);
    } else {
        cipherSuites = std::move(items);
    }
}

void TlsSettingsForm::Store(DcmConfiguration& configuration) const
{
    configuration.privatekeyfile = privateKeyFile;
    configuration.certificatefile = certificateFile;
    configuration.privatepassword = privatePassword;
    configuration.trustedcertificatedir = trustedCertificateDir;
    configuration.readseedfile = readSeedFile;
    configuration.writeseedfile = writeSeedFile;
    configuration.certverification = certVerification;
    configuration.trustedcertfiles = trustedCertFiles;
    configuration.cyphersuites = CipherListText(cipherSuites);
}

TrustedDirState PrepareTrustedDirectory(const std::string& directory)
{
    if (directory.empty())
        return TrustedDirState::NotSet;
    if (FolderExists(directory))
        return TrustedDirState::Ready;
    // FolderExists is asked again after kFolderReady, so Ready needs the folder to be there once
    // the creation step is done.
    return CheckFolderPath(directory, false) == kFolderReady && FolderExists(directory) ? TrustedDirState::Ready
                                                                                        : TrustedDirState::NotCreated;
}

} // namespace Telvane
