// "Add/Edit a modality" on the offscreen platform: typing against the field filters, the
// enabling rules as the user clicks, a record opened and saved unchanged (IPv6 and TLS), OK's
// messages that keep the dialog open, the file choosers, the Ping button's checks, and
// screenshots with TLS off and on.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "configurator/ui/dialogs/CModalityDlg.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Entity;

using TestSupport::Control;

namespace {

// Types the text key by key, non-ASCII characters included.
void Type(QWidget& field, const QString& text)
{
    // Each character is sent as a press and a release that carry only its text under
    // Qt::Key_unknown, so the field inserts exactly that character, including ones with no key
    // code of their own.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct CModalityDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    // Opens the dialog on the record (a default one: Add) and shows it.
    std::unique_ptr<CModalityDlg> Open(const DcmEntity& record = DcmEntity())
    {
        auto dialog = std::make_unique<CModalityDlg>(prompter, chooser, entities);
        // The record is copied in before OnInitDialog because initialisation fills the controls
        // from entity; the default record gives Add.
        dialog->entity = record;
        dialog->OnInitDialog();
        dialog->show();
        return dialog;
    }

    // Existing modalities that the duplicate checks compare against: the failed-check test reuses
    // the name "CT room" and the title "MR_AE".
    DcmEntityList entities{Entity("CT_AE").Alias("CT room").Host("ct-01"),
                           Entity("MR_AE").Alias("MR room").Host("10.1.1.7")};
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
};

} // namespace

