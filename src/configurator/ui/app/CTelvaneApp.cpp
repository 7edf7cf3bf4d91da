#include "app/CTelvaneApp.h"

#include <QApplication>

#include "app/CStartDlg.h"
#include "FileChooser.h"
#include "Launcher.h"
#include "Prompter.h"
#include "app/TelvanePictures.h"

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
