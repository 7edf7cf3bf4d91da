#pragma once
// The regular-expression tester without its widgets: the list of matches and the replaced text
// of an example input, worked out by the router's own matching code (Dicom::regexMatches and
// Dicom::regexReplace on UTF-8 text), and the question a caller asks before taking over what
// the user edited in the tester.

#include <string>
#include <vector>

namespace Telvane {

// The tester's input field takes at most this many characters: the library can need seconds
// for some expressions on much longer inputs.
inline constexpr int kRegexTestInputLimit = 32767;

struct RegexTestResult {
    // One line per match, "n: text", with " (Sub-matches: 1. g1 2. g2 … )" when the expression
    // has groups; "{no matches}" when there is none; or the single line "Regex error (<the
    // library's message>)" / "unknown error".
    std::vector<std::string> lines;
    // The input with every match replaced by the expansion of the format (empty after an
    // error).
    std::string replacement;
    bool failed = false;
};

// Runs the expression over the input (texts as UTF-8; the match texts may cut a multi-byte
// character, so show them with a tolerant decoder).
RegexTestResult RunRegexTest(const std::string& input, const std::string& expression, const std::string& format);

// The question a caller asks after the tester closed, or empty when nothing it passed changed.
// withFormat: the caller passed a format of its own (its format field is compared too).
std::string TesterApplyQuestion(bool withFormat, const std::string& passedExpression, const std::string& passedFormat,
                                const std::string& testedExpression, const std::string& testedFormat);

} // namespace Telvane