TEST_F(CModalityDlgTest, TypingAgainstTheFieldFilters)
{
    // Each case pairs the text typed with what the field holds afterwards, once its filter has
    // dropped or refused characters.
    const struct {
        ControlName id;
        const char* typed;
        const char* shown;
    } cases[] = {
        {ControlNames::Modality::kName, "CT room (2) #1", "CT room (2) #1"},
        {ControlNames::Modality::kName, "Räume/1", "Rume1"},
        {ControlNames::Modality::kAETitle, "CT AE", "CTAE"}, // no blank in an AE title
        {ControlNames::Modality::kAETitle, "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},
        {ControlNames::Modality::kAETitle, "A_=+-*&^%$#@!:;.,><?", "A_=+-*&^%$#@!:;."},
        {ControlNames::Modality::kHostName, "pacs-01.example_x", "pacs-01.example_x"},
        {ControlNames::Modality::kHostName, "pacs 01:104", "pacs01104"},
        {ControlNames::Modality::kIpAddress, "fd00::1:a", "fd00::1:a"},
        {ControlNames::Modality::kIpAddress, "10.0.0.x", "10.0.0."},
        {ControlNames::Modality::kPort, "70000", "7000"},
        {ControlNames::Modality::kPort, "-1x5", "15"},
    };
    for (const auto& c : cases) {
        // Failures are labelled with the control's name and the typed text, since every case runs
        // through the same expectations.
        SCOPED_TRACE(std::string(c.id.name) + " " + c.typed);
        // A fresh dialog for each case, so no earlier typing or enabling carries over.
        auto dialog = Open();
        QLineEdit& field = Control<QLineEdit>(*dialog, c.id);
        // Enabled first because some fields, such as the IP address, start disabled, and a
        // disabled widget takes no key input.
        field.setEnabled(true);
        // Emptied so the field holds nothing but what got through the filter.
        field.clear();
        Type(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(CModalityDlgTest, EnablingRulesFollowTheClicks)
{
    auto dialog = Open();
    QWidget& host = Control<QWidget>(*dialog, ControlNames::Modality::kHostName);
    QWidget& ip = Control<QWidget>(*dialog, ControlNames::Modality::kIpAddress);
    QCheckBox& secure = Control<QCheckBox>(*dialog, ControlNames::Modality::kSecure);
    QCheckBox& anonymous = Control<QCheckBox>(*dialog, ControlNames::Modality::kAnonymous);
    QCheckBox& conversion = Control<QCheckBox>(*dialog, ControlNames::Modality::kConversion);
    QComboBox& syntax = Control<QComboBox>(*dialog, ControlNames::Modality::kSyntax);
    QWidget& deflated = Control<QWidget>(*dialog, ControlNames::Modality::kDeflated);
    const ControlName keyControls[] = {ControlNames::Modality::kPrivateKeyFile, ControlNames::Modality::kBrowseKey,
                                       ControlNames::Modality::kCertificateFile,
                                       ControlNames::Modality::kBrowseCertificate, ControlNames::Modality::kPassword};
    // Checks the five TLS key controls together and names any control that differs.
    auto keysEnabled = [&](bool enabled) {
        for (ControlName id : keyControls)
            EXPECT_EQ(Control<QWidget>(*dialog, id).isEnabled(), enabled) << id.name;
    };

    // A new modality: host name chosen, no TLS, conversion to explicit little endian.
    EXPECT_TRUE(Control<QRadioButton>(*dialog, ControlNames::Modality::kHostChoice).isChecked());
    EXPECT_TRUE(host.isEnabled());
    EXPECT_FALSE(ip.isEnabled());
    EXPECT_FALSE(anonymous.isEnabled());
    EXPECT_FALSE(Control<QWidget>(*dialog, ControlNames::Modality::kVerification).isEnabled());
    keysEnabled(false);
    EXPECT_TRUE(conversion.isChecked());
    EXPECT_TRUE(syntax.isEnabled());
    EXPECT_EQ(syntax.currentIndex(), 0);
    EXPECT_FALSE(deflated.isEnabled()) << "deflation concerns only the compressed syntaxes";

    // Choosing the IP address disables the host name field and enables the IP field, so only one
    // of them is editable at a time.
    QTest::mouseClick(&Control<QRadioButton>(*dialog, ControlNames::Modality::kIpChoice), Qt::LeftButton);
    EXPECT_FALSE(host.isEnabled());
    EXPECT_TRUE(ip.isEnabled());

    // Turning TLS on enables the anonymous box, the verification combo and all five key controls.
    secure.click();
    EXPECT_TRUE(anonymous.isEnabled());
    EXPECT_TRUE(Control<QWidget>(*dialog, ControlNames::Modality::kVerification).isEnabled());
    keysEnabled(true);
    // Anonymous mode disables the key controls but keeps itself enabled so it can be unticked
    // again.
    anonymous.click();
    keysEnabled(false);
    EXPECT_TRUE(anonymous.isEnabled());
    // Turning TLS off disables the anonymous box and the key controls again.
    secure.click();
    EXPECT_FALSE(anonymous.isEnabled());
    keysEnabled(false);

    // Index 3 is a compressed syntax, which makes the deflation box usable.
    syntax.setCurrentIndex(3);
    EXPECT_TRUE(deflated.isEnabled());
    // With conversion off, the syntax combo, its label and the deflation box are all disabled,
    // whatever syntax is selected.
    conversion.click();
    EXPECT_FALSE(syntax.isEnabled());
    EXPECT_FALSE(Control<QLabel>(*dialog, ControlNames::Modality::kSyntaxLabel).isEnabled());
    EXPECT_FALSE(deflated.isEnabled());
    // Turning conversion back on restores the deflation box because the compressed index 3 is
    // still selected.
    conversion.click();
    EXPECT_TRUE(deflated.isEnabled());
    syntax.setCurrentIndex(2);
    EXPECT_FALSE(deflated.isEnabled()) << "back to an uncompressed syntax";
}

TEST_F(CModalityDlgTest, OpensAndSavesARecordUnchanged)
{
    // The host is an IPv6 address, so the dialog has to open on the IP choice.
    DcmEntity record = Entity("PACS6").Alias("PACS-v6").Host("fd00::10:1");
    record.port = 11112;
    // 26 is a syntax value and not a row: the combo has only 12 rows and matches the value against
    // item data, as row 11 holding 27 shows.
    record.preferredsyntax = 26;
    record.deflatednonimage = true;
    record.secure = true;
    record.privatekeyfile = "/pki/site.key";
    record.certificatefile = "/pki/site.pem";
    record.privatepassword = "phrase";
    record.certverification = 1;
    // Adding the record to the list shows that, when editing, finding its own name and title there
    // is not taken as a duplicate.
    entities.push_back(record);

    auto dialog = Open(record);
    EXPECT_TRUE(Control<QRadioButton>(*dialog, ControlNames::Modality::kIpChoice).isChecked());
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kIpAddress).text(), "fd00::10:1");
    // The address goes only into the IP field; the host name field stays empty.
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kHostName).text(), "");
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kPort).text(), "11112");
    QComboBox& syntax = Control<QComboBox>(*dialog, ControlNames::Modality::kSyntax);
    // ASSERT stops the test before rows 0 and 11 are read from a list that is shorter than
    // expected.
    ASSERT_EQ(syntax.count(), 12);
    EXPECT_EQ(syntax.currentText(), "JPEG 2000 (Lossless only)");
    EXPECT_EQ(syntax.itemText(0), "Little Endian Explicit");
    EXPECT_EQ(syntax.itemData(11).toInt(), 27);
    EXPECT_TRUE(Control<QCheckBox>(*dialog, ControlNames::Modality::kDeflated).isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*dialog, ControlNames::Modality::kAnonymous).isChecked());
    QLineEdit& password = Control<QLineEdit>(*dialog, ControlNames::Modality::kPassword);
    // The password is shown masked, yet its text still holds the stored phrase.
    EXPECT_EQ(password.echoMode(), QLineEdit::Password);
    EXPECT_EQ(password.text(), "phrase");
    QComboBox& verification = Control<QComboBox>(*dialog, ControlNames::Modality::kVerification);
    EXPECT_FALSE(verification.isEditable());
    // The verification combo cannot be typed into, and value 1 opens as "Check (if present)".
    EXPECT_EQ(verification.currentText(), "Check (if present)");

    Control<QPushButton>(*dialog, ControlNames::kOk).click();
    // The record passes every OK check, so no message is shown.
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Each field is compared one by one, so a failure names the exact field that changed on the
    // way through the controls.
    const DcmEntity& saved = dialog->entity;
    EXPECT_EQ(saved.alias, record.alias);
    EXPECT_EQ(saved.aetitle, record.aetitle);
    EXPECT_EQ(saved.hostname, record.hostname);
    EXPECT_EQ(saved.port, record.port);
    EXPECT_EQ(saved.preferredsyntax, record.preferredsyntax);
    EXPECT_EQ(saved.deflatednonimage, record.deflatednonimage);
    EXPECT_EQ(saved.enableconversion, record.enableconversion);
    EXPECT_EQ(saved.secure, record.secure);
    EXPECT_EQ(saved.authenticate, record.authenticate);
    EXPECT_EQ(saved.privatekeyfile, record.privatekeyfile);
    EXPECT_EQ(saved.certificatefile, record.certificatefile);
    EXPECT_EQ(saved.privatepassword, record.privatepassword);
    EXPECT_EQ(saved.certverification, record.certverification);
}

