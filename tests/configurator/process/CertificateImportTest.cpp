// Importing trusted certificates made by the openssl tool: hashed names as openssl computes them,
// numbering, what is written (never a key), the failures, the import dialog's progress, the
// import from the TLS settings dialog, and the router trusting a peer through the imported CA.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "configurator/ui/dialogs/CCertImportDlg.h"
#include "configurator/ui/dialogs/CTLSDlg.h"
#include "configurator/core/dialogs/CertImportDlgLogic.h"
#include "support/GuiTestSupport.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;

namespace {

namespace fs = std::filesystem;
using TestSupport::RunResult;
using Lines = std::vector<std::string>;

// Runs openssl with the given arguments and expects exit 0. Trailing CR and LF are cut so a hash
// compares as exactly 8 characters.
std::string Openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = TestSupport::Run(argv);
    EXPECT_EQ(result.code, 0) << result.err;
    std::string out = result.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The subject hash under which openssl -CApath looks a certificate up.
std::string SubjectHash(const fs::path& certificate)
{
    return Openssl({"x509", "-noout", "-subject_hash", "-in", certificate.string()});
}

// A SHA-256 fingerprint line, used to tell whether two files hold the same certificate.
std::string Fingerprint(const fs::path& certificate)
{
    return Openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", certificate.string()});
}

// A self-signed certificate of its own key.
fs::path SelfSigned(const fs::path& dir, const std::string& name, const std::string& subject)
{
    const fs::path certificate = dir / (name + ".pem");
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes", "-subj", subject, "-keyout",
             (dir / (name + ".key")).string(), "-out", certificate.string()});
    return certificate;
}

// Sorted so comparisons do not depend on directory order.
Lines Entries(const fs::path& dir)
{
    Lines names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Certificates are made once per suite in a static temp dir; each test gets its own work dir with
// an empty "trusted" folder.
struct CertificateImportTest : testing::Test {
    static void SetUpTestSuite()
    {
        certificatesDir = std::make_unique<TestSupport::TempDir>("quendra-certs");
        certificates = TestSupport::MakeTestCertificates(certificatesDir->path());
    }
    static void TearDownTestSuite() { certificatesDir.reset(); }

    void SetUp() override
    {
        // A failed generation fails every test here, not only the first.
        ASSERT_TRUE(certificates.ok);
        trusted = work.path() / "trusted";
        fs::create_directory(trusted);
    }

    // Collects each line the import reports, checks its bool result against expected, and returns
    // the lines.
    Lines Import(const fs::path& source, const fs::path& directory, bool expected)
    {
        Lines lines;
        EXPECT_EQ(Telvane::ImportCertificateFile(source.string(), directory.string(),
                                                 [&](const std::string& line) { lines.push_back(line); }),
                  expected)
            << source;
        return lines;
    }

    static inline std::unique_ptr<TestSupport::TempDir> certificatesDir;
    static inline TestSupport::TestCertificates certificates;
    TestSupport::TempDir work;
    fs::path trusted;
};

} // namespace

// The import reports four INFO lines. It writes an identical certificate as hash.0 with mode 0644;
// the 07777 mask also catches setuid, setgid and sticky bits.
TEST_F(CertificateImportTest, StoresTheCertificateUnderItsSubjectHash)
{
    const std::string hash = SubjectHash(certificates.caCertificate);
    ASSERT_EQ(hash.size(), 8u);
    const fs::path stored = trusted / (hash + ".0");
    EXPECT_EQ(
        Import(certificates.caCertificate, trusted, true),
        (Lines{"INFO: read certificate '" + certificates.caCertificate.string() + "'", "INFO: hash value is " + hash,
               "INFO: new filename is '" + stored.string() + "'", "INFO: file copied"}));
    EXPECT_EQ(Fingerprint(stored), Fingerprint(certificates.caCertificate));
    struct stat info {};
    ASSERT_EQ(::stat(stored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // openssl trusts a certificate signed by the imported CA through the directory.
    const RunResult verify =
        TestSupport::Run({"openssl", "verify", "-CApath", trusted.string(), certificates.serverCertificate.string()});
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find(": OK"), std::string::npos) << verify.out;

    // A directory that ends with "/" gets no second one.
    const Lines lines = Import(certificates.caCertificate, trusted.string() + "/", true);
    // Importing the same certificate again is not refused; it takes the next number, .1.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "INFO: new filename is '" + (trusted / (hash + ".1")).string() + "'");
}

// Two different certificates with one subject end up as .0 and .1, in import order.
TEST_F(CertificateImportTest, SameSubjectGetsTheNextFreeNumber)
{
    const fs::path first = SelfSigned(work.path(), "first", "/CN=Same Subject/O=Quendra");
    const fs::path second = SelfSigned(work.path(), "second", "/CN=Same Subject/O=Quendra");
    ASSERT_NE(Fingerprint(first), Fingerprint(second));
    const std::string hash = SubjectHash(first);
    Import(first, trusted, true);
    Import(second, trusted, true);
    EXPECT_EQ(Entries(trusted), (Lines{hash + ".0", hash + ".1"}));
    EXPECT_EQ(Fingerprint(trusted / (hash + ".0")), Fingerprint(first));
    EXPECT_EQ(Fingerprint(trusted / (hash + ".1")), Fingerprint(second));
}

TEST_F(CertificateImportTest, NoKeyEverEntersTheDirectory)
{
    // A key followed by its certificate: only the certificate is written.
    const fs::path combined = work.path() / "combined.pem";
    // A key followed by its certificate in one file.
    TestSupport::WriteFile(combined, TestSupport::ReadFile(certificates.serverKey) +
                                         TestSupport::ReadFile(certificates.serverCertificate));
    Import(combined, trusted, true);
    const fs::path stored = trusted / (SubjectHash(certificates.serverCertificate) + ".0");
    const std::string text = TestSupport::ReadFile(stored);
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos) << text;
    EXPECT_EQ(Fingerprint(stored), Fingerprint(certificates.serverCertificate));

    // A key alone, and a file that is not there.
    EXPECT_EQ(Import(certificates.otherKey, trusted, false),
              (Lines{"INFO: read certificate '" + certificates.otherKey.string() + "'",
                     "ERROR: Unable to load certificate"}));
    const fs::path missing = work.path() / "missing.pem";
    EXPECT_EQ(Import(missing, trusted, false), (Lines{"INFO: read certificate '" + missing.string() + "'",
                                                      "ERROR: Error opening certificate '" + missing.string() + "'"}));
    // Only the certificate from the combined file was written; both failures left nothing.
    EXPECT_EQ(Entries(trusted).size(), 1u);
}

