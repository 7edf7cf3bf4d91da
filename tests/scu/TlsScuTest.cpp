// TLS set-up of the SCU base against storescp over TLS, with certificates made by openssl
// (RSA-2048, SHA-256): trust from files, a directory or the own certificate, an encrypted key,
// the abandon paths (no plain fall-back), verification modes and the peer's TLS profiles.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include "Dicom/scu/DcmEchoScu.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "ScuTestHelpers.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

using namespace TestSupport;
using namespace ScuTest;

namespace {

class TlsScu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new TempDir("quendra-tls");
        ASSERT_TRUE(MakeTestCertificates(certs_->path()).ok);
        // The client key once more, encrypted with the password "secret".
        ASSERT_EQ(TestSupport::Run({"openssl", "rsa", "-in", Cert("client.key"), "-aes256", "-passout", "pass:secret",
                                    "-out", Cert("client_enc.key")})
                      .code,
                  0);
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }

    static std::string Cert(const char* name) { return (certs_->path() / name).string(); }

    // storescp over TLS with the server certificate, trusting the CA; extra options before the
    // port (a TLS profile, "-ic" ...).
    void StartPeer(const std::vector<std::string>& extra = {})
    {
        port_ = FreePort();
        std::vector<std::string> argv = {
            "storescp",         "-d",  "-aet", "SINK",        "-od", out_.path().string(), "+tls", Cert("server.key"),
            Cert("server.pem"), "-pw", "+cf",  Cert("ca.pem")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(std::to_string(port_));
        ASSERT_TRUE(peer_.Start(argv, {}, out_.path()));
        ASSERT_TRUE(WaitForPort(port_));
    }

    DcmEntity Secure(const std::string& key, const std::string& cert, bool authenticate = true)
    {
        return Entity("SINK").Local(port_).Tls(key, cert, authenticate);
    }

    OFCondition Echo(const DcmEntity& destination, const std::vector<std::string>& trusted = {},
                     const std::string& trustedDir = "", const std::string& ciphers = "AES128-SHA:DES-CBC3-SHA")
    {
        const Params source = MakeSourceParams({{UID_VerificationSOPClass, {UID_LittleEndianImplicitTransferSyntax}}});
        DcmEchoScu scu(1);
        status_ = 0xFFFF;
        return scu.Echo(source.get(), "ROUTER", &destination, trustedDir, trusted, ciphers, "", "", 16384, 10, 5,
                        status_);
    }

    static TempDir* certs_;
    TempDir out_{"quendra-tls-out"};
    ChildProcess peer_;
    int port_ = 0;
    Uint16 status_ = 0xFFFF;
    LogCapture log_;
};

TempDir* TlsScu::certs_ = nullptr;

} // namespace

TEST_F(TlsScu, MutualAuthenticationWithTheDefaultCipherText)
{
    // The retired AES profile accepts the TLS 1.2 AES128-SHA that the default text loads as.
    StartPeer({"+pa"});
    ASSERT_TRUE(Echo(Secure(Cert("client.key"), Cert("client.pem")), {Cert("ca.pem")}).good()) << log_.Dump();
    EXPECT_EQ(status_, 0);
    EXPECT_TRUE(log_.Has(kTrace, "SCU-1: TLS: Trusted certificate file '" + Cert("ca.pem") + "' loaded"));
    EXPECT_TRUE(log_.Has(kTrace, "SCU-1: TLS: Private TLS key loaded from '" + Cert("client.key") + "'"));
    EXPECT_TRUE(log_.Has(kTrace, "SCU-1: TLS: Certificate loaded from '" + Cert("client.pem") + "'"));
    EXPECT_TRUE(log_.Has(kTrace, "SCU-1: TLS: Selected cipher suites 'AES128-SHA:DES-CBC3-SHA'"));
    EXPECT_TRUE(log_.Has(kDebug, "SCU-1: TLS: Secure transport layer initialized"));
    EXPECT_FALSE(log_.Contains(kTrace, "add own certificate"));
}

TEST_F(TlsScu, DefaultProfilePeerNegotiatesTls13)
{
    // storescp's default profile refuses a TLS 1.2 AES128-SHA client, and the cipher text gives
    // the SCU no other TLS 1.2 suite: the association can only come about over TLS 1.3.
    StartPeer();
    ASSERT_TRUE(Echo(Secure(Cert("client.key"), Cert("client.pem")), {Cert("ca.pem")}).good()) << log_.Dump();
    EXPECT_EQ(status_, 0);
}

