#pragma once
// The TLS set-up that the router's SCP and its SCUs share: trust material, Diffie-Hellman
// parameters, our own key and certificate, the cipher list and the peer-verification mode, loaded
// into a transport layer in this order, each step with its "TLS: " log line.

#include <functional>
#include <string>
#include <vector>

class DcmTLSTransportLayer;

// What ConfigureTlsLayer loads. Texts are null when not set (they are only read during the call).
struct TlsLayerSettings {
    std::vector<std::string> trustedCertificateFiles; // PEM files, in this order
    const char* trustedCertificateDir = nullptr;      // folder of PEM certificates
    const char* certificateFile = nullptr;            // our own certificate (PEM)
    const char* dhParamFile = nullptr;                // temporary DH parameters (PEM)
    bool authenticate = true;                         // present our own key and certificate
    const char* privateKeyPassword = nullptr;
    const char* privateKeyFile = nullptr; // our own private key (PEM)
    const char* cipherSuites = nullptr;   // OpenSSL cipher list
    int certificateVerification = 0;      // 0 require, 1 check, 2 ignore the peer's certificate
};

// One log line of the set-up: a report level (LogLevels) and its text.
using TlsReport = std::function<void(int level, const std::string& text)>;

// Loads the settings into the layer:
//  1. each trusted certificate file, 2. the trusted folder, 3. when neither gave a trusted
//     certificate, our own certificate as trusted, 4. the DH parameters: a failure here is a WARN
//     and the set-up goes on;
//  5. with authenticate: the key password, the private key, the certificate and their match
//     (tested also when neither file is set), 6. the cipher list: a failure here stops the set-up;
//  7. the verification mode (any value other than 1 and 2 requires a certificate).
// True when the layer is ready; false when a step of 5 or 6 failed: the layer must then not be
// used for a secure connection.
bool ConfigureTlsLayer(DcmTLSTransportLayer& layer, const TlsLayerSettings& settings, const TlsReport& report);
