#pragma once
// Everything a window shows modally goes through a Prompter: message boxes and modal dialogs.
// The program uses QtPrompter; widget tests give a fake that records messages and drives
// dialogs without blocking.

#include <QString>

class QDialog;
class QWidget;

class Prompter {
public:
    enum class Icon { Information, Warning, Critical };

    virtual ~Prompter() = default;
    // A message box with an OK button, owned by parent (may be null).
    virtual void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) = 0;
    // Shows the dialog modally; returns its result (QDialog::Accepted or QDialog::Rejected).
    virtual int Exec(QDialog& dialog) = 0;
};

// The real one: QMessageBox and QDialog::exec.
class QtPrompter : public Prompter {
public:
    void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    int Exec(QDialog& dialog) override;
};
