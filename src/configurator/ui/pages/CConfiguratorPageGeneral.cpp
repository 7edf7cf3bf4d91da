/*
 * Builds the General page in two columns: logging on the left, and the DICOM and TLS groups on the
 * right. Values pass between the controls and the configuration only through
 * Telvane::GeneralPageForm. On each activation LoadFromConfiguration fills a form from the
 * configuration and pushes it into the controls. OnKillActive reads the controls back into a form,
 * validates it through a CheckPrompter, and stores it only when it is valid; otherwise the page is
 * kept. Empty numeric fields stand for "no value", and the port fields and the log size and count
 * fields are enabled to follow their check box and the log mode.
 */
#include "configurator/ui/pages/CConfiguratorPageGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/AppFolders.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/dialogs/CTLSDlg.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/Launcher.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

CEditEx* NumberField(ControlName id, Telvane::FieldRange range, QWidget* parent)
{
    // The edit only accepts numbers inside the range's minimum and maximum.
    return NumberEdit(id, range.minimum, range.maximum, parent);
}

// The value of a numeric field; none when it is empty.
std::optional<std::int64_t> FieldValue(const CEditEx& field)
{
    // An empty field gives no value rather than zero, so that Validate can tell a missing value
    // from a 0.
    if (field.text().isEmpty())
        return std::nullopt;
    return static_cast<std::int64_t>(field.GetValue());
}

void SetFieldValue(CEditEx& field, const std::optional<std::int64_t>& value)
{
    // No value, or a negative one, blanks the field. For example, -1 shows an empty field and 104
    // shows "104".
    if (!value || *value < 0)
        field.setText(QString());
    else
        field.SetValue(static_cast<std::uint64_t>(*value));
}

} // namespace

CConfiguratorPageGeneral::CConfiguratorPageGeneral(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("General"), services, parent)
{
    SetControlName(*this, ControlNames::General::kPage);
    // Build must run first, because OnInitDialog fills and limits controls that Build creates.
    Build();
    OnInitDialog();
}

