#pragma once
// How a dialog's OK check talks to the user while it runs its steps in order: an error message
// ends the check, a Yes/No question lets it go on when answered Yes. The widgets hand in an
// adapter over their Prompter (CheckPrompter); tests hand in a fake with prepared answers.

#include <string>

namespace Telvane {

class CheckPrompt {
public:
    virtual ~CheckPrompt() = default;
    // Shows an error message (the check then fails).
    virtual void Error(const std::string& text) = 0;
    // Asks a Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
};

} // namespace Telvane
