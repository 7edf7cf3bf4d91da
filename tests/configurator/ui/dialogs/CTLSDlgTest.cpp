// "Advanced TLS/SSL Settings" and "Add cipher suite" on the offscreen platform, with a fake
// file chooser: load and store of every field, the choosers, the sorted lists, the Import
// command's checks, and the cipher-suite picker. The import itself runs in the process tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "configurator/ui/dialogs/CCipherSuitesDlg.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/core/dialogs/CipherSuitesDlgLogic.h"
#include "configurator/ui/dialogs/CTLSDlg.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;

using TestSupport::Click;

namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Copies the texts in row order, so a comparison checks both what is shown and the order in which
// it is shown.
Names Items(QListWidget& list)
{
    Names items;
    for (int row = 0; row < list.count(); ++row)
        items.push_back(list.item(row)->text().toStdString());
    return items;
}

// `SetUp` makes sure the GUI application exists before each test body constructs its dialog.
struct CTLSDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
};

} // namespace

TEST_F(CTLSDlgTest, LoadsEveryFieldAndOKStoresThem)
{
    configuration.privatekeyfile = "/pki/router.key";
    configuration.certificatefile = "/pki/router.pem";
    configuration.privatepassword = "pass phrase";
    configuration.trustedcertificatedir = "/pki/trusted";
    configuration.readseedfile = "/pki/seed.in";
    configuration.writeseedfile = "/pki/seed.out";
    // The stored value is the combo box index: 1 selects "Check (if present)", and choosing index
    // 2 later stores 2.
    configuration.certverification = 1;
    // The files are given unsorted and in mixed case. The dialog shows them sorted without regard
    // to case, as A, m, z.
    configuration.trustedcertfiles = {"/pki/z.pem", "/pki/A.pem", "/pki/m.pem"};
    configuration.dhparamfile = "/pki/dh.pem";

    // `DoModal` hands the dialog to the fake prompter, whose `onExec` hook runs these checks and
    // then clicks OK to end it.
    CTLSDlg dialog(prompter, chooser, configuration);
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Advanced TLS/SSL Settings");
        const std::pair<ControlName, const char*> fields[] = {{ControlNames::Tls::kPrivateKeyFile, "/pki/router.key"},
                                                              {ControlNames::Tls::kCertificateFile, "/pki/router.pem"},
                                                              {ControlNames::Tls::kPassword, "pass phrase"},
                                                              {ControlNames::Tls::kTrustedDir, "/pki/trusted"},
                                                              {ControlNames::Tls::kReadSeedFile, "/pki/seed.in"},
                                                              {ControlNames::Tls::kWriteSeedFile, "/pki/seed.out"}};
        for (const auto& [id, text] : fields) {
            SCOPED_TRACE(id.name);
            EXPECT_EQ(Control<QLineEdit>(d, id).text(), text);
        }
        EXPECT_EQ(Control<QLineEdit>(d, ControlNames::Tls::kPassword).echoMode(), QLineEdit::Password);

        auto& verification = Control<QComboBox>(d, ControlNames::Tls::kVerification);
        EXPECT_FALSE(verification.isEditable()) << "a typed text would store -1";
        ASSERT_EQ(verification.count(), 3);
        EXPECT_EQ(verification.itemText(0), "Require");
        EXPECT_EQ(verification.itemText(1), "Check (if present)");
        EXPECT_EQ(verification.itemText(2), "Ignore");
        EXPECT_EQ(verification.currentIndex(), 1);

        EXPECT_EQ(Items(Control<QListWidget>(d, ControlNames::Tls::kTrustedFiles)),
                  (Names{"/pki/A.pem", "/pki/m.pem", "/pki/z.pem"}));
        // These come from the default cipher string "AES128-SHA:DES-CBC3-SHA". When every name is
        // known, each is shown under its catalogue name and the list is sorted, which puts the
        // 3DES suite first.
        EXPECT_EQ(Items(Control<QListWidget>(d, ControlNames::Tls::kCipherSuites)),
                  (Names{"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA"}));

        Control<QLineEdit>(d, ControlNames::Tls::kPrivateKeyFile).setText("/pki/new.key");
        Control<QLineEdit>(d, ControlNames::Tls::kPassword).setText("other phrase");
        // An emptied field stores an empty string and does not keep the old value.
        Control<QLineEdit>(d, ControlNames::Tls::kWriteSeedFile).setText("");
        verification.setCurrentIndex(2);
        TestSupport::SaveScreenshot(d, "configurator-tls-dialog");
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);

    EXPECT_EQ(configuration.privatekeyfile, "/pki/new.key");
    EXPECT_EQ(configuration.certificatefile, "/pki/router.pem");
    EXPECT_EQ(configuration.privatepassword, "other phrase");
    EXPECT_EQ(configuration.writeseedfile, "");
    EXPECT_EQ(configuration.certverification, 2);
    EXPECT_EQ(configuration.trustedcertfiles, (Names{"/pki/A.pem", "/pki/m.pem", "/pki/z.pem"}));
    // Storing joins the list rows with ":", so the sorted order "DES-CBC3-SHA:AES128-SHA" replaces
    // the configured order.
    EXPECT_EQ(configuration.cyphersuites, "DES-CBC3-SHA:AES128-SHA") << "the list box order";
    EXPECT_EQ(configuration.dhparamfile, "/pki/dh.pem");
}