void CConfiguratorPageGeneral::Build()
{
    logMode_ = new QComboBox(this);
    SetControlName(*logMode_, ControlNames::General::kLogMode);
    logLevel_ = new QComboBox(this);
    SetControlName(*logLevel_, ControlNames::General::kLogLevel);
    logMaxSize_ = NumberField(ControlNames::General::kLogMaxSize, Telvane::kLogMaxSizeRange, this);
    logMaxCount_ = NumberField(ControlNames::General::kLogMaxCount, Telvane::kLogMaxCountRange, this);
    openLogFolder_ = new QPushButton(QStringLiteral("Open log folder"), this);
    SetControlName(*openLogFolder_, ControlNames::General::kOpenLogFolder);

    aetitle_ = new CEditEx(this);
    SetControlName(*aetitle_, ControlNames::General::kAETitle);
    maxAssociations_ = NumberField(ControlNames::General::kMaxAssociations, Telvane::kAssociationsRange, this);
    maxAssociationsAE_ = NumberField(ControlNames::General::kMaxAssociationsPerAE, Telvane::kAssociationsRange, this);
    maxPdu_ = NumberField(ControlNames::General::kMaxPdu, Telvane::kMaxPduRange, this);
    pseudo_ = NamedCheck(QStringLiteral("Pseudonymization"), ControlNames::General::kPseudonymisation, this);
    searchForAll_ =
        NamedCheck(QStringLiteral("\"Search for all\" (allow wildcards)"), ControlNames::General::kSearchForAll, this);
    allowInsecure_ =
        NamedCheck(QStringLiteral("Allow insecure connections"), ControlNames::General::kAllowInsecure, this);
    insecurePort_ = NumberField(ControlNames::General::kInsecurePort, Telvane::kPortRange, this);
    allowSecure_ =
        NamedCheck(QStringLiteral("Allow secure connections (TLS/SSL)"), ControlNames::General::kAllowSecure, this);
    securePort_ = NumberField(ControlNames::General::kSecurePort, Telvane::kPortRange, this);
    advanced_ = new QPushButton(QStringLiteral("Advanced"), this);
    SetControlName(*advanced_, ControlNames::General::kTlsSettings);

    auto* logging = new QGroupBox(QStringLiteral("Logging"), this);
    auto* loggingForm = new QFormLayout;
    loggingForm->addRow(QStringLiteral("Log mode"), logMode_);
    loggingForm->addRow(QStringLiteral("Log level"), logLevel_);
    loggingForm->addRow(QStringLiteral("Max. file size"), logMaxSize_);
    loggingForm->addRow(QStringLiteral("Max. file count"), logMaxCount_);
    auto* loggingBox = new QVBoxLayout(logging);
    loggingBox->addLayout(loggingForm);
    auto* folderRow = new QHBoxLayout;
    folderRow->addStretch(1);
    folderRow->addWidget(openLogFolder_);
    loggingBox->addLayout(folderRow);
    loggingBox->addStretch(1);

    auto* dicom = new QGroupBox(QStringLiteral("DICOM"), this);
    auto* dicomForm = new QFormLayout;
    dicomForm->addRow(QStringLiteral("AE Title"), aetitle_);
    dicomForm->addRow(QStringLiteral("Max. associations"), maxAssociations_);
    dicomForm->addRow(QStringLiteral("Max. associations per entity (AE)"), maxAssociationsAE_);
    dicomForm->addRow(QStringLiteral("Max. PDU Size"), maxPdu_);
    auto* dicomBox = new QVBoxLayout(dicom);
    dicomBox->addLayout(dicomForm);
    dicomBox->addWidget(pseudo_);
    dicomBox->addWidget(searchForAll_);
    auto* ports = new QGridLayout;
    ports->addWidget(allowInsecure_, 0, 0);
    ports->addWidget(new QLabel(QStringLiteral("Port"), this), 0, 1);
    ports->addWidget(insecurePort_, 0, 2);
    ports->addWidget(allowSecure_, 1, 0);
    ports->addWidget(new QLabel(QStringLiteral("TLS/SSL Port"), this), 1, 1);
    ports->addWidget(securePort_, 1, 2);
    for (CEditEx* port : {insecurePort_, securePort_})
        port->setMinimumWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    ports->setColumnStretch(2, 1);
    dicomBox->addLayout(ports);

    auto* tls = new QGroupBox(QStringLiteral("TLS/SSL Settings"), this);
    auto* tlsBox = new QHBoxLayout(tls);
    tlsBox->addStretch(1);
    tlsBox->addWidget(advanced_);

    auto* right = new QVBoxLayout;
    right->addWidget(dicom);
    right->addWidget(tls);
    right->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->addWidget(logging, 1);
    columns->addLayout(right, 1);

    // currentIndexChanged also fires when the index is set in code, so OnInitDialog and
    // LoadFromConfiguration reach OnLogModeChanged through this connection too.
    connect(logMode_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CConfiguratorPageGeneral::OnLogModeChanged", [this] { OnLogModeChanged(); }));
    // clicked, unlike toggled, is not emitted by setChecked. This is why LoadFromConfiguration
    // calls these handlers itself after it sets the boxes.
    connect(allowInsecure_, &QCheckBox::clicked, this,
            GuardedSlot("CConfiguratorPageGeneral::OnAllowInsecure", [this] { OnAllowInsecure(); }));
    connect(allowSecure_, &QCheckBox::clicked, this,
            GuardedSlot("CConfiguratorPageGeneral::OnAllowSecure", [this] { OnAllowSecure(); }));
    connect(advanced_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageGeneral::OnAdvanced", [this] { OnAdvanced(); }));
    connect(openLogFolder_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageGeneral::OnOpenLogFolder", [this] { OnOpenLogFolder(); }));
}

void CConfiguratorPageGeneral::OnInitDialog()
{
    for (const char* item : Telvane::kLogModeItems)
        logMode_->addItem(QString::fromUtf8(item));
    for (const char* item : Telvane::kLogLevelItems)
        logLevel_->addItem(QString::fromUtf8(item));
    // A filled list selects its first item here; the configuration's choice comes on activation.
    logMode_->setCurrentIndex(-1);
    logLevel_->setCurrentIndex(-1);
    // The AE title accepts letters and digits, the router's extra title characters, and
    // kUnreadableCharacter, up to kRouterAETitleLength characters.
    aetitle_->SetAlphanumeric();
    aetitle_->AddAllowedChars(Telvane::kRouterAETitleExtraChars);
    aetitle_->AddAllowedChars(Telvane::kUnreadableCharacter);
    aetitle_->setMaxLength(static_cast<int>(Telvane::kRouterAETitleLength));
}

void CConfiguratorPageGeneral::OnSetActive()
{
    LoadFromConfiguration();
}

bool CConfiguratorPageGeneral::OnKillActive()
{
    Telvane::GeneralPageForm form = ReadControls();
    CheckPrompter prompt(prompter(), this);
    // Validate reports any problem through the prompter. Returning false keeps the user on this
    // page with the entered values still in the fields.
    if (!form.Validate(prompt)) {
        // The per-entity check puts the allowed value into its field.
        SetFieldValue(*maxAssociationsAE_, form.maxAssociationsAE);
        return false;
    }
    SaveToConfiguration(form);
    return true;
}

void CConfiguratorPageGeneral::LoadFromConfiguration()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    Telvane::GeneralPageForm form;
    form.Load(*configuration);
    // An index outside the filled list is shown as no selection (-1) and is not passed on to the
    // combo box.
    logMode_->setCurrentIndex(form.logMode >= 0 && form.logMode < logMode_->count() ? form.logMode : -1);
    logLevel_->setCurrentIndex(form.logLevel);
    SetFieldValue(*logMaxSize_, form.logMaxSize);
    SetFieldValue(*logMaxCount_, form.logMaxCount);
    SetFieldValue(*maxAssociations_, form.maxAssociations);
    SetFieldValue(*maxAssociationsAE_, form.maxAssociationsAE);
    SetFieldValue(*maxPdu_, form.maxPdu);
    SetFieldValue(*insecurePort_, form.insecurePort);
    SetFieldValue(*securePort_, form.securePort);
    // The stored title is remembered before the field is set, so that ReadControls can tell
    // whether the user has changed it.
    storedAETitle_ = form.aetitle;
    aetitle_->setText(QString::fromStdString(form.aetitle));
    pseudo_->setChecked(form.enablePseudo);
    searchForAll_->setChecked(form.enableSearchForAll);
    allowInsecure_->setChecked(form.enableInsecure);
    allowSecure_->setChecked(form.enableSecure);
    // These calls are needed because setChecked does not emit clicked, so without them the port
    // fields would keep their old enabled state.
    OnAllowInsecure();
    OnAllowSecure();
    // setCurrentIndex does not signal when the index is unchanged, so this call covers that case.
    OnLogModeChanged();
}

Telvane::GeneralPageForm CConfiguratorPageGeneral::ReadControls() const
{
    Telvane::GeneralPageForm form;
    form.logMode = logMode_->currentIndex();
    form.logLevel = logLevel_->currentIndex();
    form.logMaxSize = FieldValue(*logMaxSize_);
    form.logMaxCount = FieldValue(*logMaxCount_);
    form.maxAssociations = FieldValue(*maxAssociations_);
    form.maxAssociationsAE = FieldValue(*maxAssociationsAE_);
    form.maxPdu = FieldValue(*maxPdu_);
    form.insecurePort = FieldValue(*insecurePort_);
    form.securePort = FieldValue(*securePort_);
    // A title that is not valid UTF-8 is kept as stored while the field still shows it.
    form.aetitle =
        aetitle_->text() == QString::fromStdString(storedAETitle_) ? storedAETitle_ : aetitle_->text().toStdString();
    form.enablePseudo = pseudo_->isChecked();
    form.enableSearchForAll = searchForAll_->isChecked();
    form.enableInsecure = allowInsecure_->isChecked();
    form.enableSecure = allowSecure_->isChecked();
    return form;
}

void CConfiguratorPageGeneral::SaveToConfiguration(const Telvane::GeneralPageForm& form)
{
    // Without a configuration the form is dropped without any message.
    if (DcmConfiguration* configuration = GetConfiguration())
        form.Store(*configuration);
}

void CConfiguratorPageGeneral::OnLogModeChanged()
{
    const int mode = logMode_->currentIndex();
    logMaxSize_->setEnabled(Telvane::LogMaxSizeEnabled(mode));
    logMaxCount_->setEnabled(Telvane::LogMaxCountEnabled(mode));
}

void CConfiguratorPageGeneral::OnAllowInsecure()
{
    insecurePort_->setEnabled(allowInsecure_->isChecked());
}

void CConfiguratorPageGeneral::OnAllowSecure()
{
    securePort_->setEnabled(allowSecure_->isChecked());
}

void CConfiguratorPageGeneral::OnAdvanced()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The TLS dialog is modal and works on the configuration itself; its result is not used.
    CTLSDlg(prompter(), files(), *configuration, this).DoModal();
}

void CConfiguratorPageGeneral::OnOpenLogFolder()
{
    if (GetConfiguration() == nullptr)
        return;
    // Like the desktop's open command, whose result is not looked at.
    QString error;
    // Nothing is done with the error text that Open fills in.
    launcher().Open(QString::fromStdString(GetLogFolder(false).string()), error);
}