TEST_F(CModalityDlgTest, AFailedCheckKeepsTheDialogOpenAndTheRecord)
{
    auto dialog = Open();
    QTest::keyClicks(&Control<QLineEdit>(*dialog, ControlNames::Modality::kName), "CT room");
    // Both the name and the AE title clash with existing modalities, yet only one message appears,
    // about the name.
    QTest::keyClicks(&Control<QLineEdit>(*dialog, ControlNames::Modality::kAETitle), "MR_AE");
    QTest::keyClicks(&Control<QLineEdit>(*dialog, ControlNames::Modality::kHostName), "ct-02");
    Control<QPushButton>(*dialog, ControlNames::kOk).click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Modality with the name 'CT room' is already existing (can not add)");
    // The refusal comes with the critical icon.
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_TRUE(dialog->isVisible());
    // The record is untouched: it keeps the empty alias of the default record passed to Open.
    EXPECT_TRUE(dialog->entity.alias.empty()) << "nothing stored";

    // Corrected: a new modality with an empty port (port 0), stored with the defaults.
    QLineEdit& name = Control<QLineEdit>(*dialog, ControlNames::Modality::kName);
    // Selecting all first makes the typed text replace the clashing name rather than add to it.
    name.selectAll();
    QTest::keyClicks(&name, "US room");
    QLineEdit& aeTitle = Control<QLineEdit>(*dialog, ControlNames::Modality::kAETitle);
    aeTitle.selectAll();
    QTest::keyClicks(&aeTitle, "US_AE");
    // An empty port is accepted and stored as 0.
    Control<QLineEdit>(*dialog, ControlNames::Modality::kPort).clear();
    Control<QPushButton>(*dialog, ControlNames::kOk).click();
    // Still just the earlier message, so the corrected OK raised none.
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->entity.alias, "US room");
    EXPECT_EQ(dialog->entity.hostname, "ct-02");
    EXPECT_EQ(dialog->entity.port, 0);
    // The new modality's syntax is row 0, "Little Endian Explicit", whose item data is 2.
    EXPECT_EQ(dialog->entity.preferredsyntax, 2);
    // With TLS off, authenticate is stored as false.
    EXPECT_FALSE(dialog->entity.authenticate) << "not secure";
}

