#pragma once
// The CheckPrompt of a dialog's OK check over its Prompter: errors as error boxes, questions as
// Yes/No questions, both owned by the dialog and titled "Telvane".

#include "configurator/core/controls/CheckPrompt.h"

class Prompter;
class QWidget;

class CheckPrompter : public Telvane::CheckPrompt {
public:
    CheckPrompter(Prompter& prompter, QWidget* parent) : prompter_(prompter), parent_(parent) {}

    void Error(const std::string& text) override;
    bool Confirm(const std::string& question) override;

private:
    Prompter& prompter_;
    QWidget* parent_;
};
