/*
 * Edits the configuration's TLS settings: key and certificate files, password, verification
 * choice, seed files, the trusted directory and files, and the cipher suites. Values pass through
 * a Telvane::TlsSettingsForm both ways: Load fills the form from the DcmConfiguration and the
 * controls from the form, and Store builds a form from the controls and writes it into the
 * configuration. OK stores and accepts, and Cancel rejects without storing. Import, however,
 * stores before it works, so edits made before an Import stay in the configuration even after
 * Cancel. OnInitDialog fills the verification list before Load, because Load selects its item by
 * index.
 */
#include "configurator/ui/dialogs/CTLSDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CCertImportDlg.h"
#include "configurator/ui/dialogs/CCipherSuitesDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/FileChooser.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/SortedListBox.h"
#include "configurator/core/dialogs/TLSDlgLogic.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// Filters and default suffix passed to FileChooser; key, certificate and trusted files share the
// pem suffix, while seed files accept any file.
const QString kPrivateKeyFilter = QStringLiteral("Private key files (*.pem)");
const QString kCertificateFilter = QStringLiteral("Certificate files (*.pem)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");
const QString kPem = QStringLiteral("pem");

QPushButton* BrowseButton(QWidget* parent, ControlName id)
{
    QPushButton* button = CommandButton(QStringLiteral("..."), id, parent);
    // Fixed to the width of four dots plus 16 pixels, so every "..." button has the same narrow
    // width whatever the font.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    return button;
}

} // namespace

CTLSDlg::CTLSDlg(Prompter& prompter, FileChooser& files, DcmConfiguration& configuration, QWidget* parent)
    : QDialog(parent), prompter_(prompter), files_(files), configuration_(configuration)
{
    Build();
}