TEST_F(CModalityDlgTest, FileChoosersFillTheirFields)
{
    auto dialog = Open();
    // TLS is switched on first, because without it the browse buttons are disabled and clicking
    // them does nothing.
    Control<QCheckBox>(*dialog, ControlNames::Modality::kSecure).click();
    // The fake chooser holds a single path, and both fields end up receiving it.
    chooser.files = {"/pki/peer.pem"};
    Control<QPushButton>(*dialog, ControlNames::Modality::kBrowseKey).click();
    Control<QPushButton>(*dialog, ControlNames::Modality::kBrowseCertificate).click();
    // Each browse click makes exactly one request, and the requests differ only in their filter
    // text.
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[0].options.filter, "Private key files (*.pem)");
    EXPECT_EQ(chooser.requests[1].options.filter, "Certificate files (*.pem)");
    EXPECT_EQ(chooser.requests[1].options.defaultSuffix, "pem");
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kPrivateKeyFile).text(), "/pki/peer.pem");
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kCertificateFile).text(), "/pki/peer.pem");

    chooser.files.clear(); // cancelled: the field keeps its text
    Control<QPushButton>(*dialog, ControlNames::Modality::kBrowseKey).click();
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Modality::kPrivateKeyFile).text(), "/pki/peer.pem");
}

TEST_F(CModalityDlgTest, PingButtonChecksTheChosenField)
{
    auto dialog = Open();
    // The IP field is filled while the host name choice is still selected, so Ping checks the
    // empty host name field and ignores this text.
    Control<QLineEdit>(*dialog, ControlNames::Modality::kIpAddress).setText("10.0.0.1"); // not chosen
    Control<QPushButton>(*dialog, ControlNames::Modality::kPing).click();
    Control<QRadioButton>(*dialog, ControlNames::Modality::kIpChoice).click();
    // After switching to the IP choice, a three-part address is refused as invalid.
    Control<QLineEdit>(*dialog, ControlNames::Modality::kIpAddress).setText("10.0.0");
    Control<QPushButton>(*dialog, ControlNames::Modality::kPing).click();
    // Exactly two messages means each Ping click reported once, in click order.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].text, "Hostname is empty.");
    EXPECT_EQ(prompter.messages[1].text, "'10.0.0' is not a valid IP address.");
}

