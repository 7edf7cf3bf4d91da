#pragma once
// Regular expressions of the attribute rules, the forward conditions and the configuration
// program's tester: ECMAScript grammar, case-sensitive, no flags, compiled at every call.
// Built on Boost.Regex, which gives up on runaway matches by throwing instead of exhausting the
// stack, so a hostile value or pattern costs an exception, never the process.

#include <string>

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
std::string regexReplace(const std::string& input, const std::string& pattern,
                         const std::string& format);

} // namespace Dicom
