#pragma once
// The status window: the router's service state, a row per service with its activity light,
// transfers and errors, refreshed on a timer; the tray icon and its menu; the Options and
// About commands. The logic lives in Ombrel::OmbrelMonitor; this class only shows it.

#include <array>

#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "monitor/model/OmbrelMonitor.h"
#include "gui/ControlName.h"

class QLabel;
class Prompter;
class cTray;

class COmbrelDlg : public QDialog {
    Q_OBJECT
public:
    // The references must outlive the window.
    COmbrelDlg(Ombrel::OmbrelMonitor& monitor, cTray& tray, Prompter& prompter, QWidget* parent = nullptr);

    // Start-up: runs InitMonitor, then shows the window, or shows it minimised when the window
    // is not to be visible at start.
    void OnInitDialog();
    // Places the window from the options, adds the tray icon, opens the status block and starts
    // the timers (or reports why the block could not be opened).
    void InitMonitor();
    // Shows the block's current values.
    void RefreshStatus();

    // Whether the window is shown now (neither hidden nor minimised).
    bool IsShown() const;
    QMenu& TrayMenu() { return trayMenu_; }
    const QTimer& RefreshTimer() const { return refreshTimer_; }
    const QTimer& DailyTimer() const { return dailyTimer_; }
    // The resource number of the tray icon last set.
    Ombrel::IconId TrayIconId() const { return trayIcon_; }

signals:
    // Exit was chosen: the options are stored and the tray icon removed; the program ends.
    void ExitRequested();

public slots:
    void OnOptions();
    void OnExit();
    void OnShowHide();
    void OnAbout();
    void ShowTrayMenu();
    void ShowFromTray();
    void HideToTray();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Esc: as the close button.
    void reject() override;

private:
    void OnDailyTimer();
    QLabel* AddLight(ControlName id);
    QLabel* AddCount(ControlName id);

    Ombrel::OmbrelMonitor& monitor_;
    cTray& tray_;
    Prompter& prompter_;
    QLabel* stateIcon_ = nullptr;
    std::array<QLabel*, Ombrel::kCounterCount> lights_{}; // by counter index
    std::array<QLabel*, Ombrel::kCounterCount> transfers_{};
    std::array<QLabel*, Ombrel::kCounterCount> errors_{};
    std::array<QIcon, 6> icons_; // icons 130..135
    QMenu trayMenu_;
    QTimer refreshTimer_;
    QTimer dailyTimer_;
    Ombrel::IconId stateIconId_ = Ombrel::kIconIdle;
    Ombrel::IconId trayIcon_ = Ombrel::kIconMain;
    bool trayShown_ = false;
    bool exiting_ = false;
};
