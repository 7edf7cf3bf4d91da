#pragma once
// The folder chooser: a folder tree and a field for the path above it. OK checks the path in
// the field, offers to create a missing folder and closes only on a usable folder.

#include <QDialog>
#include <QString>

class Prompter;
class QPushButton;
class QFileSystemModel;
class QLineEdit;
class QModelIndex;
class QTreeView;

class CPathDialog : public QDialog {
    Q_OBJECT
public:
    // caption: the window title (empty: "Browse for Folder"); title: the text above the tree;
    // initialFolder: selected at the start (empty or missing: the current folder).
    CPathDialog(Prompter& prompter, const QString& caption, const QString& title, const QString& initialFolder,
                QWidget* parent = nullptr);

    // Runs the dialog through the prompter; QDialog::Accepted (1) when the user confirmed a
    // folder, -1 otherwise.
    int DoModal();
    QString GetPathName() const { return path_; }

    // Checks the path and creates it when the user agrees: Telvane::kFolderReady (it exists
    // or was created), kFolderDeclined, kFolderInvalid or kFolderNotCreated. Shows the question
    // and the failure messages through prompter, owned by parent.
    static int EnsureFolderExists(Prompter& prompter, QWidget* parent, const QString& path);
    // Telvane::CheckFolderPath on the UTF-8 form of path, without messages.
    static int CheckFolderPath(const QString& path, bool onlyCheck);

private:
    void OnSelectionChanged(const QModelIndex& current);
    void OnChangeEditPath(const QString& text);
    void OnOK();
    void SelectFolder(const QString& folder);

    Prompter& prompter_;
    QFileSystemModel* model_;
    QTreeView* tree_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QString path_;
    QString startFolder_;
    bool confirmed_ = false;
};
