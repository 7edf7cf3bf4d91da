#pragma once
// Support for widget tests: one QApplication on the offscreen platform, a Prompter that records
// message boxes and drives modal dialogs without blocking, and screenshots for review.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "Prompter.h"

class QWidget;

// Lets GoogleTest print QStrings readably.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Creates the process's QApplication once (QT_QPA_PLATFORM=offscreen unless set otherwise;
// XDG_CONFIG_HOME = GuiConfigHome(), so QSettings never touches the user's own files;
// XDG_RUNTIME_DIR a private folder when unset).
// Call it before creating any widget, e.g. in SetUp.
void EnsureGuiApplication();

// The folder the tests' QSettings files go into ($PROGRAMDATA/config).
std::filesystem::path GuiConfigHome();

// Saves widget.grab() as <build>/screenshots/<name>.png and returns the path.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

// Records every message; Exec shows the dialog, runs onExec (when set) and returns the
// dialog's result; without onExec the dialog is rejected.
class FakePrompter : public Prompter {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    int Exec(QDialog& dialog) override;

    std::vector<Shown> messages;
    std::function<void(QDialog&)> onExec;
    int execCount = 0;
};

} // namespace testsupport