void CTLSDlg::Build()
{
    setWindowTitle(QStringLiteral("Advanced TLS/SSL Settings"));
    auto* layout = new QVBoxLayout(this);

    auto* grid = new QGridLayout;
    int row = 0;
    // Both helpers capture row by reference. label puts its text in column 0 of the current row
    // without advancing. fileRow fills a whole row (label, edit, browse button) and moves row on,
    // so the single-control rows below advance with row++ themselves.
    auto label = [&](const QString& text) { grid->addWidget(new QLabel(text, this), row, 0); };
    auto fileRow = [&](const QString& text, QLineEdit* edit, ControlName editId, ControlName buttonId) {
        label(text);
        SetControlName(*edit, editId);
        grid->addWidget(edit, row, 1);
        QPushButton* browse = BrowseButton(this, buttonId);
        grid->addWidget(browse, row, 2);
        ++row;
        return browse;
    };
    privateKeyFile_ = new CEditEx(this);
    QPushButton* browseKey = fileRow(QStringLiteral("Private Key File"), privateKeyFile_,
                                     ControlNames::Tls::kPrivateKeyFile, ControlNames::Tls::kBrowseKey);
    certificateFile_ = new CEditEx(this);
    QPushButton* browseCertificate =
        fileRow(QStringLiteral("Certificate File"), certificateFile_, ControlNames::Tls::kCertificateFile,
                ControlNames::Tls::kBrowseCertificate);
    label(QStringLiteral("Password"));
    password_ = new CEditEx(this);
    SetControlName(*password_, ControlNames::Tls::kPassword);
    password_->setEchoMode(QLineEdit::Password);
    // Marks the password as sensitive and turns off predictive text, so input methods neither
    // suggest nor remember it.
    password_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    grid->addWidget(password_, row++, 1);
    label(QStringLiteral("Certificate Verification:"));
    // A fixed list: a typed text would leave no choice to store.
    verification_ = new QComboBox(this);
    SetControlName(*verification_, ControlNames::Tls::kVerification);
    verification_->setEditable(false);
    grid->addWidget(verification_, row++, 1, Qt::AlignLeft);
    readSeedFile_ = new QLineEdit(this);
    QPushButton* browseReadSeed = fileRow(QStringLiteral("Read seed file:"), readSeedFile_,
                                          ControlNames::Tls::kReadSeedFile, ControlNames::Tls::kBrowseReadSeed);
    writeSeedFile_ = new QLineEdit(this);
    QPushButton* browseWriteSeed = fileRow(QStringLiteral("Write seed file:"), writeSeedFile_,
                                           ControlNames::Tls::kWriteSeedFile, ControlNames::Tls::kBrowseWriteSeed);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* trusted = new QGroupBox(QStringLiteral("Trusted certificates"), this);
    auto* trustedLayout = new QGridLayout(trusted);
    // Grid layout: row 0 holds a label over both columns, row 1 holds the directory with its
    // browse button plus Import, row 2 holds a label, and rows 3 to 5 hold the list beside Add and
    // Delete. The stretch on row 5 keeps those buttons at the top.
    trustedLayout->addWidget(new QLabel(QStringLiteral("Trusted certificate directory:"), trusted), 0, 0, 1, 2);
    auto* dirRow = new QHBoxLayout;
    trustedDir_ = new QLineEdit(trusted);
    SetControlName(*trustedDir_, ControlNames::Tls::kTrustedDir);
    QPushButton* browseDir = BrowseButton(trusted, ControlNames::Tls::kBrowseTrustedDir);
    dirRow->addWidget(trustedDir_, 1);
    dirRow->addWidget(browseDir);
    trustedLayout->addLayout(dirRow, 1, 0);
    QPushButton* import = CommandButton(QStringLiteral("Import"), ControlNames::Tls::kImport, trusted);
    trustedLayout->addWidget(import, 1, 1);
    trustedLayout->addWidget(new QLabel(QStringLiteral("Trusted certificate files:"), trusted), 2, 0, 1, 2);
    trustedFiles_ = new QListWidget(trusted);
    SetControlName(*trustedFiles_, ControlNames::Tls::kTrustedFiles);
    trustedFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    trustedLayout->addWidget(trustedFiles_, 3, 0, 3, 1);
    QPushButton* addTrusted = CommandButton(QStringLiteral("Add"), ControlNames::Tls::kAddTrustedFile, trusted);
    QPushButton* deleteTrusted =
        CommandButton(QStringLiteral("Delete"), ControlNames::Tls::kDeleteTrustedFile, trusted);
    trustedLayout->addWidget(addTrusted, 3, 1);
    trustedLayout->addWidget(deleteTrusted, 4, 1);
    trustedLayout->setRowStretch(5, 1);
    trustedLayout->setColumnStretch(0, 1);
    layout->addWidget(trusted, 1);

    auto* ciphers = new QGroupBox(QStringLiteral("Cipher suites"), this);
    auto* cipherLayout = new QGridLayout(ciphers);
    cipherSuites_ = new QListWidget(ciphers);
    SetControlName(*cipherSuites_, ControlNames::Tls::kCipherSuites);
    cipherSuites_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list spans three rows, and the stretch on row 2 keeps Add and Delete together at the
    // top.
    cipherLayout->addWidget(cipherSuites_, 0, 0, 3, 1);
    QPushButton* addCipher = CommandButton(QStringLiteral("Add"), ControlNames::Tls::kAddCipherSuite, ciphers);
    QPushButton* deleteCipher = CommandButton(QStringLiteral("Delete"), ControlNames::Tls::kDeleteCipherSuite, ciphers);
    cipherLayout->addWidget(addCipher, 0, 1);
    cipherLayout->addWidget(deleteCipher, 1, 1);
    cipherLayout->setRowStretch(2, 1);
    cipherLayout->setColumnStretch(0, 1);
    layout->addWidget(ciphers, 1);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("CANCEL"));

    connect(browseKey, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnBrowseKey", [this] {
                // The last argument is FileChooser's mustExist option: false for the key and
                // certificate, true for both seed files.
                ChooseFile(*privateKeyFile_, kPrivateKeyFilter, kPem, false);
            }));
    connect(browseCertificate, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnBrowseCertificate", [this] {
                ChooseFile(*certificateFile_, kCertificateFilter, kPem, false);
            }));
    connect(browseReadSeed, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnBrowseReadSeed", [this] {
                ChooseFile(*readSeedFile_, kAllFilesFilter, QString(), true);
            }));
    connect(browseWriteSeed, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnBrowseWriteSeed", [this] {
                ChooseFile(*writeSeedFile_, kAllFilesFilter, QString(), true);
            }));
    connect(browseDir, &QPushButton::clicked, this,
            GuardedSlot("CTLSDlg::OnBrowseTrustedDir", [this] { OnBrowseTrustedDir(); }));
    connect(import, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnImport", [this] { OnImport(); }));
    connect(addTrusted, &QPushButton::clicked, this,
            GuardedSlot("CTLSDlg::OnAddTrustedFiles", [this] { OnAddTrustedFiles(); }));
    connect(deleteTrusted, &QPushButton::clicked, this,
            GuardedSlot("CTLSDlg::OnDeleteTrustedFile", [this] { DeleteCurrent(*trustedFiles_); }));
    connect(addCipher, &QPushButton::clicked, this,
            GuardedSlot("CTLSDlg::OnAddCipherSuite", [this] { OnAddCipherSuite(); }));
    connect(deleteCipher, &QPushButton::clicked, this,
            GuardedSlot("CTLSDlg::OnDeleteCipherSuite", [this] { DeleteCurrent(*cipherSuites_); }));
    connect(ok, &QPushButton::clicked, this, GuardedSlot("CTLSDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(600, 640);
}

int CTLSDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CTLSDlg::OnInitDialog()
{
    // Cleared first, so calling OnInitDialog again does not append the items a second time.
    verification_->clear();
    for (const char* item : Telvane::kCertVerificationItems)
        verification_->addItem(QString::fromUtf8(item));
    Load();
}

void CTLSDlg::Load()
{
    Telvane::TlsSettingsForm form;
    form.Load(configuration_);
    privateKeyFile_->setText(QString::fromStdString(form.privateKeyFile));
    certificateFile_->setText(QString::fromStdString(form.certificateFile));
    password_->setText(QString::fromStdString(form.privatePassword));
    trustedDir_->setText(QString::fromStdString(form.trustedCertificateDir));
    readSeedFile_->setText(QString::fromStdString(form.readSeedFile));
    writeSeedFile_->setText(QString::fromStdString(form.writeSeedFile));
    // certVerification is used directly as an index into the items added from
    // Telvane::kCertVerificationItems, so their order must match the form's numbering.
    verification_->setCurrentIndex(form.certVerification);
    SetListBoxItems(*trustedFiles_, form.trustedCertFiles);
    SetListBoxItems(*cipherSuites_, form.cipherSuites);
}

void CTLSDlg::Store()
{
    Telvane::TlsSettingsForm form;
    form.privateKeyFile = privateKeyFile_->text().toStdString();
    form.certificateFile = certificateFile_->text().toStdString();
    form.privatePassword = password_->text().toStdString();
    form.trustedCertificateDir = trustedDir_->text().toStdString();
    form.readSeedFile = readSeedFile_->text().toStdString();
    form.writeSeedFile = writeSeedFile_->text().toStdString();
    // With no current item currentIndex is -1, and that case is stored as 0, the first entry.
    form.certVerification = verification_->currentIndex() < 0 ? 0 : verification_->currentIndex();
    // Both lists are read back in their displayed order.
    form.trustedCertFiles = ListBoxItems(*trustedFiles_);
    form.cipherSuites = ListBoxItems(*cipherSuites_);
    form.Store(configuration_);
}

void CTLSDlg::ChooseFile(QLineEdit& field, const QString& filter, const QString& suffix, bool mustExist)
{
    FileChooser::Options options;
    options.filter = filter;
    options.defaultSuffix = suffix;
    options.mustExist = mustExist;
    const QString path = files_.OpenFile(this, options);
    // An empty path means the chooser returned nothing, and the field keeps its text.
    if (!path.isEmpty())
        field.setText(path);
}

void CTLSDlg::OnBrowseTrustedDir()
{
    CPathDialog dialog(prompter_, QStringLiteral("Select a folder"), QStringLiteral("Trusted certificate directory"),
                       QString(), this);
    // Only an accepted folder replaces the directory text.
    if (dialog.DoModal() == QDialog::Accepted)
        trustedDir_->setText(dialog.GetPathName());
}

void CTLSDlg::OnAddTrustedFiles()
{
    FileChooser::Options options;
    options.filter = kCertificateFilter;
    options.defaultSuffix = kPem;
    // Several certificates may be added in one pass; an empty result adds nothing.
    for (const QString& path : files_.OpenFiles(this, options))
        AddSortedItem(*trustedFiles_, path);
}

void CTLSDlg::OnAddCipherSuite()
{
    // The cipher-suite dialog works directly on the list widget, and its result is not used here.
    CCipherSuitesDlg dialog(prompter_, *cipherSuites_, this);
    dialog.DoModal();
}

void CTLSDlg::DeleteCurrent(QListWidget& list)
{
    // With no current row, currentRow is -1 and nothing is removed. takeItem hands the item back
    // without destroying it, so it is deleted here.
    const int row = list.currentRow();
    if (row >= 0)
        delete list.takeItem(row);
}

void CTLSDlg::OnImport()
{
    // Storing first puts every control's value into configuration_, so the directory checked and
    // handed to the import is the one currently in the field.
    Store();
    const std::string directory = configuration_.trustedcertificatedir;
    // NotSet and NotCreated show a warning and return before any file chooser opens; only Ready
    // goes on.
    switch (Telvane::PrepareTrustedDirectory(directory)) {
    case Telvane::TrustedDirState::NotSet:
        prompter_.Message(this, Prompter::Icon::Warning, kTelvane,
                          QString::fromUtf8(Telvane::kTrustedDirNotSetMessage));
        return;
    case Telvane::TrustedDirState::NotCreated:
        prompter_.Message(this, Prompter::Icon::Warning, kTelvane,
                          QString::fromUtf8(Telvane::kTrustedDirNotCreatedMessage));
        return;
    case Telvane::TrustedDirState::Ready: break;
    }

    FileChooser::Options options;
    options.filter = kCertificateFilter;
    options.defaultSuffix = kPem;
    const QStringList chosen = files_.OpenFiles(this, options);
    // Choosing no files ends the import without the import dialog and without reloading the
    // controls.
    if (chosen.isEmpty())
        return;
    CCertImportDlg import(prompter_, this);
    import.directory = directory;
    for (const QString& path : chosen)
        import.files.push_back(path.toStdString());
    import.DoModal();
    // Reloads the controls from configuration_, which now holds what Store wrote above.
    Load();
}

void CTLSDlg::OnOK()
{
    // No checks are made here: whatever the controls hold is written into the configuration, and
    // the dialog closes with Accepted.
    Store();
    accept();
}