TEST_F(CTLSDlgTest, CancelStoresNothing)
{
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    Control<QLineEdit>(dialog, ControlNames::Tls::kCertificateFile).setText("/pki/typed.pem");
    // Delete with no row selected is a no-op. The real delete of row 0 that follows is then thrown
    // away by Cancel, together with the typed certificate path.
    Click(dialog, ControlNames::Tls::kDeleteCipherSuite); // nothing selected: nothing deleted
    Control<QListWidget>(dialog, ControlNames::Tls::kCipherSuites).setCurrentRow(0);
    Click(dialog, ControlNames::Tls::kDeleteCipherSuite);
    Click(dialog, ControlNames::kCancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(configuration.certificatefile, "");
    EXPECT_EQ(configuration.cyphersuites, "AES128-SHA:DES-CBC3-SHA");
}

TEST_F(CTLSDlgTest, FileChoosersFillTheirFields)
{
    // Each browse button with its field and the options its chooser request must carry. The seed
    // choosers require an existing file; the key and certificate choosers do not.
    struct Case {
        ControlName button;
        ControlName field;
        const char* filter;
        const char* suffix;
        bool mustExist;
    } cases[] = {
        {ControlNames::Tls::kBrowseKey, ControlNames::Tls::kPrivateKeyFile, "Private key files (*.pem)", "pem", false},
        {ControlNames::Tls::kBrowseCertificate, ControlNames::Tls::kCertificateFile, "Certificate files (*.pem)", "pem",
         false},
        {ControlNames::Tls::kBrowseReadSeed, ControlNames::Tls::kReadSeedFile, "All files (*)", "", true},
        {ControlNames::Tls::kBrowseWriteSeed, ControlNames::Tls::kWriteSeedFile, "All files (*)", "", true},
    };
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.name);
        auto& field = Control<QLineEdit>(dialog, c.field);
        field.setText("/before");
        // An empty `files` list makes the fake chooser answer as if the user had cancelled.
        chooser.files = {};
        Click(dialog, c.button);
        EXPECT_EQ(field.text(), "/before") << "a cancelled chooser changes nothing";

        // Naming the path after the field gives each case a distinct result to check.
        chooser.files = {QString("/chosen/") + c.field.name};
        // Clearing the requests leaves only this second click's request to inspect.
        chooser.requests.clear();
        Click(dialog, c.button);
        EXPECT_EQ(field.text(), QString("/chosen/") + c.field.name);
        EXPECT_EQ(chooser.requests.size(), 1u);
        // An `EXPECT` failure does not stop the test, so this guard keeps the next lines from
        // indexing an empty vector.
        if (chooser.requests.empty())
            continue;
        EXPECT_EQ(chooser.requests[0].kind, TestSupport::FakeFileChooser::Request::Kind::OpenFile);
        EXPECT_EQ(chooser.requests[0].options.filter, c.filter);
        EXPECT_EQ(chooser.requests[0].options.defaultSuffix, c.suffix);
        EXPECT_EQ(chooser.requests[0].options.mustExist, c.mustExist);
    }
}

