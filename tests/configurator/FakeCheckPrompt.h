#pragma once
// A CheckPrompt for the OK checks of the dialogs' logic: records what the check showed
// ("error: ..." / "question: ...") in order; questions take the next answer (No once the answers
// are used up).

#include <deque>
#include <string>
#include <vector>

#include "configurator/core/controls/CheckPrompt.h"

namespace TestSupport {

struct FakeCheckPrompt : Telvane::CheckPrompt {
    void Error(const std::string& text) override { shown.push_back("error: " + text); }
    bool Confirm(const std::string& question) override
    {
        shown.push_back("question: " + question);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    std::vector<std::string> shown;
    std::deque<bool> answers;
};

} // namespace TestSupport
