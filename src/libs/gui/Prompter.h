#pragma once
// Everything a window shows modally goes through a Prompter: message boxes, questions and modal
// dialogs. The programs use QtPrompter; widget tests give a fake that records what was shown,
// answers questions and drives dialogs without blocking.

#include <QString>

class QDialog;
class QWidget;

class Prompter {
public:
    enum class Icon { Information, Warning, Critical, Question };
    enum class Buttons { YesNo, YesNoCancel };
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;
    // A message box with an OK button, owned by parent (may be null).
    virtual void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) = 0;
    // A question with Yes and No (and Cancel) buttons, Yes the default. Closing a Yes/No box
    // without a button answers No; a Yes/No/Cancel box answers Cancel.
    virtual Answer Ask(QWidget* parent, Icon icon, const QString& title, const QString& text,
                       Buttons buttons = Buttons::YesNo) = 0;
    // Shows the dialog modally; returns its result (QDialog::Accepted or QDialog::Rejected).
    virtual int Exec(QDialog& dialog) = 0;
};

// The real one: QMessageBox and QDialog::exec.
class QtPrompter : public Prompter {
public:
    void Message(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    Answer Ask(QWidget* parent, Icon icon, const QString& title, const QString& text,
               Buttons buttons = Buttons::YesNo) override;
    int Exec(QDialog& dialog) override;
};