TEST_F(CTLSDlgTest, TrustedDirectoryFromTheFolderChooser)
{
    // The temporary directory supplies an existing path to type into the folder dialog.
    TestSupport::TempDir dir;
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    prompter.onExec = [&](QDialog& d) {
        // A failing `ASSERT` inside the lambda returns only from the lambda, not from the test.
        ASSERT_NE(dynamic_cast<CPathDialog*>(&d), nullptr);
        EXPECT_EQ(d.windowTitle(), "Select a folder");
        // The first label of the path dialog names the field being chosen.
        EXPECT_NE(d.findChild<QLabel*>()->text().indexOf("Trusted certificate directory"), -1);
        Control<QLineEdit>(d, ControlNames::PathDialog::kPath).setText(QString::fromStdString(dir.path().string()));
        Click(d, ControlNames::kOk);
    };
    Click(dialog, ControlNames::Tls::kBrowseTrustedDir);
    EXPECT_EQ(Control<QLineEdit>(dialog, ControlNames::Tls::kTrustedDir).text().toStdString(), dir.path().string());

    // With no hook the fake prompter does not accept the dialog, so it counts as rejected and the
    // field keeps the previous path.
    prompter.onExec = {}; // rejected: the field stays
    Click(dialog, ControlNames::Tls::kBrowseTrustedDir);
    EXPECT_EQ(Control<QLineEdit>(dialog, ControlNames::Tls::kTrustedDir).text().toStdString(), dir.path().string());
}

// Duplicates are kept and the sort ignores case, giving a, a, b, C. Deleting row 2 removes b.pem,
// so a, a, C is stored.
TEST_F(CTLSDlgTest, TrustedFilesSortedWithDuplicates)
{
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    auto& list = Control<QListWidget>(dialog, ControlNames::Tls::kTrustedFiles);
    // Adding trusted files asks for several files at once (OpenFiles), and each chosen file
    // becomes its own row.
    chooser.files = {"/pki/b.pem", "/pki/C.pem", "/pki/a.pem"};
    Click(dialog, ControlNames::Tls::kAddTrustedFile);
    chooser.files = {"/pki/a.pem"};
    Click(dialog, ControlNames::Tls::kAddTrustedFile);
    EXPECT_EQ(Items(list), (Names{"/pki/a.pem", "/pki/a.pem", "/pki/b.pem", "/pki/C.pem"}));
    EXPECT_EQ(chooser.requests.back().kind, TestSupport::FakeFileChooser::Request::Kind::OpenFiles);
    EXPECT_EQ(chooser.requests.back().options.filter, "Certificate files (*.pem)");

    list.setCurrentRow(2);
    Click(dialog, ControlNames::Tls::kDeleteTrustedFile);
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(configuration.trustedcertfiles, (Names{"/pki/a.pem", "/pki/a.pem", "/pki/C.pem"}));
}

TEST_F(CTLSDlgTest, CipherListKeepsUnknownNamesAndMayBeEmptied)
{
    // The second name is not in the catalogue, so it is shown as it stands. The list is then left
    // in the configured order instead of being sorted, while AES256-SHA still gets its catalogue
    // name.
    configuration.cyphersuites = "AES256-SHA:ECDHE-RSA-AES128-GCM-SHA256";
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    auto& list = Control<QListWidget>(dialog, ControlNames::Tls::kCipherSuites);
    EXPECT_EQ(Items(list), (Names{"TLS_RSA_WITH_AES_256_CBC_SHA", "ECDHE-RSA-AES128-GCM-SHA256"}))
        << "a list with a name the catalogue does not know keeps its order";
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(configuration.cyphersuites, "AES256-SHA:ECDHE-RSA-AES128-GCM-SHA256");

    // Calling `OnInitDialog` again reloads the list from the configuration just stored.
    dialog.OnInitDialog();
    // Row 0 is deleted repeatedly until the list is empty, and OK then stores an empty cipher
    // string.
    while (list.count() > 0) {
        list.setCurrentRow(0);
        Click(dialog, ControlNames::Tls::kDeleteCipherSuite);
    }
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(configuration.cyphersuites, "");
}

