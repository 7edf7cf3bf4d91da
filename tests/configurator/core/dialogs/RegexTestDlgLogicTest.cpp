// The regular-expression tester's results, worked out by the router's own matching code, and
// the question its callers ask before taking over an edited text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configurator/core/dialogs/RegexTestDlgLogic.h"

using namespace Telvane;

namespace {

// Each case runs the tester once. Lines number the matches from 1, and sub-matches are added only
// when the expression has groups. The replacement is the input with every match replaced by the
// expanded format.
TEST(RegexTestTest, MatchesAndReplacement)
{
    struct Case {
        std::string name;
        std::string input;
        std::string expression;
        std::string format;
        std::vector<std::string> lines;
        std::string replacement;
    };
    // Worked format case: in "a1" the match is "1". So $& gives "1", $$ gives a dollar, $' gives
    // the empty suffix and $` gives the prefix "a", while backslash-t stays two literal
    // characters. With the kept prefix that is "a\t1$a". A group that did not match is an empty
    // sub-match and expands to nothing, so "1" becomes "<1>".
    const Case cases[] = {
        {"digit runs", "12 ab 345", "\\d+", "#", {"1: 12", "2: 345"}, "# ab #"},
        {"a group that took no part",
         "1 23",
         "(\\d)(\\d)?",
         "<$2$1>",
         {"1: 1 (Sub-matches: 1. 1 2.  )", "2: 23 (Sub-matches: 1. 2 2. 3 )"},
         "<1> <32>"},
        {"no match: the input unchanged", "abc", "\\d", "#", {"{no matches}"}, "abc"},
        {"empty matches, one per position", "abc", "x*", "-", {"1: ", "2: ", "3: ", "4: "}, "-a-b-c-"},
        {"ECMAScript format, not Perl's", "a1", "(\\d)", "\\t$&$$$'$`", {"1: 1 (Sub-matches: 1. 1 )"}, "a\\t1$a"},
        {"'.' takes one byte of a two-byte character", "\xC3\xA9", ".", "[$&]", {"1: \xC3", "2: \xA9"}, "[\xC3][\xA9]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegexTestResult result = RunRegexTest(c.input, c.expression, c.format);
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.replacement, c.replacement);
    }
}

// Any error replaces all results with a single line "Regex error (...)" around the library's
// message, and leaves the replacement empty.
TEST(RegexTestTest, ErrorsGiveOneLineAndNoReplacement)
{
    const RegexTestResult unbalanced = RunRegexTest("abc", "(a", "x");
    EXPECT_TRUE(unbalanced.failed);
    ASSERT_EQ(unbalanced.lines.size(), 1u);
    EXPECT_EQ(unbalanced.lines[0].rfind("Regex error (", 0), 0u) << unbalanced.lines[0];
    EXPECT_NE(unbalanced.lines[0].find("parenthesis"), std::string::npos) << "the library's message";
    EXPECT_EQ(unbalanced.lines[0].back(), ')');
    EXPECT_EQ(unbalanced.replacement, "");

    // A runaway match over a long value ends with the library's error, not with the process.
    const RegexTestResult runaway = RunRegexTest(std::string(100000, 'a'), "(a|b)*c", "");
    // The input has no 'c', so each attempt fails only after backtracking through the whole run of
    // 'a'.
    EXPECT_TRUE(runaway.failed);
    ASSERT_EQ(runaway.lines.size(), 1u);
    EXPECT_EQ(runaway.lines[0].rfind("Regex error (", 0), 0u) << runaway.lines[0];
    EXPECT_EQ(runaway.replacement, "");
}

// The flag decides whether the format counts. When it is true, a change to either text asks the
// combined question. When it is false, only the expression is compared.
TEST(RegexTestTest, ApplyQuestionOnlyWhenATextChanged)
{
    const std::string both = "The regular expression or replacement string changed. Do you want to apply the changes?";
    const std::string one = "The regular expression changed. Do you want to apply it?";
    EXPECT_EQ(TesterApplyQuestion(true, "a", "f", "a", "f"), "");
    EXPECT_EQ(TesterApplyQuestion(true, "a", "f", "b", "f"), both);
    EXPECT_EQ(TesterApplyQuestion(true, "a", "f", "a", "g"), both);
    EXPECT_EQ(TesterApplyQuestion(false, "a", "", "a", "typed in the tester"), "") << "no format field to apply to";
    EXPECT_EQ(TesterApplyQuestion(false, "a", "", "b", ""), one);
}

} // namespace