// The pictures: a modality by host name with a compressed syntax and TLS off (the TLS fields
// greyed), then the same by IP address with TLS on (the key files and the masked password
// usable).
TEST_F(CModalityDlgTest, Screenshots)
{
    DcmEntity record = Entity("CT_AE").Alias("CT room").Host("ct-01.radiology.example");
    // Syntax value 24 is shown as "JPEG-LS Lossless", a compressed syntax, so the deflation box is
    // enabled.
    record.preferredsyntax = 24;
    auto plain = Open(record);
    EXPECT_TRUE(Control<QRadioButton>(*plain, ControlNames::Modality::kHostChoice).isChecked());
    EXPECT_EQ(Control<QLineEdit>(*plain, ControlNames::Modality::kHostName).text(), "ct-01.radiology.example");
    EXPECT_FALSE(Control<QLineEdit>(*plain, ControlNames::Modality::kIpAddress).isEnabled());
    EXPECT_EQ(Control<QComboBox>(*plain, ControlNames::Modality::kSyntax).currentText(), "JPEG-LS Lossless");
    EXPECT_TRUE(Control<QCheckBox>(*plain, ControlNames::Modality::kDeflated).isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(*plain, ControlNames::Modality::kSecure).isChecked());
    // With TLS off, all seven TLS controls are greyed.
    for (ControlName id : {ControlNames::Modality::kAnonymous, ControlNames::Modality::kPrivateKeyFile,
                           ControlNames::Modality::kBrowseKey, ControlNames::Modality::kCertificateFile,
                           ControlNames::Modality::kBrowseCertificate, ControlNames::Modality::kPassword,
                           ControlNames::Modality::kVerification})
        EXPECT_FALSE(Control<QWidget>(*plain, id).isEnabled()) << id.name;
    TestSupport::SaveScreenshot(*plain, "configurator-modality-dialog");

    // The same record is reused; changing its host to an IPv4 address makes the second dialog open
    // on the IP choice.
    record.secure = true;
    record.privatekeyfile = "/etc/quendra/pki/ct-01.key";
    record.certificatefile = "/etc/quendra/pki/ct-01.pem";
    record.privatepassword = "secret";
    record.hostname = "192.168.20.31";
    // The first dialog is still alive here; both are destroyed when the test ends.
    auto secure = Open(record);
    EXPECT_TRUE(Control<QRadioButton>(*secure, ControlNames::Modality::kIpChoice).isChecked());
    EXPECT_EQ(Control<QLineEdit>(*secure, ControlNames::Modality::kIpAddress).text(), "192.168.20.31");
    EXPECT_FALSE(Control<QLineEdit>(*secure, ControlNames::Modality::kHostName).isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(*secure, ControlNames::Modality::kSecure).isChecked());
    // Anonymous is unticked, which is why the key controls are usable in this picture.
    EXPECT_FALSE(Control<QCheckBox>(*secure, ControlNames::Modality::kAnonymous).isChecked());
    for (ControlName id : {ControlNames::Modality::kAnonymous, ControlNames::Modality::kPrivateKeyFile,
                           ControlNames::Modality::kBrowseKey, ControlNames::Modality::kCertificateFile,
                           ControlNames::Modality::kBrowseCertificate, ControlNames::Modality::kPassword,
                           ControlNames::Modality::kVerification})
        EXPECT_TRUE(Control<QWidget>(*secure, id).isEnabled()) << id.name;
    EXPECT_EQ(Control<QLineEdit>(*secure, ControlNames::Modality::kPrivateKeyFile).text(),
              "/etc/quendra/pki/ct-01.key");
    EXPECT_EQ(Control<QLineEdit>(*secure, ControlNames::Modality::kCertificateFile).text(),
              "/etc/quendra/pki/ct-01.pem");
    EXPECT_EQ(Control<QLineEdit>(*secure, ControlNames::Modality::kPassword).echoMode(), QLineEdit::Password);
    // For this record the verification combo shows "Require".
    EXPECT_EQ(Control<QComboBox>(*secure, ControlNames::Modality::kVerification).currentText(), "Require");
    TestSupport::SaveScreenshot(*secure, "configurator-modality-dialog-tls");
}
