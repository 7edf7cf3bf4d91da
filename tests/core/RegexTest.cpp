// Regular-expression replacement with ECMAScript's replacement patterns (Dicom::regexReplace).

#include "Dicom/core/DcmRegex.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ReplaceCase {
    const char* input;
    const char* pattern;
    const char* format;
    const char* expected;
};

TEST(RegexReplace, Table)
{
    const ReplaceCase cases[] = {
        {"DOE^JOHN", "\\^.*", "", "DOE"},
        {"AB12CD345", "(\\d+)", "ID-$1", "ABID-12CDID-345"},
        {"12345", "^(\\d{3})", "X$1", "X12345"},
        {"abc", "b", "[$&]", "a[b]c"},
        {"abc", "b", "[$`]", "a[a]c"},
        {"abc", "b", "[$']", "a[c]c"},
        {"abc", "b", "$$", "a$c"},
        {"abc", "b", "$", "a$c"},           // a lone dollar at the end
        {"abc", "b", "$x", "a$xc"},         // a dollar that starts nothing
        {"abc", "(b)", "$0", "a$0c"},       // $0 is not a group
        {"abc", "(b)", "$2", "a$2c"},       // no such group: literal
        {"abc", "(b)", "$10", "ab0c"},      // one group: $1 then a literal 0
        {"abc", "(b)|(x)", "[$2]", "a[]c"}, // a group that did not take part: empty
        {"abcdefghijkl", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$10$1", "kjal"},
        {"abc", "x*", "-", "-a-b-c-"},      // empty matches between every character
        {"abc", "z", "-", "abc"},           // no match: unchanged
        {"a.b", "\\.", "x\\ty", "ax\\tyb"}, // backslashes in the format are literal
        {"ab", "(a)", "${1}\\U$1", "${1}\\Uab"},
        {"aXbXc", "X", "$`", "aabaXbc"}, // "$`" is the text before the match in the whole input
        {"", "^.*$", "E", "E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dicom::regexReplace(c.input, c.pattern, c.format), c.expected)
            << "input '" << c.input << "' pattern '" << c.pattern << "' format '" << c.format << "'";
}

TEST(RegexReplace, ErrorsThrowTheLibraryMessage)
{
    EXPECT_THROW(Dicom::regexReplace("abc", "([", "x"), std::runtime_error);
    EXPECT_THROW(Dicom::regexReplace(std::string(100000, 'a'), "(a|b)*c", "x"), std::runtime_error);
    EXPECT_THROW(Dicom::regexSearch("abc", "a**"), std::runtime_error);
}

} // namespace
