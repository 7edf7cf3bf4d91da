#pragma once
// Support for widget tests: one QApplication on the offscreen platform, fakes of the GUI seams
// (a Prompter that records message boxes, answers questions and drives modal dialogs without
// blocking; a FileChooser with prepared answers; a Launcher that records paths), and
// screenshots for review.

#include <filesystem>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QTableView>
#include <QStringList>
#include <QWidget>

#include "gui/ControlName.h"
#include "gui/FileChooser.h"
#include "gui/Launcher.h"
#include "gui/Prompter.h"

// Lets GoogleTest print QStrings readably.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace TestSupport {

// Creates the process's QApplication once (QT_QPA_PLATFORM=offscreen unless set otherwise;
// XDG_CONFIG_HOME = GuiConfigHome(), so QSettings never touches the user's own files;
// XDG_RUNTIME_DIR a private folder when unset).
// Call it before creating any widget, e.g. in SetUp.
void EnsureGuiApplication();

// The folder the tests' QSettings files go into ($PROGRAMDATA/config).
std::filesystem::path GuiConfigHome();

// The child control with this name; throws when there is none.
template <typename T>
T& Control(QWidget& parent, ControlName control)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(control.name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no control ") + control.name);
    return *found;
}

// Clicks the child button with this name; throws when there is none.
void Click(QWidget& parent, ControlName control);

// The same as a pointer: nullptr when there is none, and the current test then fails but goes on.
template <typename T>
T* FindControl(QWidget& parent, ControlName control)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(control.name));
    if (found == nullptr)
        ADD_FAILURE() << "no control " << control.name;
    return found;
}

// The cells of a list whose text does not fit in its column, as "row,column: text" (only the
// given columns, or all when none are given).
std::vector<std::string> CutCells(QTableView& table, const std::vector<int>& columns = {});

// Saves widget.grab() as <build>/screenshots/<name>.png and returns the path. A widget that
// gives no picture or a file that cannot be written fails the current test.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

// Records every message box and question in the order shown. Ask takes the next of answers
// (No once they are used up; Cancel for a Yes/No/Cancel box). Exec shows the dialog, runs onExec
// (when set) and returns the dialog's result; without onExec the dialog is rejected. A handler
// may set onExec for the dialogs it opens itself (it runs on a copy).
class FakePrompter : public Prompter {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        bool question = false;
        Buttons buttons = Buttons::YesNo;
    };

    void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    Answer Ask(QWidget* parent, Icon icon, const QString& title, const QString& text, Buttons buttons) override;
    int Exec(QDialog& dialog) override;

    std::vector<Shown> messages;
    std::deque<Answer> answers;
    std::function<void(QDialog&)> onExec;
    int execCount = 0;
};

// Hands out the prepared answers (empty: the user cancelled) and records each request.
class FakeFileChooser : public FileChooser {
public:
    struct Request {
        enum class Kind { OpenFile, OpenFiles, ChooseFolder } kind;
        Options options;
    };

    QString OpenFile(QWidget* parent, const Options& options) override;
    QStringList OpenFiles(QWidget* parent, const Options& options) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& directory) override;

    std::vector<Request> requests;
    QStringList files; // answer of OpenFile (the first) and OpenFiles
    QString folder;    // answer of ChooseFolder
};

// Records the paths; fails with error when it is not empty.
class FakeLauncher : public Launcher {
public:
    bool Open(const QString& path, QString& errorText) override;

    std::vector<QString> opened;
    QString error;
};

} // namespace TestSupport
