#pragma once
// Test certificates made by the openssl tool: a CA, a server and a client certificate signed
// by it (RSA-2048, SHA-256), and a key that matches neither.

#include <filesystem>

namespace TestSupport {

struct TestCertificates {
    std::filesystem::path caCertificate;
    std::filesystem::path serverKey, serverCertificate;
    std::filesystem::path clientKey, clientCertificate;
    std::filesystem::path otherKey; // belongs to no certificate
    bool ok = false;                // false when openssl failed
};

// Creates the files in dir (an existing folder).
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

} // namespace TestSupport
