/*
 * Creates a throwaway certificate set by running the openssl command-line tool: a self-signed CA
 * allowed to sign certificates, server and client keys whose requests that CA signs, and an RSA
 * key tied to no certificate. The steps are chained with &&, so each runs only if the previous one
 * succeeded, and the combined result lands in ok.
 */
#include "support/TlsCertificates.h"

#include "support/TestSupport.h"

namespace TestSupport {

namespace {

bool Openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Success means only that openssl exited with status 0; its output is not inspected.
    return Run(argv).code == 0;
}

bool Signed(const fs::path& dir, const std::string& name, const fs::path& ca, const fs::path& caKey)
{
    const std::string key = (dir / (name + ".key")).string();
    const std::string csr = (dir / (name + ".csr")).string();
    // The common name is the file stem, so "server" gives CN=server in server.pem; -nodes leaves
    // the key unencrypted.
    return Openssl({"req", "-newkey", "rsa:2048", "-sha256", "-nodes", "-subj", "/CN=" + name, "-keyout", key, "-out",
                    csr}) &&
           Openssl({"x509", "-req", "-in", csr, "-CA", ca.string(), "-CAkey", caKey.string(), "-CAcreateserial",
                    "-days", "30", "-sha256", "-out", (dir / (name + ".pem")).string()});
}

} // namespace

// Every path is filled in before any command runs, so callers get them even when ok is false; the
// CA key path stays local.
TestCertificates MakeTestCertificates(const fs::path& dir)
{
    TestCertificates c;
    c.caCertificate = dir / "ca.pem";
    const fs::path caKey = dir / "ca.key";
    c.serverKey = dir / "server.key";
    c.serverCertificate = dir / "server.pem";
    c.clientKey = dir / "client.key";
    c.clientCertificate = dir / "client.pem";
    c.otherKey = dir / "other.key";
    c.ok = Openssl({"req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes", "-subj", "/CN=Test CA",
                    "-keyout", caKey.string(), "-out", c.caCertificate.string(), "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           Signed(dir, "server", c.caCertificate, caKey) && Signed(dir, "client", c.caCertificate, caKey) &&
           Openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", c.otherKey.string()});
    return c;
}

} // namespace TestSupport
