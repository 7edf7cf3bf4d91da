/*
 * Runs the status monitor. Every helper lives on InitInstance's stack and is declared before the
 * window that holds references to them, so each one outlives it. The window's Exit signal ends the
 * event loop, and the window itself starts the timers.
 */
#include "monitor/ui/COmbrelApp.h"

#include <QApplication>

#include "monitor/ui/COmbrelDlg.h"
#include "monitor/model/DcmStatusSource.h"
#include "monitor/model/MonitorClock.h"
#include "monitor/model/OmbrelMonitor.h"
#include "gui/Prompter.h"
#include "monitor/ui/QtSettingsStore.h"
#include "monitor/ui/cTray.h"

COmbrelApp theMonitorApp;

int COmbrelApp::InitInstance(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrel"));
    // Closing the window only hides it; the program ends by Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    Ombrel::DcmStatusSource status;
    QtSettingsStore settings;
    Ombrel::SystemMonitorClock clock;
    Ombrel::OmbrelMonitor monitor(status, settings, clock);
    cTray tray;
    QtPrompter prompter;
    COmbrelDlg window(monitor, tray, prompter);
    QObject::connect(&window, &COmbrelDlg::ExitRequested, &application, [] { QCoreApplication::exit(0); });
    window.OnInitDialog();
    // Returns the code passed to exit, which is 0 once Exit is chosen.
    return QApplication::exec();
}
