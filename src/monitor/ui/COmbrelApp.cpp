#include "COmbrelApp.h"

#include <QApplication>

#include "COmbrelDlg.h"
#include "DcmStatusSource.h"
#include "MonitorClock.h"
#include "OmbrelMonitor.h"
#include "Prompter.h"
#include "QtSettingsStore.h"
#include "cTray.h"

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
    return QApplication::exec();
}
