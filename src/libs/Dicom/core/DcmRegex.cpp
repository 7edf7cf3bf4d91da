/*
 * Regular-expression helpers that compile the pattern on every call with the ECMAScript grammar
 * and the same match flags. They answer whether a pattern occurs, replace every match using
 * ECMAScript-style "$" substitutions, and list each match with its capture groups.
 */
#include "Dicom/core/DcmRegex.h"

#include <boost/regex.hpp>

namespace Dicom {

namespace {

// ECMAScript grammar without multi-line anchors (Perl's default in Boost); with
// kMatchFlags "." does not match line breaks, as in ECMAScript.
boost::regex Compile(const std::string& pattern)
{
    return boost::regex(pattern, boost::regex::ECMAScript | boost::regex::no_mod_m);
}

const boost::match_flag_type kMatchFlags = boost::match_default | boost::match_not_dot_newline;

using Match = boost::match_results<std::string::const_iterator>;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Appends the expansion of format for one match (ECMAScript GetSubstitution).
void AppendExpansion(std::string& out, const Match& match, const std::string& input, const std::string& format)
{
    // Index 0 is the whole match, so this counts only capture groups.
    const size_t groups = match.size() - 1;
    const size_t n = format.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = format[i];
        // A trailing lone "$" is copied as it is.
        if (c != '$' || i + 1 >= n) {
            out.push_back(c);
            continue;
        }
        const char next = format[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next == '&') {
            out.append(match[0].first, match[0].second);
            ++i;
        } else if (next == '`') {
            out.append(input.cbegin(), match[0].first);
            ++i;
        } else if (next == '\'') {
            out.append(match[0].second, input.cend());
            ++i;
        } else if (IsDigit(next)) {
            const size_t one = static_cast<size_t>(next - '0');
            // Two digits win when they name an existing group: with 12 groups "$12" gives group
            // 12; with 3 groups it falls back to group 1 followed by a literal "2".
            if (i + 2 < n && IsDigit(format[i + 2])) {
                const size_t two = one * 10 + static_cast<size_t>(format[i + 2] - '0');
                if (two >= 1 && two <= groups) {
                    // A group that took no part in the match adds nothing.
                    if (match[two].matched)
                        out.append(match[two].first, match[two].second);
                    i += 2;
                    continue;
                }
            }
            if (one >= 1 && one <= groups) {
                if (match[one].matched)
                    out.append(match[one].first, match[one].second);
                ++i;
            } else {
                // "$0" or an out-of-range number stays literal: the "$" is kept here and the digit
                // is copied on the next pass.
                out.push_back('$');
            }
        } else {
            out.push_back('$');
        }
    }
}

} // namespace

bool regexSearch(const std::string& text, const std::string& pattern)
{
    const boost::regex expression = Compile(pattern);
    return boost::regex_search(text, expression, kMatchFlags);
}

std::string regexReplace(const std::string& input, const std::string& pattern, const std::string& format)
{
    const boost::regex expression = Compile(pattern);
    std::string out;
    auto last = input.cbegin();
    boost::sregex_iterator it(input.cbegin(), input.cend(), expression, kMatchFlags);
    for (const boost::sregex_iterator end; it != end; ++it) {
        const Match& match = *it;
        // Copies the unmatched text between the previous match and this one.
        out.append(last, match[0].first);
        AppendExpansion(out, match, input, format);
        last = match[0].second;
    }
    // Appends the tail after the last match; with no match the input comes back unchanged.
    out.append(last, input.cend());
    return out;
}

std::vector<RegexMatch> regexMatches(const std::string& text, const std::string& pattern)
{
    const boost::regex expression = Compile(pattern);
    std::vector<RegexMatch> matches;
    boost::sregex_iterator it(text.cbegin(), text.cend(), expression, kMatchFlags);
    for (const boost::sregex_iterator end; it != end; ++it) {
        const Match& match = *it;
        RegexMatch& found = matches.emplace_back();
        found.text = match.str(0);
        for (size_t group = 1; group < match.size(); ++group)
            found.groups.push_back(match.str(group));
    }
    return matches;
}

} // namespace Dicom
