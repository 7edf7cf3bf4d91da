/*
 * Checks that the path exists, stops descriptors from passing to started programs, and asks the
 * desktop to open the path's absolute file URL.
 */
#include "gui/Launcher.h"

#include <cerrno>

#include <sys/stat.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/ProgramRun.h"
#include "common/SystemHelpers.h"

bool QtLauncher::Open(const QString& path, QString& error)
{
    error.clear();
    struct stat info {};
    // stat fails for a missing path or a folder on the way that cannot be searched, and errno's
    // system text becomes the error.
    if (stat(QFile::encodeName(path).constData(), &info) != 0) {
        error = QString::fromStdString(GetSystemErrorText(errno));
        return false;
    }
    // The opener and the program it starts get none of this program's descriptors.
    Platform::CloseOnExecAll();
    // A relative path is made absolute against the current folder before it becomes a file URL.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
        error = QStringLiteral("No program could be started to open \"%1\".").arg(path);
        return false;
    }
    return true;
}
