// Wildcard and regular-expression matching of values (Dicom::compare, Dicom::wildcardMatch).

#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

struct WildcardCase {
    const char* value;
    const char* pattern;
    bool expected;
};

TEST(WildcardMatch, Table)
{
    const WildcardCase cases[] = {
        {"CT1", "CT*", true},
        {"CT", "CT*", true},
        {"T", "?T", false},
        {"AT", "?T", true},
        {"ABC   ", "ABC", true}, // trailing blanks of the value are cut
        {"ABC", "ABC \t", true}, // ... and of the pattern
        {" ABC", "ABC", false},  // leading blanks are not
        {"", "*", true},
        {"", "?", false},
        {"", "", true},
        {"   ", "", true}, // all-blank value against an empty pattern
        {"A", "", false},
        {"ABC", "A*C*", true},
        {"abc", "ABC", false}, // case-sensitive
        {"AxyzBC", "A*B?", true},
        {"AB", "A*B?", false},
        {"ABBBC", "A**B*C", true},  // a run of stars acts as one
        {"a*b", "a*b", true},       // no escape: the star in the value is just a byte
        {"AXBXBXC", "A*B*C", true}, // backtracking over several candidates
        {"AXBXBX", "A*B*C", false},
        {"MODALITY1", "MOD*", true},
        {"\xC3\xA9t\xC3\xA9", "?t*", false}, // "?" is one byte, not one character
        {"\xC3\xA9t\xC3\xA9", "??t*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dicom::wildcardMatch(c.value, c.pattern), c.expected)
            << "value '" << c.value << "' pattern '" << c.pattern << "'";
    EXPECT_FALSE(Dicom::wildcardMatch(nullptr, "*"));
    EXPECT_FALSE(Dicom::wildcardMatch("A", nullptr));
}

TEST(WildcardMatch, LongHostileValueStaysQuick)
{
    // A recursive matcher needs exponential time here; the iterative one is done at once.
    const std::string value(100000, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Dicom::wildcardMatch(value, pattern));
    EXPECT_TRUE(Dicom::wildcardMatch(value + "b", pattern));
    // Generous bound; only catches the exponential case.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

struct CompareCase {
    const char* value;
    const char* pattern;
    bool regex;
    bool expected;
};

TEST(Compare, Table)
{
    const CompareCase cases[] = {
        {"CTA", "^CT", true, true},    {"ACT", "^CT", true, false},
        {"SECT", "CT", true, true},                                  // a search, not a whole match
        {"SECT", "^CT$", true, false}, {"anything", "", true, true}, // an empty expression matches every text
        {"a\nb", "^b", true, false},                                 // "^" anchors at the start of the text only
        {"a\nb", "a.b", true, false},                                // "." does not match a line break
        {"a\n", "a$", true, false},    {"AB12", "\\d+", true, true},
        {"CT  ", "CT", false, true}, // without the flag: wildcard
        {"ct", "CT", false, false},    {"ORIGINAL\\PRIMARY\\AXIAL", "ORIGINAL*", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dicom::compare(c.value, c.pattern, c.regex), c.expected)
            << "value '" << c.value << "' pattern '" << c.pattern << "' regex " << c.regex;
    EXPECT_FALSE(Dicom::compare(nullptr, "", true));
    EXPECT_FALSE(Dicom::compare("", nullptr, false));
}

TEST(Compare, RegexErrorsWarnAndGiveFalse)
{
    const std::string longValue(100000, 'a');
    struct {
        std::string value;
        std::string pattern;
    } const cases[] = {
        {"abc", "["}, // does not compile
        {"abc", "(["},
        {"abc", "a**"},
        {longValue, ".*b"}, // the library gives up instead of overflowing the stack
        {longValue, "(a|b)*c"},
        {std::string(100000, 'x'), "(x+x+)+y"},
        {std::string(65536, '1') + "x", "^(\\d+)+$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        LogCapture capture;
        EXPECT_FALSE(Dicom::compare(c.value, c.pattern, true));
        const auto records = capture.Records();
        EXPECT_EQ(records.size(), 1u) << capture.Dump();
        if (records.empty())
            continue;
        EXPECT_EQ(records[0].level, kWarn);
        EXPECT_EQ(records[0].message.rfind("Regular expression error (", 0), 0u) << records[0].message;
        EXPECT_EQ(records[0].message.back(), ')');
    }
}

TEST(Compare, LongValueWithHarmlessPatternStillMatches)
{
    const std::string value = std::string(100000, 'a') + "b";
    EXPECT_TRUE(Dicom::compare(value, "ab$", true));
    EXPECT_TRUE(Dicom::compare(std::string(65536, '1'), "\\d+", true));
}

} // namespace
