#pragma once
// Regular expressions of the attribute rules, the forward conditions and the configuration
// program's tester: ECMAScript grammar, case-sensitive, no flags, compiled at every call.
// Built on Boost.Regex, which gives up on runaway matches by throwing instead of exhausting the
// stack, so a hostile value or pattern costs an exception, never the process.

#include <string>
#include <vector>

namespace Dicom {

// True when pattern matches anywhere in text ("^" and "$" anchor at the ends of the whole text,
// "." does not match line breaks). Throws std::runtime_error (what(): the library's message)
// when the pattern does not compile or the library aborts the search.
bool regexSearch(const std::string& text, const std::string& pattern);

// Replaces every non-overlapping match of pattern in input by the expansion of format and
// copies the text between matches unchanged. The format follows ECMAScript's replacement
// patterns: "$&" the match, "$`" the text before it, "$'" the text after it, "$$" one dollar
// sign, "$n"/"$nn" capture group n (1..99; empty when the group did not take part); a "$" that
// starts none of these stays literal. Everything else, backslashes included, is literal.
// Throws like regexSearch.
std::string regexReplace(const std::string& input, const std::string& pattern, const std::string& format);

// One match of regexMatches: the whole match and the text of each capture group (1..n; empty
// when the group did not take part).
struct RegexMatch {
    std::string text;
    std::vector<std::string> groups;
};

// Every match of pattern in text, in the order regexReplace replaces them (after an empty match
// the next search first tries a non-empty match at the same position, then moves on by one
// character; so "x*" on "abc" gives four empty matches). Throws like regexSearch.
std::vector<RegexMatch> regexMatches(const std::string& text, const std::string& pattern);

} // namespace Dicom
