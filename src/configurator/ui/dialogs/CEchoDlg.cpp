/*
 * Sends a DICOM echo to a remote entity. The remote fields are shown but cannot be edited, and the
 * caller's AE title comes either from the router or from a host list filled with the modalities'
 * AE titles. The public members remoteAETitle, address, port, localAETitle and callingChoice hold
 * the dialog's state. The second constructor sets them, OnInitDialog copies them into the
 * controls, and OnSendEcho reads the controls back into them before planning the call with
 * PlanEcho. Report lines come through the echo test's callback, are queued to the dialog, and are
 * appended to the Status text.
 */
#include "configurator/ui/dialogs/CEchoDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "configurator/core/dialogs/DcmEchoTest.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

CEchoDlg::CEchoDlg(Prompter& prompter, const DcmEntities& modalities, QWidget* parent)
    : QDialog(parent), prompter_(prompter), modalities_(modalities)
{
    Build();
}

// Build runs in the delegated constructor first. The values set here reach the controls only when
// OnInitDialog runs; callingChoice 0 selects the router AE title.
CEchoDlg::CEchoDlg(Prompter& prompter, const DcmEntities& modalities, const DcmEntity& remote,
                   const std::string& routerAETitle, QWidget* parent)
    : CEchoDlg(prompter, modalities, parent)
{
    remoteAETitle = QString::fromStdString(remote.aetitle);
    address = QString::fromStdString(remote.hostname);
    port = remote.port;
    callingChoice = 0;
    localAETitle = QString::fromStdString(routerAETitle);
}

CEchoDlg::~CEchoDlg() = default;

void CEchoDlg::Build()
{
    setWindowTitle(QStringLiteral("DICOM Echo"));
    auto* layout = new QVBoxLayout(this);

    auto* remote = new QGroupBox(QStringLiteral("Remote"), this);
    auto* remoteLayout = new QGridLayout(remote);
    // Every remote edit is created disabled, so its text can only come from the public fields.
    auto field = [&](QGridLayout* grid, int row, const QString& label, ControlName id) {
        grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
        auto* edit = new QLineEdit(grid->parentWidget());
        SetControlName(*edit, id);
        edit->setEnabled(false);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    remoteEdit_ = field(remoteLayout, 0, QStringLiteral("AE Title:"), ControlNames::Echo::kRemoteAETitle);
    addressEdit_ = field(remoteLayout, 1, QStringLiteral("Address:"), ControlNames::Echo::kAddress);
    portEdit_ = field(remoteLayout, 2, QStringLiteral("Port:"), ControlNames::Echo::kPort);
    remoteLayout->setColumnStretch(1, 1);
    layout->addWidget(remote);

    auto* local = new QGroupBox(QStringLiteral("Local"), this);
    auto* localLayout = new QGridLayout(local);
    routerChoice_ = new QRadioButton(QStringLiteral(" Use router AE title"), local);
    SetControlName(*routerChoice_, ControlNames::Echo::kRouterChoice);
    hostListChoice_ = new QRadioButton(QStringLiteral(" Use AE title from host list"), local);
    SetControlName(*hostListChoice_, ControlNames::Echo::kHostListChoice);
    // The button ids 0 and 1 are the same values callingChoice uses.
    auto* choices = new QButtonGroup(this);
    choices->addButton(routerChoice_, 0);
    choices->addButton(hostListChoice_, 1);
    localEdit_ = new QLineEdit(local);
    SetControlName(*localEdit_, ControlNames::Echo::kLocalAETitle);
    localEdit_->setEnabled(false);
    hostList_ = new QComboBox(local);
    SetControlName(*hostList_, ControlNames::Echo::kHostList);
    hostList_->setEnabled(false);
    localLayout->addWidget(routerChoice_, 0, 0);
    localLayout->addWidget(localEdit_, 0, 1);
    localLayout->addWidget(hostListChoice_, 1, 0);
    localLayout->addWidget(hostList_, 1, 1);
    localLayout->setColumnStretch(1, 1);
    layout->addWidget(local);

    auto* buttons = new QHBoxLayout;
    send_ = new QPushButton(QStringLiteral("Send echo"), this);
    SetControlName(*send_, ControlNames::Echo::kSend);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    SetControlName(*close_, ControlNames::Echo::kClose);
    // Close is the default button, so Enter closes the dialog instead of sending an echo.
    close_->setDefault(true);
    buttons->addWidget(send_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    auto* status = new QGroupBox(QStringLiteral("Status"), this);
    auto* statusLayout = new QVBoxLayout(status);
    report_ = new QPlainTextEdit(status);
    SetControlName(*report_, ControlNames::Echo::kReport);
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The tab stop is the width of "WARNING:  ", so text after a tab lines up behind that prefix.
    report_->setTabStopDistance(report_->fontMetrics().horizontalAdvance(QStringLiteral("WARNING:  ")));
    statusLayout->addWidget(report_);
    // The stretch factor 1 gives the Status box any extra height.
    layout->addWidget(status, 1);

    connect(choices, &QButtonGroup::idClicked, this,
            GuardedSlot("CEchoDlg::OnCallingChoice", [this] { OnCallingChoice(); }));
    connect(send_, &QPushButton::clicked, this, GuardedSlot("CEchoDlg::OnSendEcho", [this] { OnSendEcho(); }));
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 480);
}

int CEchoDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CEchoDlg::OnInitDialog()
{
    remoteEdit_->setText(remoteAETitle);
    addressEdit_->setText(address);
    portEdit_->setText(QString::number(port));
    localEdit_->setText(localAETitle);
    (callingChoice == 1 ? hostListChoice_ : routerChoice_)->setChecked(true);

    hostList_->clear();
    for (const DcmEntity& entity : modalities_.entitylist)
        hostList_->addItem(QString::fromStdString(entity.aetitle));
    // An index of -1 means no host is chosen until the user picks one; until then OnSendEcho
    // leaves hostListChoice unset.
    hostList_->setCurrentIndex(-1);
    // Called directly so the host list's enabled state matches the radio button just checked,
    // because setChecked alone does not run this slot.
    OnCallingChoice();
    // Each OnInitDialog makes a new echo test object, replacing any earlier one.
    CreateEchoTest();
}

void CEchoDlg::CreateEchoTest()
{
    // Lines are posted, not delivered at once: they show after the echo returned, in order.
    echoTest_ = Telvane::DcmEchoTest::Create([this](std::string line) {
        // The dialog is the context object, so a queued line is dropped if the dialog is destroyed
        // before the line is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, text = QString::fromStdString(line)] {
                RunGuarded("CEchoDlg::OnEchoReport", [&] { OnEchoReport(text); });
            },
            Qt::QueuedConnection);
    });
}

