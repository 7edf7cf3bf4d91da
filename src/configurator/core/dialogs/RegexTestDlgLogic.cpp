/*
 * Lists the matches and the replaced text of one test run, and words the question asked before the
 * tester's edits are taken over. The two functions share no state.
 */
#include "configurator/core/dialogs/RegexTestDlgLogic.h"

#include <exception>
#include <stdexcept>

#include "Dicom/core/DcmRegex.h"

namespace Telvane {

RegexTestResult RunRegexTest(const std::string& input, const std::string& expression, const std::string& format)
{
    RegexTestResult result;
    try {
        const std::vector<Dicom::RegexMatch> matches = Dicom::regexMatches(input, expression);
        size_t number = 0;
        for (const auto& match : matches) {
            std::string line = std::to_string(++number) + ": " + match.text;
            if (!match.groups.empty()) {
                line += " (Sub-matches:";
                // Groups are numbered from 1 in the line. A match "ab" with groups "a" and "b"
                // reads "1: ab (Sub-matches: 1. a 2. b )".
                for (size_t group = 0; group < match.groups.size(); ++group)
                    line += " " + std::to_string(group + 1) + ". " + match.groups[group];
                line += " )";
            }
            result.lines.push_back(std::move(line));
        }
        if (matches.empty())
            result.lines.push_back("{no matches}");
        // The replacement is a second pass over the input. If it throws, the catch overwrites the
        // whole result, so the match lines built before it are lost too.
        result.replacement = Dicom::regexReplace(input, expression, format);
    } catch (const std::runtime_error& e) {
        // A runtime_error from either call gives one error line, failed set and an empty
        // replacement.
        result = {{std::string("Regex error (") + e.what() + ")"}, {}, true};
    } catch (...) {
        result = {{"unknown error"}, {}, true};
    }
    return result;
}

// Without withFormat only the expression is compared, so a changed format alone gives an empty
// string.
std::string TesterApplyQuestion(bool withFormat, const std::string& passedExpression, const std::string& passedFormat,
                                const std::string& testedExpression, const std::string& testedFormat)
{
    if (withFormat) {
        if (testedExpression == passedExpression && testedFormat == passedFormat)
            return {};
        return "The regular expression or replacement string changed. Do you want to apply the changes?";
    }
    if (testedExpression == passedExpression)
        return {};
    return "The regular expression changed. Do you want to apply it?";
}

} // namespace Telvane
