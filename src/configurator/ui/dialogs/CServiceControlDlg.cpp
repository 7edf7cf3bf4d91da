/*
 * Drives the router's service through a Telvane::ServiceControl that owns a platform service
 * manager, and mirrors its view into the controls. Each event advances the control first and then
 * calls Show: OnInitDialog opens it, the Restart button restarts it and every timer timeout ticks
 * it. Show copies the status text, the enabled states and the progress value, and starts or stops
 * the one-second timer as the view's polling flag says. The control decides when Close and Restart
 * are usable, and reject keeps to that decision.
 */
#include "configurator/ui/dialogs/CServiceControlDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// Interval of the poll timer; each timeout runs exactly one Tick followed by one Show.
constexpr int kPollMilliseconds = 1000;

} // namespace

// Delegates to the second constructor with the machine's manager for the router's service name.
CServiceControlDlg::CServiceControlDlg(Prompter& prompter, const QString& information, QWidget* parent)
    : CServiceControlDlg(prompter, information, Platform::CreateServiceManager(Telvane::kRouterServiceName), parent)
{
}

CServiceControlDlg::CServiceControlDlg(Prompter& prompter, const QString& information,
                                       std::unique_ptr<Platform::ServiceManager> manager, QWidget* parent)
    : QDialog(parent), prompter_(prompter), information_(information), control_(std::move(manager))
{
    Build();
}

CServiceControlDlg::~CServiceControlDlg() = default;

void CServiceControlDlg::Build()
{
    setWindowTitle(QStringLiteral("Quendra Service Controller"));
    auto* layout = new QVBoxLayout(this);

    auto* information = new QGroupBox(QStringLiteral("Information"), this);
    auto* informationLayout = new QVBoxLayout(information);
    informationLabel_ = new QLabel(information);
    SetControlName(*informationLabel_, ControlNames::ServiceControl::kInformation);
    informationLabel_->setWordWrap(true);
    informationLayout->addWidget(informationLabel_);
    layout->addWidget(information);

    auto* service = new QGroupBox(QStringLiteral("Service"), this);
    auto* serviceLayout = new QVBoxLayout(service);
    progress_ = new QProgressBar(service);
    SetControlName(*progress_, ControlNames::ServiceControl::kProgress);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    status_ = new QLabel(service);
    SetControlName(*status_, ControlNames::ServiceControl::kStatus);
    status_->setWordWrap(true);
    serviceLayout->addWidget(progress_);
    serviceLayout->addWidget(status_);
    layout->addWidget(service);

    auto* buttons = new QHBoxLayout;
    restart_ = new QPushButton(QStringLiteral("Restart Service"), this);
    SetControlName(*restart_, ControlNames::ServiceControl::kRestart);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    SetControlName(*close_, ControlNames::ServiceControl::kClose);
    buttons->addWidget(restart_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // The timer is created stopped; only Show starts it, when the view asks for polling.
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMilliseconds);
    connect(timer_, &QTimer::timeout, this, GuardedSlot("CServiceControlDlg::OnTimer", [this] { OnTimer(); }));
    connect(restart_, &QPushButton::clicked, this,
            GuardedSlot("CServiceControlDlg::OnRestart", [this] { OnRestart(); }));
    // The pointer to the virtual reject dispatches to this class's override, so Close and Escape
    // go through the same check.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 260);
}

int CServiceControlDlg::DoModal()
{
    // OnInitDialog runs before Exec, so the first state, and a running timer if the view polls,
    // exist before the dialog is shown.
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CServiceControlDlg::OnInitDialog()
{
    informationLabel_->setText(information_);
    control_.Open();
    Show();
}

void CServiceControlDlg::OnRestart()
{
    control_.Restart();
    Show();
}

void CServiceControlDlg::OnTimer()
{
    control_.Tick();
    Show();
}

void CServiceControlDlg::reject()
{
    // While Close is disabled, Escape and the close box do nothing and the dialog stays open.
    if (close_->isEnabled())
        QDialog::reject();
}

void CServiceControlDlg::Show()
{
    const Telvane::ServiceControlView& view = control_.View();
    status_->setText(QString::fromStdString(view.status));
    restart_->setEnabled(view.restartEnabled);
    close_->setEnabled(view.closeEnabled);
    progress_->setEnabled(view.progressEnabled);
    progress_->setValue(view.progress);
    // Checking isActive first matters because QTimer::start restarts a running timer, which would
    // push the next poll back a full second on every Show.
    if (view.polling && !timer_->isActive())
        timer_->start();
    else if (!view.polling)
        timer_->stop();
}
