#pragma once
// Opening a file or folder with the desktop's program for it goes through a Launcher. The
// programs use QtLauncher; widget tests give a fake that records the paths.

#include <QString>

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens the file or folder at path. Returns false with a text for the user in error when it
    // does not exist, cannot be reached or no program could be started for it.
    virtual bool Open(const QString& path, QString& error) = 0;
};

// The real one: checks the path itself (the desktop's opener reports success as soon as it
// starts, even for a missing file), then QDesktopServices::openUrl; the opener inherits none of
// the program's descriptors (Platform::CloseOnExecAll).
class QtLauncher : public Launcher {
public:
    bool Open(const QString& path, QString& error) override;
};
