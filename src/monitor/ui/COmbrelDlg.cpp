/*
 * Shows what OmbrelMonitor computes. The constructor builds a fixed-size grid with a state icon
 * and one row per service, plus the tray menu and two timers. InitMonitor then places the window,
 * adds the tray icon and opens the status block, and it starts the timers only when the block
 * opens. Each refresh tick asks the monitor for a MonitorView and sets the lights and counts.
 * Close, Esc and Show/Hide hide the window to the tray or minimise it; only Exit, which sets
 * exiting_, lets the window really close.
 */
#include "monitor/ui/COmbrelDlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "monitor/ui/CAboutDlg.h"
#include "monitor/ui/COptionDlg.h"
#include "monitor/ui/MonitorIcons.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "monitor/ui/cTray.h"
#include "monitor/ui/ControlNames.h"

using namespace Ombrel;

namespace {

// Pixel sizes of the row lights and of the state icon; the labels are fixed to these sizes and the
// pixmaps are drawn at them.
constexpr int kLightSize = 16;
constexpr int kStateIconSize = 20;
const QString kTrayTip = QStringLiteral("Ombrel 1.0");

// Window rows from top to bottom, with their counter index and control names.
struct Row {
    const char* label;
    int index;
    ControlName light;
    ControlName transfers;
    ControlName errors;
};
// Rows appear in this order, not in counter index order: Store (index 2) is the first row, so
// row.index, not the loop position, picks the array slot.
constexpr Row kRows[] = {
    {"Store", kStore, ControlNames::Window::kStoreLight, ControlNames::Window::kStoreTransfers,
     ControlNames::Window::kStoreErrors},
    {"Find", kFind, ControlNames::Window::kFindLight, ControlNames::Window::kFindTransfers,
     ControlNames::Window::kFindErrors},
    {"Move", kMove, ControlNames::Window::kMoveLight, ControlNames::Window::kMoveTransfers,
     ControlNames::Window::kMoveErrors},
    {"Forward", kForward, ControlNames::Window::kForwardLight, ControlNames::Window::kForwardTransfers,
     ControlNames::Window::kForwardErrors},
};

} // namespace

