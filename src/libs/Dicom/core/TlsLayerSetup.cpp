/*
 * Loads TlsLayerSettings into a DCMTK TLS transport layer step by step, sending each step's
 * outcome to the report callback. Failures with trust files, the trust folder, the own certificate
 * as trust and the DH parameters are only warned about. With authenticate, a key or certificate
 * that does not load, or a pair that does not match, returns false, as does a rejected cipher
 * list; these returns skip setting the verification mode.
 */
#include "Dicom/core/TlsLayerSetup.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include "common/RouterLog.h"

namespace {

// Maps the settings' integer to the toolkit's mode: 1 checks, 2 ignores, and every other value, 0,
// negative or above 2, requires a certificate.
DcmCertificateVerification VerificationMode(int mode)
{
    switch (mode) {
    case 1: return DCV_checkCertificate;
    case 2: return DCV_ignoreCertificate;
    default: return DCV_requireCertificate;
    }
}

} // namespace

bool ConfigureTlsLayer(DcmTLSTransportLayer& layer, const TlsLayerSettings& settings, const TlsReport& report)
{
    using namespace LogLevels;

    // Becomes true when any trusted file or the folder loads; a file that fails is warned about
    // and the loop goes on with the next.
    bool trustInstalled = false;
    for (const std::string& file : settings.trustedCertificateFiles) {
        if (layer.addTrustedCertificateFile(file.c_str(), DCF_Filetype_PEM).bad()) {
            report(kWarn, FormatText("TLS: Unable to load trusted certificate file '%s', ignoring", file.c_str()));
        } else {
            report(kTrace, FormatText("TLS: Trusted certificate file '%s' loaded", file.c_str()));
            trustInstalled = true;
        }
    }

    if (const char* dir = settings.trustedCertificateDir) {
        if (layer.addTrustedCertificateDir(dir, DCF_Filetype_PEM).good()) {
            report(kTrace, FormatText("TLS: Trusted certificates loaded from directory '%s'", dir));
            trustInstalled = true;
        } else {
            report(kWarn, FormatText("TLS: Unable to load trusted certificates from directory '%s', ignoring", dir));
        }
    }

    // The own certificate becomes the only trust anchor; when it is unset or fails to load, a
    // warning follows and this call installs no trusted certificate at all.
    if (!trustInstalled) {
        report(kTrace, "TLS: No trusted certificate file(s) installed yet, add own certificate");
        const char* own = settings.certificateFile;
        // A null `own` short-circuits the load, so an unset and an unloadable file give the same
        // warning.
        if (own != nullptr && layer.addTrustedCertificateFile(own, DCF_Filetype_PEM).good())
            report(kTrace, FormatText("TLS: Own certificate file '%s' added to trusted certificates", own));
        else
            report(kWarn, "TLS: Unable to load own certificate file, ignoring");
    }

    if (const char* dh = settings.dhParamFile) {
        // Unlike the other layer calls here, this one reports success as a bool, not an
        // OFCondition.
        if (layer.setTempDHParameters(dh))
            report(kTrace, FormatText("TLS: Temporary DH parameter file '%s' loaded", dh));
        else
            report(kWarn, FormatText("TLS: Unable to load temporary DH parameter file '%s', ignoring", dh));
    }

    if (settings.authenticate) {
        // The password goes to the layer only; it never appears in a log line.
        if (settings.privateKeyPassword != nullptr)
            layer.setPrivateKeyPasswd(settings.privateKeyPassword);
        const char* keyFile = settings.privateKeyFile;
        const char* certFile = settings.certificateFile;
        if (keyFile != nullptr) {
            if (layer.setPrivateKeyFile(keyFile, DCF_Filetype_PEM).bad()) {
                report(kWarn, FormatText("TLS: Unable to load private TLS key from '%s'", keyFile));
                return false;
            }
            report(kTrace, FormatText("TLS: Private TLS key loaded from '%s'", keyFile));
        }
        if (certFile != nullptr) {
            if (layer.setCertificateFile(certFile, DCF_Filetype_PEM).bad()) {
                report(kWarn, FormatText("TLS: Unable to load certificate from '%s'", certFile));
                return false;
            }
            report(kTrace, FormatText("TLS: Certificate loaded from '%s'", certFile));
        }
        // Tested even when neither file was given here, on whatever key and certificate the layer
        // then holds.
        if (!layer.checkPrivateKeyMatchesCertificate()) {
            report(kError, FormatText("TLS: Private key '%s' and certificate '%s' do not match",
                                      keyFile ? keyFile : "{unknown}", certFile ? certFile : "{unknown}"));
            return false;
        }
    }

    // When no list is set the layer's cipher setting is left as it was.
    if (const char* ciphers = settings.cipherSuites) {
        if (layer.setCipherSuites(ciphers).bad()) {
            report(kWarn, "TLS: Unable to set selected cipher suites");
            return false;
        }
        report(kTrace, FormatText("TLS: Selected cipher suites '%s'", ciphers));
    }

    // Reached only when no step returned false.
    layer.setCertificateVerification(VerificationMode(settings.certificateVerification));
    return true;
}