TEST_F(TlsScu, EncryptedKeyWithItsPasswordAndThePasswordNeverLogged)
{
    StartPeer({"+pa"});
    DcmEntity destination = Secure(Cert("client_enc.key"), Cert("client.pem"));
    destination.privatepassword = "secret";
    ASSERT_TRUE(Echo(destination, {"/nonexistent/trust.pem", Cert("ca.pem")}).good()) << log_.Dump();
    EXPECT_TRUE(
        log_.Has(kWarn, "SCU-1: TLS: Unable to load trusted certificate file '/nonexistent/trust.pem', ignoring"));
    for (const auto& record : log_.Records())
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;

    // A wrong password: the key does not load, the set-up stops and nothing goes out in the clear.
    log_.Clear();
    destination.privatepassword = "wrong";
    EXPECT_TRUE(Echo(destination, {Cert("ca.pem")}).bad());
    EXPECT_TRUE(log_.Has(kWarn, "SCU-1: TLS: Unable to load private TLS key from '" + Cert("client_enc.key") + "'"))
        << log_.Dump();
    EXPECT_FALSE(log_.Contains(kDebug, "Secure transport layer initialized"));
    EXPECT_TRUE(log_.Contains(kError, "SCU-1: Association request to SINK@127.0.0.1:"));
    EXPECT_EQ(status_, 0xFFFF);
}

TEST_F(TlsScu, AbandonedSetUpNeverFallsBackToPlainTcp)
{
    StartPeer({"+pa"});
    const struct {
        const char* name;
        DcmEntity destination;
        std::string ciphers;
        int level;
        std::string line;
    } cases[] = {
        {"key and certificate do not match", Secure(Cert("other.key"), Cert("client.pem")), "AES128-SHA", kError,
         "SCU-1: TLS: Private key '" + Cert("other.key") + "' and certificate '" + Cert("client.pem") +
             "' do not match"},
        {"authentication without key and certificate", Secure("", ""), "AES128-SHA", kError,
         "SCU-1: TLS: Private key '{unknown}' and certificate '{unknown}' do not match"},
        {"only a cipher OpenSSL no longer has", Secure(Cert("client.key"), Cert("client.pem")), "DES-CBC3-SHA", kWarn,
         "SCU-1: TLS: Unable to set selected cipher suites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        EXPECT_TRUE(Echo(c.destination, {Cert("ca.pem")}, "", c.ciphers).bad());
        EXPECT_TRUE(log_.Has(c.level, c.line)) << log_.Dump();
        EXPECT_FALSE(log_.Contains(kDebug, "Secure transport layer initialized"));
        // The association is still attempted, and fails.
        EXPECT_TRUE(log_.Contains(kInfo, "SCU-1: Requesting Association to SINK@"));
        EXPECT_EQ(status_, 0xFFFF);
    }
}

TEST_F(TlsScu, OwnCertificateIsTrustedOnlyWithoutOtherTrust)
{
    StartPeer({"+pa", "-ic"}); // no client certificate needed
    // No trust at all and no certificate: the own certificate cannot be added.
    EXPECT_TRUE(Echo(Secure("", "", false)).bad());
    EXPECT_TRUE(log_.Has(kTrace, "SCU-1: TLS: No trusted certificate file(s) installed yet, add own certificate"));
    EXPECT_TRUE(log_.Has(kWarn, "SCU-1: TLS: Unable to load own certificate file, ignoring")) << log_.Dump();

    // The own certificate (here the CA's) becomes the trust anchor.
    log_.Clear();
    ASSERT_TRUE(Echo(Secure("", Cert("ca.pem"), false)).good()) << log_.Dump();
    EXPECT_TRUE(
        log_.Has(kTrace, "SCU-1: TLS: Own certificate file '" + Cert("ca.pem") + "' added to trusted certificates"));

    // A trusted directory that loads counts as trust: the own certificate is not added.
    TempDir trust("quendra-trust");
    const RunResult hash = TestSupport::Run({"openssl", "x509", "-noout", "-subject_hash", "-in", Cert("ca.pem")});
    ASSERT_EQ(hash.code, 0);
    std::filesystem::create_symlink(Cert("ca.pem"), trust.path() / (hash.out.substr(0, 8) + ".0"));
    log_.Clear();
    ASSERT_TRUE(Echo(Secure(Cert("client.key"), Cert("client.pem")), {}, trust.path().string()).good()) << log_.Dump();
    EXPECT_TRUE(
        log_.Has(kTrace, "SCU-1: TLS: Trusted certificates loaded from directory '" + trust.path().string() + "'"));
    EXPECT_FALSE(log_.Contains(kTrace, "add own certificate"));
}

TEST_F(TlsScu, CertificateVerificationModes)
{
    StartPeer({"+pa"});
    // Only the client's own certificate is trusted, which does not vouch for the server.
    DcmEntity destination = Secure(Cert("client.key"), Cert("client.pem"));
    destination.certverification = 0; // require
    EXPECT_TRUE(Echo(destination).bad());
    destination.certverification = 2; // ignore
    EXPECT_TRUE(Echo(destination).good()) << log_.Dump();
    EXPECT_EQ(status_, 0);
}
