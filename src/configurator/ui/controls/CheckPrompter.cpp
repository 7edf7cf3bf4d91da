/*
 * Turns an OK check's errors and questions into Prompter boxes over the dialog, converting the
 * std::string text to QString; Confirm is true only for Yes.
 */
#include "configurator/ui/controls/CheckPrompter.h"

#include <QString>

#include "configurator/ui/controls/DialogParts.h"
#include "gui/Prompter.h"

void CheckPrompter::Error(const std::string& text)
{
    prompter_.Message(parent_, Prompter::Icon::Critical, kTelvane, QString::fromStdString(text));
}

bool CheckPrompter::Confirm(const std::string& question)
{
    return prompter_.Ask(parent_, Prompter::Icon::Question, kTelvane, QString::fromStdString(question)) ==
           Prompter::Answer::Yes;
}