// The callback writes a file at the announced name before the copy runs. The import then fails
// instead of overwriting, and reports the failure code and its text.
TEST_F(CertificateImportTest, NameTakenMeanwhileIsNotOverwritten)
{
    Lines lines;
    fs::path taken;
    const bool ok = Telvane::ImportCertificateFile(
        certificates.caCertificate.string(), trusted.string(), [&](const std::string& line) {
            lines.push_back(line);
            const std::string prefix = "INFO: new filename is '";
            if (line.rfind(prefix, 0) == 0) {
                // The path between the prefix and the closing quote.
                taken = line.substr(prefix.size(), line.size() - prefix.size() - 1);
                TestSupport::WriteFile(taken, "someone else's\n");
            }
        });
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "ERROR: failed to copy file (0017 - File exists)");
    EXPECT_EQ(TestSupport::ReadFile(taken), "someone else's\n");
}

// Three files with the missing one in the middle. The pause hook runs after each file and records
// the counter, the bar and the number of status lines at that moment.
TEST_F(CertificateImportTest, DialogShowsEachFileAsItFinishes)
{
    TestSupport::EnsureGuiApplication();
    TestSupport::FakePrompter prompter;
    CCertImportDlg dialog(prompter);
    const fs::path missing = work.path() / "missing.pem";
    dialog.directory = trusted.string();
    dialog.files = {certificates.caCertificate.string(), missing.string(), certificates.clientCertificate.string()};

    struct Seen {
        std::string counter;
        int bar;
        int lines;
    };
    std::vector<Seen> seen;
    auto& counter = Control<QLabel>(dialog, ControlNames::CertImport::kCounter);
    auto& bar = Control<QProgressBar>(dialog, ControlNames::CertImport::kProgress);
    auto& status = Control<QPlainTextEdit>(dialog, ControlNames::CertImport::kStatus);
    auto& import = Control<QPushButton>(dialog, ControlNames::CertImport::kImport);
    dialog.pause = [&] {
        seen.push_back({counter.text().toStdString(), bar.value(), status.document()->blockCount()});
        EXPECT_FALSE(import.isEnabled());
        // A reject during the import is ignored, so the dialog stays visible.
        dialog.reject(); // neither Escape nor the close box ends a running import
        EXPECT_TRUE(dialog.isVisible());
    };
    // Runs when DoModal shows the dialog: it starts at 0/3 with an empty bar. The click runs all
    // three files, since seen is filled by the time it returns.
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import trusted certificates");
        EXPECT_EQ(Control<QLineEdit>(d, ControlNames::CertImport::kDirectory).text().toStdString(), trusted.string());
        EXPECT_EQ(counter.text(), "0/3");
        EXPECT_EQ(bar.maximum(), 3);
        EXPECT_EQ(bar.value(), 0);
        import.click();
        EXPECT_FALSE(import.isEnabled()) << "the import runs once";
        TestSupport::SaveScreenshot(d, "configurator-certificate-import");
    };
    dialog.DoModal();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].counter, "1/3 - " + certificates.caCertificate.string());
    EXPECT_EQ(seen[0].bar, 1);
    // The first file adds 4 lines, and the missing one adds 2 (read and error), giving 6.
    EXPECT_EQ(seen[0].lines, 4);
    EXPECT_EQ(seen[1].counter, "2/3 - " + missing.string());
    EXPECT_EQ(seen[1].lines, 6);
    EXPECT_EQ(seen[2].counter, "3/3 - " + certificates.clientCertificate.string());
    EXPECT_EQ(seen[2].bar, 3);

    // Every status line carries its file's three-digit number and ends with CR LF, including the
    // last one.
    const std::string text = dialog.statusText.toStdString();
    EXPECT_EQ(text.rfind("001: INFO: read certificate '" + certificates.caCertificate.string() + "'\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\r\n002: ERROR: Error opening certificate '" + missing.string() + "'\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n003: INFO: file copied\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Only the two readable certificates were stored.
    EXPECT_EQ(Entries(trusted).size(), 2u);
}

TEST_F(CertificateImportTest, DialogWaitKeepsEventsGoing)
{
    TestSupport::EnsureGuiApplication();
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // The zero-delay timer fires during the 20 ms wait, so events are processed there.
    CCertImportDlg::WaitShowingProgress(20);
    EXPECT_TRUE(fired) << "timers and painting go on during the pause";
}

// The trusted directory typed in does not exist yet; the import creates it and stores the CA
// there.
TEST_F(CertificateImportTest, TlsDialogImportsIntoANewDirectory)
{
    TestSupport::EnsureGuiApplication();
    DcmConfiguration configuration;
    configuration.trustedcertfiles = {"/pki/listed.pem"};
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
    chooser.files = {QString::fromStdString(certificates.caCertificate.string())};
    prompter.onExec = [&](QDialog& d) {
        auto* import = dynamic_cast<CCertImportDlg*>(&d);
        ASSERT_NE(import, nullptr);
        import->pause = {};
        Control<QPushButton>(d, ControlNames::CertImport::kImport).click();
    };

    const fs::path directory = work.path() / "pki" / "trusted";
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    Control<QLineEdit>(dialog, ControlNames::Tls::kTrustedDir).setText(QString::fromStdString(directory.string()));
    Control<QPushButton>(dialog, ControlNames::Tls::kImport).click();

    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(Entries(directory), (Lines{SubjectHash(certificates.caCertificate) + ".0"}));
    // The directory is written into the configuration, while the list of trusted files keeps only
    // its earlier entry.
    EXPECT_EQ(configuration.trustedcertificatedir, directory.string());
    EXPECT_EQ(configuration.trustedcertfiles, (Lines{"/pki/listed.pem"})) << "imported files are not listed";
}

TEST_F(CertificateImportTest, RouterTrustsAPeerWhoseCaWasImported)
{
    TestSupport::EnsureGuiApplication();
    TestSupport::RouterFixture router;
    router.EnableTls();
    router.Config().Entity("MODALITY", 104);
    router.WriteConfiguration();
    DcmConfiguration configuration;
    ASSERT_TRUE(configuration.ReadXMLConfiguration(router.ConfigurationFile().string()));

    // The router's key and certificate through the choosers, the CA through Import.
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
    // Every import dialog this test opens runs at once, without pauses.
    prompter.onExec = [&](QDialog& d) {
        dynamic_cast<CCertImportDlg&>(d).pause = {};
        Control<QPushButton>(d, ControlNames::CertImport::kImport).click();
    };
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    // The chooser hands back whatever was set just before each Browse or Import click.
    chooser.files = {QString::fromStdString(certificates.serverKey.string())};
    Control<QPushButton>(dialog, ControlNames::Tls::kBrowseKey).click();
    chooser.files = {QString::fromStdString(certificates.serverCertificate.string())};
    Control<QPushButton>(dialog, ControlNames::Tls::kBrowseCertificate).click();
    Control<QLineEdit>(dialog, ControlNames::Tls::kTrustedDir)
        .setText(QString::fromStdString((router.Folder() / "trusted").string()));
    chooser.files = {QString::fromStdString(certificates.caCertificate.string())};
    Control<QPushButton>(dialog, ControlNames::Tls::kImport).click();
    Control<QPushButton>(dialog, ControlNames::kOk).click();
    // Importing into the directory adds nothing to the list of trusted files.
    ASSERT_TRUE(configuration.trustedcertfiles.empty());

    ASSERT_TRUE(configuration.SaveXMLConfiguration(router.ConfigurationFile().string()));
    // The saved file's own text is handed back to the fixture as its configuration.
    router.WriteConfiguration(TestSupport::ReadFile(router.ConfigurationFile()));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    // The client presents a certificate signed by the CA, which the router can check only through
    // the imported directory; the TRACE line confirms it was loaded from there.
    const RunResult echo =
        TestSupport::Run({"echoscu", "+tls", certificates.clientKey.string(), certificates.clientCertificate.string(),
                          "+cf", certificates.caCertificate.string(), "-aet", "MODALITY", "-aec", "ROUTER", "127.0.0.1",
                          std::to_string(router.TlsPort())});
    EXPECT_EQ(echo.code, 0) << echo.err << router.Log();
    EXPECT_TRUE(router.LogContains("TRACE", "TLS: Trusted certificates loaded from directory")) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
}
