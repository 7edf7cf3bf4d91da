/*
 * Builds and runs the modality editor for the public entity. OnInitDialog loads the entity through
 * LoadModalityForm into the controls, and ReadForm turns the controls back into a ModalityForm.
 * That form drives enabling, ping and OK through the Telvane modality logic, and every choice
 * toggle or syntax change recomputes enabling from a freshly read form. OK checks the form against
 * the entity list and otherNetwork, and may ask about access through access. Only then does it
 * write the form into entity, so Cancel or a failed check leaves entity as it was.
 */
#include "configurator/ui/dialogs/CModalityDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/FileChooser.h"
#include "configurator/ui/controls/PingHost.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/core/controls/TransferSyntaxName.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using namespace Telvane;

// QString::toStdString yields UTF-8.
std::string ToUtf8(const QString& text)
{
    return text.toStdString();
}

// A sunken horizontal line that separates groups of the form.
QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CModalityDlg::CModalityDlg(Prompter& prompter, FileChooser& files, const DcmEntityList& entities, QWidget* parent)
    : QDialog(parent), prompter_(prompter), files_(files), entities_(entities)
{
    Build();
}

void CModalityDlg::Build()
{
    setWindowTitle(QStringLiteral("Add/Edit a modality"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The running grid row. label() places a label in column 0 of the current row, and each row's
    // last addWidget advances the row with row++.
    int row = 0;
    auto label = [&](const QString& text) { grid->addWidget(new QLabel(text, this), row, 0); };

    // Names and address.
    label(QStringLiteral("Name"));
    name_ = NamedEdit(ControlNames::Modality::kName, this);
    name_->SetAlphanumeric();
    name_->AddAllowedChars(kNameExtraChars);
    name_->setMaxLength(kNameMaxLength);
    grid->addWidget(name_, row++, 1, 1, 2);
    label(QStringLiteral("AE title"));
    aeTitle_ = NamedEdit(ControlNames::Modality::kAETitle, this);
    aeTitle_->SetAlphanumeric();
    aeTitle_->AddAllowedChars(kAETitleExtraChars);
    aeTitle_->AddAllowedChars(Telvane::kUnreadableCharacter);
    aeTitle_->setMaxLength(kAETitleMaxLength);
    grid->addWidget(aeTitle_, row++, 1, 1, 2);

    hostChoice_ = NamedCheck<QRadioButton>(QStringLiteral(" Hostname"), ControlNames::Modality::kHostChoice, this);
    grid->addWidget(hostChoice_, row, 0);
    hostName_ = NamedEdit(ControlNames::Modality::kHostName, this);
    hostName_->SetAlphanumeric();
    hostName_->AddAllowedChars(kHostNameExtraChars);
    hostName_->setMaxLength(kHostNameMaxLength);
    grid->addWidget(hostName_, row++, 1, 1, 2);
    ipChoice_ = NamedCheck<QRadioButton>(QStringLiteral("IP Address"), ControlNames::Modality::kIpChoice, this);
    grid->addWidget(ipChoice_, row, 0);
    ipAddress_ = NamedEdit(ControlNames::Modality::kIpAddress, this);
    ipAddress_->AddAllowedChars(kIpAddressChars);
    ipAddress_->setMaxLength(kIpAddressMaxLength);
    grid->addWidget(ipAddress_, row++, 1, 1, 2);
    // The group makes the two address choices exclusive and gives them the AddressChoice values as
    // ids. ReadForm reads the choice back from ipChoice_.
    auto* addressChoice = new QButtonGroup(this);
    addressChoice->addButton(hostChoice_, static_cast<int>(AddressChoice::HostName));
    addressChoice->addButton(ipChoice_, static_cast<int>(AddressChoice::IpAddress));

    label(QStringLiteral("Port"));
    port_ = NamedEdit(ControlNames::Modality::kPort, this);
    // Input is integer-only and limited to 0 through kPortMaximum, with at most five characters.
    // The width fits six digit glyphs plus 16 pixels.
    port_->SetMode(EditFilter::kInteger);
    port_->SetRange(0, kPortMaximum);
    port_->setMaxLength(5);
    port_->setFixedWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    grid->addWidget(port_, row, 1, Qt::AlignLeft);
    QPushButton* ping = CommandButton(QStringLiteral("Ping"), ControlNames::Modality::kPing, this);
    grid->addWidget(ping, row++, 2, Qt::AlignRight);
    grid->addWidget(Line(this), row++, 0, 1, 3);

    // Transfer syntax.
    conversion_ = NamedCheck<QCheckBox>(QStringLiteral("Enable transfer syntax conversion"),
                                        ControlNames::Modality::kConversion, this);
    grid->addWidget(conversion_, row++, 0, 1, 3);
    syntaxLabel_ = new QLabel(QStringLiteral("Preferred transfer syntax"), this);
    SetControlName(*syntaxLabel_, ControlNames::Modality::kSyntaxLabel);
    grid->addWidget(syntaxLabel_, row, 0);
    syntax_ = new QComboBox(this);
    SetControlName(*syntax_, ControlNames::Modality::kSyntax);
    syntax_->setEditable(false);
    grid->addWidget(syntax_, row++, 1, 1, 2);
    deflated_ = NamedCheck<QCheckBox>(QStringLiteral("Deflated syntax for non-image objects"),
                                      ControlNames::Modality::kDeflated, this);
    grid->addWidget(deflated_, row++, 0, 1, 3);
    grid->addWidget(Line(this), row++, 0, 1, 3);

    // TLS.
    secure_ = NamedCheck<QCheckBox>(QStringLiteral("Secure connection"), ControlNames::Modality::kSecure, this);
    anonymous_ = NamedCheck<QCheckBox>(QStringLiteral("Anonymous"), ControlNames::Modality::kAnonymous, this);
    auto* tlsChecks = new QHBoxLayout;
    tlsChecks->addWidget(secure_);
    tlsChecks->addSpacing(24);
    tlsChecks->addWidget(anonymous_);
    tlsChecks->addStretch(1);
    grid->addLayout(tlsChecks, row++, 0, 1, 3);
    // Adds a labelled path field with a narrow browse button in column 2. The edit and the button
    // are returned through the reference parameters, which sets the members.
    auto fileRow = [&](const QString& text, CEditEx*& edit, ControlName editId, QPushButton*& browse,
                       ControlName buttonId) {
        label(text);
        edit = NamedEdit(editId, this);
        grid->addWidget(edit, row, 1);
        browse = CommandButton(QStringLiteral("..."), buttonId, this);
        browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
        grid->addWidget(browse, row++, 2);
    };
    fileRow(QStringLiteral("Private Key File"), privateKeyFile_, ControlNames::Modality::kPrivateKeyFile, browseKey_,
            ControlNames::Modality::kBrowseKey);
    fileRow(QStringLiteral("Certificate File"), certificateFile_, ControlNames::Modality::kCertificateFile,
            browseCertificate_, ControlNames::Modality::kBrowseCertificate);
    label(QStringLiteral("Password"));
    password_ = NamedEdit(ControlNames::Modality::kPassword, this);
    password_->setEchoMode(QLineEdit::Password);
    // These hints ask input methods not to predict or reveal the password.
    password_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    grid->addWidget(password_, row++, 1);
    label(QStringLiteral("Certificate Verification:"));
    // A fixed list: a typed text would leave no choice to store.
    verification_ = new QComboBox(this);
    SetControlName(*verification_, ControlNames::Modality::kVerification);
    verification_->setEditable(false);
    grid->addWidget(verification_, row++, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 300);

    layout->addWidget(Line(this));
    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("Cancel"));

    // The address, TLS and conversion buttons each recompute enabling on every toggle.
    for (QAbstractButton* choice :
         {static_cast<QAbstractButton*>(hostChoice_), static_cast<QAbstractButton*>(ipChoice_),
          static_cast<QAbstractButton*>(secure_), static_cast<QAbstractButton*>(anonymous_),
          static_cast<QAbstractButton*>(conversion_)})
        connect(choice, &QAbstractButton::toggled, this,
                GuardedSlot("CModalityDlg::UpdateEnabling", [this] { UpdateEnabling(); }));
    // The syntax choice is part of the form too, so changing it also recomputes enabling.
    connect(syntax_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CModalityDlg::OnSelchangeSyntax", [this] { UpdateEnabling(); }));
    connect(browseKey_, &QPushButton::clicked, this, GuardedSlot("CModalityDlg::OnBrowseKey", [this] {
                ChooseFile(*privateKeyFile_, QStringLiteral("Private key files (*.pem)"));
            }));
    connect(browseCertificate_, &QPushButton::clicked, this, GuardedSlot("CModalityDlg::OnBrowseCertificate", [this] {
                ChooseFile(*certificateFile_, QStringLiteral("Certificate files (*.pem)"));
            }));
    connect(ping, &QPushButton::clicked, this, GuardedSlot("CModalityDlg::OnPing", [this] { OnPing(); }));
    connect(ok, &QPushButton::clicked, this, GuardedSlot("CModalityDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CModalityDlg::DoModal()
{
    // Loading in DoModal lets the caller set entity and the other public members after
    // construction.
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CModalityDlg::OnInitDialog()
{
    const ModalityForm form = LoadModalityForm(entity);

    syntax_->clear();
    // Each item carries its transfer syntax number as item data, while the form uses the list
    // position, syntaxIndex.
    for (int number : kPreferredSyntaxNumbers)
        syntax_->addItem(QString::fromStdString(GetTransferSyntaxName(number)), number);
    verification_->clear();
    for (const char* item : kModalityVerificationItems)
        verification_->addItem(QString::fromUtf8(item));

    name_->setText(QString::fromStdString(form.name));
    aeTitle_->setText(QString::fromStdString(form.aeTitle));
    port_->SetValue(form.port);
    hostName_->setText(QString::fromStdString(form.hostName));
    ipAddress_->setText(QString::fromStdString(form.ipAddress));
    (form.addressChoice == AddressChoice::IpAddress ? ipChoice_ : hostChoice_)->setChecked(true);
    syntax_->setCurrentIndex(form.syntaxIndex);
    deflated_->setChecked(form.deflatedNonImage);
    conversion_->setChecked(form.enableConversion);
    secure_->setChecked(form.secure);
    anonymous_->setChecked(form.anonymous);
    privateKeyFile_->setText(QString::fromStdString(form.privateKeyFile));
    certificateFile_->setText(QString::fromStdString(form.certificateFile));
    password_->setText(QString::fromStdString(form.password));
    verification_->setCurrentIndex(form.certVerification);
    // Setting a button to the state it already has emits no toggled signal. Enabling is therefore
    // computed once more from the fully loaded controls.
    UpdateEnabling();
}

ModalityForm CModalityDlg::ReadForm() const
{
    ModalityForm form;
    form.name = ToUtf8(name_->text());
    // A title that is not valid UTF-8 is kept as stored while the field still shows it.
    form.aeTitle =
        aeTitle_->text() == QString::fromStdString(entity.aetitle) ? entity.aetitle : ToUtf8(aeTitle_->text());
    form.addressChoice = ipChoice_->isChecked() ? AddressChoice::IpAddress : AddressChoice::HostName;
    form.hostName = ToUtf8(hostName_->text());
    form.ipAddress = ToUtf8(ipAddress_->text());
    form.port = port_->GetValue();
    form.enableConversion = conversion_->isChecked();
    form.syntaxIndex = syntax_->currentIndex();
    form.deflatedNonImage = deflated_->isChecked();
    form.secure = secure_->isChecked();
    form.anonymous = anonymous_->isChecked();
    form.privateKeyFile = ToUtf8(privateKeyFile_->text());
    form.certificateFile = ToUtf8(certificateFile_->text());
    form.password = ToUtf8(password_->text());
    // A list with no choice (-1) is read as 0.
    form.certVerification = verification_->currentIndex() < 0 ? 0 : verification_->currentIndex();
    return form;
}

void CModalityDlg::UpdateEnabling()
{
    // Enabling comes from a complete form read from the controls, not from the single button that
    // changed.
    const ModalityEnabling enabling = GetModalityEnabling(ReadForm());
    hostName_->setEnabled(enabling.hostName);
    ipAddress_->setEnabled(enabling.ipAddress);
    anonymous_->setEnabled(enabling.anonymous);
    verification_->setEnabled(enabling.anonymous);
    for (QWidget* control : {static_cast<QWidget*>(privateKeyFile_), static_cast<QWidget*>(browseKey_),
                             static_cast<QWidget*>(certificateFile_), static_cast<QWidget*>(browseCertificate_),
                             static_cast<QWidget*>(password_)})
        control->setEnabled(enabling.keyFiles);
    syntax_->setEnabled(enabling.syntax);
    syntaxLabel_->setEnabled(enabling.syntax);
    deflated_->setEnabled(enabling.deflatedNonImage);
}

void CModalityDlg::ChooseFile(CEditEx& field, const QString& filter)
{
    FileChooser::Options options;
    // The file must not already exist, and the filter and default suffix both name .pem files.
    options.filter = filter;
    options.defaultSuffix = QStringLiteral("pem");
    options.mustExist = false;
    const QString path = files_.OpenFile(this, options);
    // An empty path leaves the field unchanged.
    if (!path.isEmpty())
        field.setText(path);
}

void CModalityDlg::ShowMessage(const std::string& text)
{
    prompter_.Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(text));
}

void CModalityDlg::OnPing()
{
    const ModalityPingTarget target = GetModalityPingTarget(ReadForm());
    // A non-empty error means there is no host to ping, so the error is shown as a critical
    // message instead.
    if (!target.error.empty()) {
        ShowMessage(target.error);
        return;
    }
    PingHost(prompter_, this, QString::fromStdString(target.host));
}

void CModalityDlg::OnOK()
{
    const ModalityForm form = ReadForm();
    // The check receives entity as loaded, since entity is written only after every check. A
    // non-empty error keeps the dialog open.
    const std::string error = CheckModalityForm(form, entity, entities_, otherNetwork);
    if (!error.empty()) {
        ShowMessage(error);
        return;
    }
    // Without access there is no question. With it, a non-empty question must be answered Yes or
    // the dialog stays open with the entered values.
    if (access != nullptr) {
        const std::string question = StaleAccessQuestion(form, entity, *access);
        if (!question.empty() && prompter_.Ask(this, Prompter::Icon::Question, kTelvane,
                                               QString::fromStdString(question)) != Prompter::Answer::Yes)
            return;
    }
    // This is the only place entity is written. ReadForm above already compared the AE title field
    // against entity's stored title.
    StoreModalityForm(form, entity);
    accept();
}
