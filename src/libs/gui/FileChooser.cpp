/*
 * Each request builds its own QFileDialog, sets it up through Configure, shows it with the
 * prompter's Exec and reads the chosen paths. A rejected dialog, or an empty selection for the
 * single-path forms, gives an empty result.
 */
#include "gui/FileChooser.h"

#include <QFileDialog>

#include "gui/Prompter.h"

namespace {

// An empty caption, filter or directory leaves the dialog's own default. The suffix is set even
// when empty, which means none is added.
void Configure(QFileDialog& dialog, const FileChooser::Options& options, QFileDialog::FileMode mode)
{
    // All three requests use the open mode, including the folder chooser.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    if (!options.caption.isEmpty())
        dialog.setWindowTitle(options.caption);
    if (!options.filter.isEmpty())
        dialog.setNameFilter(options.filter);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.directory.isEmpty())
        dialog.setDirectory(options.directory);
}

} // namespace

QString QtFileChooser::OpenFile(QWidget* parent, const Options& options)
{
    QFileDialog dialog(parent);
    // With mustExist false, AnyFile lets the user type a name that does not exist.
    Configure(dialog, options, options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // An accepted dialog can still return no selection, so the list is checked before front().
    if (prompter_.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QStringList QtFileChooser::OpenFiles(QWidget* parent, const Options& options)
{
    QFileDialog dialog(parent);
    Configure(dialog, options, QFileDialog::ExistingFiles);
    if (prompter_.Exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtFileChooser::ChooseFolder(QWidget* parent, const QString& caption, const QString& directory)
{
    QFileDialog dialog(parent);
    // The options are filled in order: caption, no filter, no suffix, the start folder and
    // mustExist true.
    Configure(dialog, {caption, {}, {}, directory, true}, QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (prompter_.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}
