/*
 * Implements the widget test helpers. EnsureGuiApplication creates a one-time offscreen
 * QApplication with private configuration and runtime folders. SaveScreenshot captures a widget to
 * a file, and CutCells checks for table cells whose text does not fit their column. Fakes of the
 * prompter, file chooser and launcher record each call in public fields and answer from fields the
 * test sets beforehand. They keep no state beyond those fields.
 */
#include "support/GuiTestSupport.h"

#include <algorithm>

#include <cstdlib>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QWidget>

#include "support/TestSupport.h"

namespace TestSupport {

void Click(QWidget& parent, ControlName control)
{
    Control<QAbstractButton>(parent, control).click();
}

std::filesystem::path GuiConfigHome()
{
    return TestProgramData() / "config";
}

void EnsureGuiApplication()
{
    if (QApplication::instance() != nullptr)
        return;
    // An overwrite flag of 0 keeps a platform already set in the environment, while
    // XDG_CONFIG_HOME below is always replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::filesystem::create_directories(GuiConfigHome());
    setenv("XDG_CONFIG_HOME", GuiConfigHome().c_str(), 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const std::filesystem::path runtime = TestProgramData() / "runtime";
        std::filesystem::create_directories(runtime);
        // Qt expects the runtime folder to be private, so its permissions are replaced by the
        // owner's read, write and execute only.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // These are static because QApplication keeps references to argc and argv, which must outlive
    // it.
    static int argc = 1;
    static char name[] = "quendra-gui-test";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends.
    new QApplication(argc, argv);
    // Keeps the application running when a test closes its last window.
    QApplication::setQuitOnLastWindowClosed(false);
}

std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(QUENDRA_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");
    // A picture that could not be taken or written fails the test: a stale file from an
    // earlier run must not pass for this one.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const QPixmap picture = widget.grab();
    if (picture.isNull())
        ADD_FAILURE() << "screenshot " << name << ": the widget gave no picture";
    else if (!picture.save(QString::fromStdString(file.string()), "PNG"))
        ADD_FAILURE() << "screenshot " << name << ": " << file << " could not be written";
    // The path is returned even when the screenshot failed.
    return file;
}

void FakePrompter::Message(QWidget*, Icon icon, const QString& title, const QString& text)
{
    messages.push_back({icon, title, text});
}

Prompter::Answer FakePrompter::Ask(QWidget*, Icon icon, const QString& title, const QString& text, Buttons buttons)
{
    messages.push_back({icon, title, text, true, buttons});
    // With no prepared answer left: Cancel for a Yes/No/Cancel question, No for any other.
    if (answers.empty())
        return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

int FakePrompter::Exec(QDialog& dialog)
{
    ++execCount;
    // Presetting Rejected means a handler that neither accepts nor rejects the dialog yields
    // Rejected.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (onExec) {
        const auto handler = onExec; // a handler may set onExec for the dialogs it opens
        handler(dialog);
    } else
        dialog.reject();
    dialog.hide();
    return dialog.result();
}

QString FakeFileChooser::OpenFile(QWidget*, const Options& options)
{
    requests.push_back({Request::Kind::OpenFile, options});
    // Only the first of files answers OpenFile; an empty list gives an empty path, as from a
    // cancelled dialog.
    return files.isEmpty() ? QString() : files.front();
}

QStringList FakeFileChooser::OpenFiles(QWidget*, const Options& options)
{
    requests.push_back({Request::Kind::OpenFiles, options});
    return files;
}

QString FakeFileChooser::ChooseFolder(QWidget*, const QString& caption, const QString& directory)
{
    // ChooseFolder has no Options parameter, so its caption and directory are recorded in an
    // Options of their own, with the other fields at their defaults.
    Options options;
    options.caption = caption;
    options.directory = directory;
    requests.push_back({Request::Kind::ChooseFolder, options});
    return folder;
}

std::vector<std::string> CutCells(QTableView& table, const std::vector<int>& columns)
{
    std::vector<std::string> cut;
    const QAbstractItemModel* model = table.model();
    // Columns are the outer loop and rows the inner one, so results are listed column by column;
    // an empty columns list checks every column.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!columns.empty() && std::find(columns.begin(), columns.end(), c) == columns.end())
            continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            // Example: a size hint 80 pixels wide with the grid shown needs 81, so it counts as
            // cut in a column 80 wide.
            const QModelIndex index = model->index(r, c);
            // The grid line takes a pixel of the column.
            if (table.sizeHintForIndex(index).width() + (table.showGrid() ? 1 : 0) > table.columnWidth(c))
                cut.push_back(std::to_string(r) + "," + std::to_string(c) + ": " +
                              index.data().toString().toStdString());
        }
    }
    return cut;
}

bool FakeLauncher::Open(const QString& path, QString& errorText)
{
    opened.push_back(path);
    // errorText is set on every call, to an empty text when the open succeeds.
    errorText = error;
    return error.isEmpty();
}

} // namespace TestSupport