COmbrelDlg::COmbrelDlg(OmbrelMonitor& monitor, cTray& tray, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      monitor_(monitor), tray_(tray), prompter_(prompter), trayMenu_(this)
{
    SetControlName(*this, ControlNames::Window::kWindow);
    setWindowTitle(QStringLiteral("Ombrel"));
    // Loads icons 130..135 so that the slot is id minus kIconMain; for example, kIconActive (134)
    // lands in slot 4.
    for (int id = kIconMain; id <= kIconPending; ++id)
        icons_[id - kIconMain] = MonitorIcon(static_cast<IconId>(id));
    setWindowIcon(icons_[0]);

    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(12);
    grid->addWidget(new QLabel(QStringLiteral("Status"), frame), 0, 0);
    stateIcon_ = new QLabel(frame);
    SetControlName(*stateIcon_, ControlNames::Window::kState);
    stateIcon_->setFixedSize(kStateIconSize, kStateIconSize);
    grid->addWidget(stateIcon_, 0, 1, Qt::AlignCenter);
    for (const auto& [text, column] : {std::pair{"Transfers", 2}, std::pair{"Errors", 3}}) {
        auto* heading = new QLabel(QString::fromLatin1(text), frame);
        heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(heading, 0, column);
    }
    // Row 0 holds the headings, so services start at row 1; widgets are stored by counter index so
    // that RefreshStatus can loop over 0..3.
    int line = 1;
    for (const Row& row : kRows) {
        grid->addWidget(new QLabel(QString::fromLatin1(row.label), frame), line, 0);
        lights_[row.index] = AddLight(row.light);
        transfers_[row.index] = AddCount(row.transfers);
        errors_[row.index] = AddCount(row.errors);
        grid->addWidget(lights_[row.index], line, 1, Qt::AlignCenter);
        grid->addWidget(transfers_[row.index], line, 2);
        grid->addWidget(errors_[row.index], line, 3);
        ++line;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetControlName(trayMenu_, ControlNames::Window::kTrayMenu);
    trayMenu_.addAction(QStringLiteral("Show/Hide"), this, &COmbrelDlg::OnShowHide);
    trayMenu_.addAction(QStringLiteral("Options"), this, &COmbrelDlg::OnOptions);
    trayMenu_.addSeparator();
    trayMenu_.addAction(QStringLiteral("About"), this, &COmbrelDlg::OnAbout);
    trayMenu_.addSeparator();
    trayMenu_.addAction(QStringLiteral("Exit"), this, &COmbrelDlg::OnExit);

    SetControlName(refreshTimer_, ControlNames::Window::kRefreshTimer);
    SetControlName(dailyTimer_, ControlNames::Window::kDailyTimer);
    // Neither timer ticks until InitMonitor starts it, and InitMonitor does that only when the
    // status block opened.
    connect(&refreshTimer_, &QTimer::timeout, this,
            [this] { RunGuarded("Ombrel refresh", [this] { RefreshStatus(); }); });
    connect(&dailyTimer_, &QTimer::timeout, this,
            [this] { RunGuarded("Ombrel daily check", [this] { OnDailyTimer(); }); });
}

QLabel* COmbrelDlg::AddLight(ControlName id)
{
    auto* light = new QLabel(this);
    SetControlName(*light, id);
    light->setFixedSize(kLightSize, kLightSize);
    return light;
}

QLabel* COmbrelDlg::AddCount(ControlName id)
{
    auto* count = new QLabel(QStringLiteral("-"), this);
    SetControlName(*count, id);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The minimum width fits eight digits in the current font, which keeps the columns steady as
    // counts grow.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("88888888")));
    return count;
}

void COmbrelDlg::OnInitDialog()
{
    InitMonitor();
    if (monitor_.Options().startVisible != 0)
        show();
    else
        showMinimized();
}

void COmbrelDlg::InitMonitor()
{
    // adjustSize comes first so that frameGeometry reports the laid-out size; the monitor needs
    // that size to keep the window inside the work area, clamping a position to at most area end
    // minus window width.
    adjustSize();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = frameGeometry().size();
    monitor_.LoadOptions({area.x(), area.y(), area.width(), area.height()}, {size.width(), size.height()});
    move(monitor_.Options().posX, monitor_.Options().posY);

    // Without a notification area, trayShown_ stays false, and HideToTray then minimises instead
    // of hiding.
    if (tray_.IsAvailable()) {
        tray_.Create(kTrayTip, icons_[0], &trayMenu_);
        trayShown_ = true;
        if (QSystemTrayIcon* icon = tray_.Icon())
            connect(icon, &QSystemTrayIcon::activated, this, &COmbrelDlg::OnTrayActivated);
    }
    // Matches the icon passed to Create, so a refresh changes the tray icon only once a service is
    // active.
    trayIcon_ = kIconMain;

    // Every light and the state icon start idle; stateIconId_ records this so that RefreshStatus
    // repaints the state icon only when it changes.
    const QPixmap idle = icons_[kIconIdle - kIconMain].pixmap(kLightSize, kLightSize);
    for (QLabel* light : lights_)
        light->setPixmap(idle);
    stateIcon_->setPixmap(icons_[kIconIdle - kIconMain].pixmap(kStateIconSize, kStateIconSize));
    stateIconId_ = kIconIdle;

    std::string message;
    // When the block cannot be opened, the timers stay stopped, so the window keeps its idle
    // lights and dashes and the user sees the monitor's message.
    if (monitor_.OpenStatus(message)) {
        refreshTimer_.start(monitor_.Options().refreshTime);
        dailyTimer_.start(kDailyCheckInterval);
    } else {
        prompter_.Message(this, Prompter::Icon::Warning, QStringLiteral("Ombrel"), QString::fromStdString(message));
    }
}

void COmbrelDlg::RefreshStatus()
{
    const MonitorView view = monitor_.Refresh();
    // The state and tray icons are reset only when their id changes, while the lights and counts
    // are set on every tick.
    if (view.stateIcon != stateIconId_) {
        stateIcon_->setPixmap(icons_[view.stateIcon - kIconMain].pixmap(kStateIconSize, kStateIconSize));
        stateIconId_ = view.stateIcon;
    }
    for (int i = 0; i < kCounterCount; ++i) {
        const CounterView& row = view.counters[i];
        lights_[i]->setPixmap(icons_[row.light - kIconMain].pixmap(kLightSize, kLightSize));
        transfers_[i]->setText(QString::fromStdString(row.transfers));
        errors_[i]->setText(QString::fromStdString(row.errors));
    }
    if (view.trayIcon != trayIcon_) {
        tray_.SetIcon(icons_[view.trayIcon - kIconMain]);
        trayIcon_ = view.trayIcon;
    }
}

bool COmbrelDlg::IsShown() const
{
    // A minimised window still counts as visible to Qt, so both checks are needed.
    return isVisible() && !isMinimized();
}

void COmbrelDlg::OnDailyTimer()
{
    // Refreshes at once after a reset so the zeros appear without waiting for the refresh timer.
    if (monitor_.DailyCheck())
        RefreshStatus();
}

void COmbrelDlg::OnOptions()
{
    RunGuarded("Ombrel options", [this] {
        COptionDlg dialog(this);
        const MonitorOptions& options = monitor_.Options();
        dialog.startVisible = options.startVisible;
        dialog.dailyCounter = options.dailyCounter;
        dialog.refreshTime = options.refreshTime;
        dialog.DoDataExchange(false);
        if (prompter_.Exec(dialog) != QDialog::Accepted)
            return;
        // Only a changed refresh time restarts the timer, and QTimer::start on a running timer
        // restarts it with the new interval.
        if (monitor_.ApplyOptions(dialog.startVisible, dialog.dailyCounter, dialog.refreshTime))
            refreshTimer_.start(monitor_.Options().refreshTime);
    });
}

void COmbrelDlg::OnExit()
{
    RunGuarded("Ombrel exit", [this] {
        // The position is saved first; pos() is the frame's top-left corner, the same corner that
        // move() set at start-up.
        monitor_.SaveOptions(pos().x(), pos().y());
        if (trayShown_)
            tray_.Remove();
        // exiting_ must be set before the loop ends so that closeEvent and reject let the window
        // close instead of hiding it.
        exiting_ = true;
        refreshTimer_.stop();
        dailyTimer_.stop();
        emit ExitRequested();
    });
}

void COmbrelDlg::OnShowHide()
{
    if (IsShown())
        HideToTray();
    else
        ShowFromTray();
}

void COmbrelDlg::OnAbout()
{
    RunGuarded("Ombrel about", [this] {
        CAboutDlg about(this);
        prompter_.Exec(about);
    });
}

void COmbrelDlg::ShowTrayMenu()
{
    trayMenu_.popup(QCursor::pos());
}

void COmbrelDlg::ShowFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void COmbrelDlg::HideToTray()
{
    // Without a notification area a hidden window could not be brought back: minimise instead.
    if (trayShown_)
        hide();
    else
        showMinimized();
}

void COmbrelDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu (right button) is the tray icon's own; a single click does nothing.
    if (reason == QSystemTrayIcon::DoubleClick)
        OnShowHide();
}

void COmbrelDlg::closeEvent(QCloseEvent* event)
{
    // The close is accepted only after Exit; otherwise the close button hides the window to the
    // tray.
    if (exiting_) {
        event->accept();
        return;
    }
    event->ignore();
    HideToTray();
}

void COmbrelDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        ShowTrayMenu();
    QDialog::mouseReleaseEvent(event);
}

void COmbrelDlg::reject()
{
    if (exiting_)
        QDialog::reject();
    else
        HideToTray();
}