TEST_F(CTLSDlgTest, ImportChecksTheDirectoryFirst)
{
    // A regular file named "file" makes any path below it impossible to create, which produces the
    // second case's error.
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.path() / "file", "x");
    // Four cases are checked. An empty path and a path that cannot be created each show one
    // message. An existing directory, or a missing nested one, leads straight to the file chooser.
    struct Case {
        std::string directory;
        const char* message; // null: the file chooser comes next
    } cases[] = {
        {"", "The trusted certifacte directory is not set. Please, set a directory to store the trusted certificates."},
        {(dir.path() / "file" / "certs").string(), "The trusted certifacte directory could not be created."},
        {dir.path().string(), nullptr},
        {(dir.path() / "new" / "trusted").string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        DcmConfiguration config;
        TestSupport::FakePrompter prompts;
        // A fresh configuration, prompter and chooser for each case make every count start at
        // zero.
        TestSupport::FakeFileChooser files; // answers nothing: the user cancels
        CTLSDlg dialog(prompts, files, config);
        dialog.OnInitDialog();
        Control<QLineEdit>(dialog, ControlNames::Tls::kTrustedDir).setText(QString::fromStdString(c.directory));
        Control<QLineEdit>(dialog, ControlNames::Tls::kPrivateKeyFile).setText("/pki/typed.key");
        Click(dialog, ControlNames::Tls::kImport);
        // The dialog's values were stored before anything else, and stay after Cancel.
        Click(dialog, ControlNames::kCancel);
        EXPECT_EQ(config.trustedcertificatedir, c.directory);
        EXPECT_EQ(config.privatekeyfile, "/pki/typed.key");
        if (c.message != nullptr) {
            EXPECT_EQ(prompts.messages.size(), 1u);
            if (!prompts.messages.empty()) {
                EXPECT_EQ(prompts.messages[0].text, c.message);
            }
            EXPECT_TRUE(files.requests.empty()) << "no file dialog after the message";
        } else {
            EXPECT_TRUE(prompts.messages.empty());
            // "new/trusted" did not exist before Import, so the missing parent directory is
            // created as well.
            EXPECT_TRUE(fs::is_directory(c.directory));
            EXPECT_EQ(files.requests.size(), 1u);
            if (!files.requests.empty()) {
                EXPECT_EQ(files.requests[0].kind, TestSupport::FakeFileChooser::Request::Kind::OpenFiles);
            }
            // `execCount` staying 0 shows that no further dialog ran once the chooser was
            // cancelled.
            EXPECT_EQ(prompts.execCount, 0) << "a cancelled chooser imports nothing";
        }
    }
}

