/*
 * Runs the whole program inside InitInstance. The application object, prompter, file chooser and
 * launcher live on its stack and are handed to the start dialog, so they outlast every window it
 * opens.
 */
#include "configurator/ui/app/CTelvaneApp.h"

#include <QApplication>

#include "configurator/ui/app/CStartDlg.h"
#include "gui/FileChooser.h"
#include "gui/Launcher.h"
#include "gui/Prompter.h"
#include "configurator/ui/controls/TelvanePictures.h"

CTelvaneApp theApp;

int CTelvaneApp::InitInstance(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvane"));
    QApplication::setWindowIcon(TelvaneIcon());

    QtPrompter prompter;
    QtFileChooser files(prompter);
    QtLauncher launcher;
    CStartDlg start(PageServices{prompter, files, launcher});
    start.DoModal();
    return 0;
}
