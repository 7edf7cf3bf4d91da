#pragma once
// Choosing files and folders goes through a FileChooser. The programs use QtFileChooser; widget
// tests give a fake that hands out prepared answers and records what was asked.

#include <QString>
#include <QStringList>

class Prompter;
class QWidget;

class FileChooser {
public:
    struct Options {
        QString caption;       // window title; empty: the toolkit's own
        QString filter;        // Qt name filters, ";;" between them ("Certificate files (*.pem)"); empty: all files
        QString defaultSuffix; // added to a typed name without one ("pem"); empty: none
        QString directory;     // start folder; empty: the current one
        bool mustExist = true; // false: a name that does not exist may be typed (one file only)
    };

    virtual ~FileChooser() = default;
    // One file to open; empty when the user cancelled.
    virtual QString OpenFile(QWidget* parent, const Options& options) = 0;
    // One or several existing files; empty when the user cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const Options& options) = 0;
    // An existing folder; empty when the user cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& directory) = 0;
};

// The real one: a QFileDialog, shown through the prompter (which owns modality, so tests can
// drive the real dialog).
class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(Prompter& prompter) : prompter_(prompter) {}
    QString OpenFile(QWidget* parent, const Options& options) override;
    QStringList OpenFiles(QWidget* parent, const Options& options) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& directory) override;

private:
    Prompter& prompter_;
};