void CEchoDlg::OnCallingChoice()
{
    // The host list can be used only while its radio button is checked; callingChoice follows the
    // same button.
    callingChoice = hostListChoice_->isChecked() ? 1 : 0;
    hostList_->setEnabled(callingChoice == 1);
}

void CEchoDlg::OnSendEcho()
{
    remoteAETitle = remoteEdit_->text();
    address = addressEdit_->text();
    port = portEdit_->text().toInt();
    localAETitle = localEdit_->text();
    callingChoice = hostListChoice_->isChecked() ? 1 : 0;

    Telvane::EchoSettings settings;
    settings.remoteAETitle = remoteAETitle.toStdString();
    settings.address = address.toStdString();
    settings.port = port < 0 ? 0u : static_cast<unsigned int>(port);
    settings.localAETitle = localAETitle.toStdString();
    settings.useHostList = callingChoice == 1;
    // A host AE title is passed on only when an entry is selected.
    if (hostList_->currentIndex() >= 0)
        settings.hostListChoice = hostList_->currentText().toStdString();

    const Telvane::EchoPlan plan = Telvane::PlanEcho(modalities_, settings);
    // The plan's warning is appended before the echo starts, so it shows above the lines the echo
    // reports.
    if (!plan.warning.empty())
        AppendOutput(QString::fromStdString(plan.warning));
    // This covers a send before any OnInitDialog has created the test object.
    if (!echoTest_)
        CreateEchoTest();
    echoTest_->Echo(plan.callingAETitle, settings.remoteAETitle, settings.address, settings.port);
}

void CEchoDlg::OnEchoReport(const QString& line)
{
    AppendOutput(line);
}

void CEchoDlg::AppendOutput(const QString& text)
{
    QString lines = text;
    // CRLF pairs become single newlines, and each call adds one trailing newline. Moving the
    // cursor to the end first makes the text append there even if the user has clicked or selected
    // elsewhere; the scroll bar is then set to its maximum so the newest line is in view.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    report_->moveCursor(QTextCursor::End);
    report_->insertPlainText(lines + QLatin1Char('\n'));
    report_->verticalScrollBar()->setValue(report_->verticalScrollBar()->maximum());
}