TEST_F(CTLSDlgTest, AddCipherSuiteOffersWhatTheListLacks)
{
    // The target mixes a word that is not a suite name, "CUSTOM", with two real suites, and is not
    // sorted.
    QListWidget target;
    for (const char* name : {"CUSTOM", "TLS_RSA_WITH_AES_128_CBC_SHA", "TLS_RSA_WITH_NULL_MD5"})
        target.addItem(name);

    CCipherSuitesDlg dialog(prompter, target);
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Add cipher suite");
        auto& suites = Control<QComboBox>(d, ControlNames::CipherSuites::kSuites);
        ASSERT_EQ(suites.count(), 34);
        // Each item must compare strictly below the next without regard to case, which proves the
        // list is sorted and has no duplicates.
        for (int i = 1; i < suites.count(); ++i)
            EXPECT_LT(suites.itemText(i - 1).compare(suites.itemText(i), Qt::CaseInsensitive), 0) << i;
        EXPECT_EQ(suites.findText("TLS_RSA_WITH_AES_128_CBC_SHA"), -1);
        EXPECT_EQ(suites.findText("TLS_RSA_WITH_NULL_MD5"), -1);
        // The first item is preselected, and the description labels are already filled for it.
        EXPECT_EQ(suites.currentIndex(), 0);
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kKeyExchange).text(),
                  "Anonymous Diffie-Hellman (max. 512 bit), no signatures")
            << suites.currentText().toStdString();

        // Changing the current item refills every label. This anonymous RC4 suite also gets a
        // note, an availability text and a foreground colour.
        suites.setCurrentIndex(suites.findText("TLS_DH_anon_WITH_RC4_128_MD5"));
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kKeyExchange).text(),
                  "Anonymous Diffie-Hellman, no signatures");
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kEncryption).text(), "RC4 with 128 bit key");
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kSecureHash).text(), "MD5");
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kNote).text(),
                  ": anonymous cipher suite, susceptible to man-in-the-middle attacks");
        EXPECT_FALSE(Control<QLabel>(d, ControlNames::CipherSuites::kAvailability).text().isEmpty())
            << "RC4 is gone from OpenSSL";
        EXPECT_TRUE(suites.itemData(suites.currentIndex(), Qt::ForegroundRole).isValid());
        TestSupport::SaveScreenshot(d, "configurator-cipher-suite-dialog");

        // For a plain AES suite the note and availability label are empty, and the item has no
        // foreground colour of its own.
        suites.setCurrentIndex(suites.findText("TLS_RSA_WITH_AES_256_CBC_SHA"));
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kNote).text(), "");
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kAvailability).text(), "") << "offered";
        EXPECT_FALSE(suites.itemData(suites.currentIndex(), Qt::ForegroundRole).isValid());
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    // Because the target holds a word that is not a suite, the new suite is appended at the end
    // rather than inserted into a sorted position.
    EXPECT_EQ(Items(target), (Names{"CUSTOM", "TLS_RSA_WITH_AES_128_CBC_SHA", "TLS_RSA_WITH_NULL_MD5",
                                    "TLS_RSA_WITH_AES_256_CBC_SHA"}))
        << "a list holding other words than suites gets the new suite last";
}

TEST_F(CTLSDlgTest, AddCipherSuiteThroughTheTlsDialog)
{
    CTLSDlg dialog(prompter, chooser, configuration);
    dialog.OnInitDialog();
    prompter.onExec = [&](QDialog& d) {
        auto& suites = Control<QComboBox>(d, ControlNames::CipherSuites::kSuites);
        // When the list holds only suites, the added suite is inserted in sorted order: "TLS_DHE…"
        // comes before "TLS_RSA…". The stored string follows that order:
        // "DHE-RSA-AES256-SHA:DES-CBC3-SHA:AES128-SHA".
        suites.setCurrentIndex(suites.findText("TLS_DHE_RSA_WITH_AES_256_CBC_SHA"));
        Click(d, ControlNames::kOk);
    };
    Click(dialog, ControlNames::Tls::kAddCipherSuite);
    prompter.onExec = [&](QDialog& d) { Click(d, ControlNames::kCancel); }; // CANCEL adds nothing
    Click(dialog, ControlNames::Tls::kAddCipherSuite);
    EXPECT_EQ(
        Items(Control<QListWidget>(dialog, ControlNames::Tls::kCipherSuites)),
        (Names{"TLS_DHE_RSA_WITH_AES_256_CBC_SHA", "TLS_RSA_WITH_3DES_EDE_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA"}));
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(configuration.cyphersuites, "DHE-RSA-AES256-SHA:DES-CBC3-SHA:AES128-SHA");
}

TEST_F(CTLSDlgTest, AddCipherSuiteWithEverySuiteListed)
{
    QListWidget target;
    // With every catalogue name already listed, nothing is left to offer. The combo box is empty
    // with current index -1, the labels are blank, and OK leaves the target unchanged.
    for (const std::string& name : Telvane::GetCipherSuiteNames())
        target.addItem(QString::fromStdString(name));

    CCipherSuitesDlg dialog(prompter, target);
    prompter.onExec = [&](QDialog& d) {
        auto& suites = Control<QComboBox>(d, ControlNames::CipherSuites::kSuites);
        EXPECT_EQ(suites.count(), 0);
        EXPECT_EQ(suites.currentIndex(), -1);
        EXPECT_EQ(Control<QLabel>(d, ControlNames::CipherSuites::kKeyExchange).text(), "");
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(target.count(), 36) << "OK adds nothing";
}
