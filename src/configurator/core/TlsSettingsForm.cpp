/*
 * Copies the TLS settings between the configuration and the form's fields. The trusted certificate
 * files and cipher suites are kept in the list boxes' case-insensitive order. The file also checks
 * or creates the trusted certificate directory. It defines CompareNoCase, SortedInsertRow and
 * InsertSorted, which Load uses to keep that order.
 */
#include "TlsSettingsForm.h"

#include <algorithm>

#include "CipherSuites.h"
#include "FolderPath.h"
#include "config/DcmConfiguration.h"

namespace telvane {

// The three items are indexed 0 to 2, the range Load accepts for certverification.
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
    // An out-of-range stored value falls back to 0, the first item.
    certVerification = configuration.certverification >= 0 && configuration.certverification <= 2
                           ? configuration.certverification
                           : 0;
    // The lists are cleared first so a repeated Load does not append. Each item goes in at its
    // sorted row.
    trustedCertFiles.clear();
    for (const std::string& file : configuration.trustedcertfiles)
        InsertSorted(trustedCertFiles, file);
    cipherSuites.clear();
    for (const std::string& item : CipherListItems(configuration.cyphersuites))
        InsertSorted(cipherSuites, item);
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
    // The files are stored in the form's sorted order, not the order they were read in.
    configuration.trustedcertfiles = trustedCertFiles;
    configuration.cyphersuites = CipherListText(cipherSuites);
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII A-Z are folded. The unsigned char cast makes bytes above 127 compare as 128
        // to 255, after all ASCII.
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned x = fold(a[i]);
        const unsigned y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first. Example: "abc" against
    // "ABCd" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int SortedInsertRow(const std::vector<std::string>& items, const std::string& text)
{
    // upper_bound with a value-first comparator finds the first item strictly after the text, so
    // equal items stay ahead of it. Example: for items {"a", "B", "b"} and the text "B", the row
    // is 3.
    const auto at = std::upper_bound(items.begin(), items.end(), text, [](const std::string& value, const std::string& item) {
        return CompareNoCase(value, item) < 0;
    });
    return static_cast<int>(at - items.begin());
}

int InsertSorted(std::vector<std::string>& items, const std::string& text)
{
    const int row = SortedInsertRow(items, text);
    // The vector stays sorted only if it was sorted before the insert.
    items.insert(items.begin() + row, text);
    return row;
}

TrustedDirState PrepareTrustedDirectory(const std::string& directory)
{
    if (directory.empty())
        return TrustedDirState::NotSet;
    if (FolderExists(directory))
        return TrustedDirState::Ready;
    // A missing folder is created through CheckFolderPath. Its existence is checked again before
    // Ready is returned, and any other outcome is NotCreated.
    return CheckFolderPath(directory, false) == kFolderReady && FolderExists(directory) ? TrustedDirState::Ready
                                                                                        : TrustedDirState::NotCreated;
}

} // namespace telvane
