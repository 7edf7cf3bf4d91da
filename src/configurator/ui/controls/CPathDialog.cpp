/*
 * A folder picker built from a tree of folders only and a path edit, kept in step one way.
 * Choosing a tree node writes its native path into the edit, and the edit's text, typed or set,
 * becomes path_ and enables OK when it is not empty. OK checks the folder or creates it through
 * EnsureFolderExists, which asks before creating and warns on failure, and the dialog accepts only
 * after that succeeds. DoModal reports Accepted only in that case and -1 for every other way of
 * closing.
 */
#include "configurator/ui/controls/CPathDialog.h"

#include <climits>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/controls/PathDialogLogic.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"

CPathDialog::CPathDialog(Prompter& prompter, const QString& caption, const QString& title, const QString& initialFolder,
                         QWidget* parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Browse for Folder") : caption);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    edit_ = new QLineEdit(this);
    SetControlName(*edit_, ControlNames::PathDialog::kPath);
    edit_->setMaxLength(PATH_MAX - 1);
    layout->addWidget(edit_);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    // Rooting the model at "/" lets it index any absolute folder that SelectFolder asks for.
    model_->setRootPath(QStringLiteral("/"));
    tree_ = new QTreeView(this);
    SetControlName(*tree_, ControlNames::PathDialog::kTree);
    tree_->setModel(model_);
    // Only the name column stays visible.
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->header()->hide();
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(tree_, 1);

    const OkCancelRow buttons = AddOkCancelRow(*layout, *this, QStringLiteral("&OK"), QStringLiteral("&Cancel"));
    ok_ = buttons.ok;
    // OK starts disabled; the initial selection below fills the edit and enables OK, which is why
    // the connections are made before SelectFolder runs.
    ok_->setEnabled(false);
    resize(420, 460);

    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            GuardedSlot("CPathDialog selection", [this](const QModelIndex& current) { OnSelectionChanged(current); }));
    connect(edit_, &QLineEdit::textChanged, this,
            GuardedSlot("CPathDialog path", [this](const QString& text) { OnChangeEditPath(text); }));
    connect(ok_, &QPushButton::clicked, this, GuardedSlot("CPathDialog OK", [this] { OnOK(); }));
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The tree fills in the background: bring the chosen folder into view again as the folders
    // above it are read.
    connect(model_, &QFileSystemModel::directoryLoaded, this,
            GuardedSlot("CPathDialog loaded", [this](const QString& folder) {
                // A prefix test: with a chosen folder of "/home/user/data", loading "/home"
                // scrolls the current node back into view.
                if (startFolder_.startsWith(folder) && tree_->currentIndex().isValid())
                    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
            }));
    // An empty initial folder, or one that is not a folder, falls back to the process's current
    // folder.
    const bool given = !initialFolder.isEmpty() && QFileInfo(initialFolder).isDir();
    SelectFolder(given ? initialFolder : QDir::currentPath());
}

int CPathDialog::DoModal()
{
    confirmed_ = false;
    prompter_.Exec(*this);
    // A closed or cancelled dialog gives -1, not QDialog::Rejected.
    return confirmed_ ? QDialog::Accepted : -1;
}

void CPathDialog::SelectFolder(const QString& folder)
{
    // A relative path is resolved against the current folder and cleaned, so "a/../b" becomes that
    // folder's "b".
    startFolder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QModelIndex index = model_->index(startFolder_);
    // A path the model cannot index leaves nothing selected, so the edit stays empty and OK stays
    // disabled.
    if (!index.isValid())
        return;
    tree_->setCurrentIndex(index);
    tree_->expand(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CPathDialog::OnSelectionChanged(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    edit_->setText(QDir::toNativeSeparators(model_->filePath(current)));
}

void CPathDialog::OnChangeEditPath(const QString& text)
{
    path_ = text;
    ok_->setEnabled(!text.isEmpty());
}

void CPathDialog::OnOK()
{
    path_ = edit_->text();
    // A declined creation or a failure keeps the dialog open with focus back on the path.
    if (EnsureFolderExists(prompter_, this, path_) != Telvane::kFolderReady) {
        edit_->setFocus();
        return;
    }
    confirmed_ = true;
    accept();
}

int CPathDialog::EnsureFolderExists(Prompter& prompter, QWidget* parent, const QString& path)
{
    const std::string utf8 = path.toStdString();
    // The first call with onlyCheck true only checks the path, and an existing folder returns
    // ready at once. The second call with false creates the folder. When the user declines,
    // kFolderDeclined comes back with no box shown.
    int code = Telvane::CheckFolderPath(utf8, true);
    if (code == Telvane::kFolderReady) {
        if (Telvane::FolderExists(utf8))
            return Telvane::kFolderReady;
        // Something other than a folder at the path is no folder to create: the creation
        // below reports it.
        if (!Telvane::PathExists(utf8) &&
            prompter.Ask(parent, Prompter::Icon::Question, kTelvane,
                         QString::fromStdString(Telvane::FolderCreateQuestion(utf8))) != Prompter::Answer::Yes)
            return Telvane::kFolderDeclined;
        code = Telvane::CheckFolderPath(utf8, false);
        if (code == Telvane::kFolderReady)
            return code;
    }
    // Reached when either the check or the creation failed; the warning text is built from that
    // code and the path.
    prompter.Message(parent, Prompter::Icon::Warning, kTelvane,
                     QString::fromStdString(Telvane::FolderFailureMessage(code, utf8)));
    return code;
}

int CPathDialog::CheckFolderPath(const QString& path, bool onlyCheck)
{
    // QString::toStdString gives UTF-8, the same form that EnsureFolderExists passes on.
    return Telvane::CheckFolderPath(path.toStdString(), onlyCheck);
}
