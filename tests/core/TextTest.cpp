// Tag-key text, UID dictionary, list membership, number text and UID generation.

#include "Dicom/core/DcmUtils.h"
#include "common/NumberText.h"
#include "common/UidGenerator.h"
#include "common/UidRoot.h"

#include <limits>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The cases pin down the lenient reader: eight hexadecimal digits in any of these spellings give
// the key, a wrong digit count gives 0xffff for both halves, and odd texts keep std::stoi's
// base-16 behaviour. In "-0010020", for example, the group text "-001" reads as -1, which lands in
// the Uint16 group as 0xffff, while "0020" still gives the element.
TEST(TagKeyText, FromString)
{
    // One row per text: the input and the group and element the key must come out with.
    struct {
        const char* text;
        Uint16 group, element;
    } const cases[] = {
        {"(0010,0020)", 0x0010, 0x0020},
        {"0010,0020", 0x0010, 0x0020},
        {"0010 0020", 0x0010, 0x0020},
        {"00100020", 0x0010, 0x0020},
        {" ( 7FE0 , 0010 ) ", 0x7fe0, 0x0010},
        {"0010,002", 0xffff, 0xffff},  // seven digits
        {"001000200", 0xffff, 0xffff}, // nine
        {"", 0xffff, 0xffff},
        {"0x100020", 0x0010, 0x0020}, // stoi's base-16 rules accept "0x"
        {"00g00020", 0x0000, 0x0020}, // reading stops at the first other character
        {"-0010020", 0xffff, 0x0020}, // "-001" is -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DcmTagKey key = Dicom::tagKeyFromString(c.text);
        EXPECT_EQ(key.getGroup(), c.group);
        EXPECT_EQ(key.getElement(), c.element);
    }
    // Unlike "00g00020", these halves start with no hexadecimal digit at all, so the reading
    // throws std::invalid_argument instead of stopping early, and the message text is checked as
    // well.
    for (const char* bad : {"zzzz0010", "0010zzzz", "(gggg,0010)"}) {
        SCOPED_TRACE(bad);
        try {
            Dicom::tagKeyFromString(bad);
            ADD_FAILURE() << bad << " did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
    }
}

// The strict form the forward conditions read: exactly eight hexadecimal digits once blanks,
// parentheses and commas are gone.
TEST(TagKeyText, ParseIsStrict)
{
    // Blanks, parentheses and commas are dropped before counting, so an unclosed parenthesis is
    // still accepted.
    for (const char* good : {"(0008,0060)", "00080060", "0008,0060", " ( 0008 , 0060 ) ", "(0008,0060"}) {
        SCOPED_TRACE(good);
        DcmTagKey key;
        EXPECT_TRUE(Dicom::parseTagKey(good, key));
        EXPECT_EQ(key, DcmTagKey(0x0008, 0x0060));
    }
    DcmTagKey upper;
    ASSERT_TRUE(Dicom::parseTagKey("7FE0,0010", upper));
    EXPECT_EQ(upper, DcmTagKey(0x7fe0, 0x0010));
    // Each of these is one that tagKeyFromString accepts or half-reads: seven or nine digits, a
    // "0x" prefix, a non-hexadecimal character, a sign, an empty text and punctuation alone.
    for (const char* bad : {"(0008,060)", "000800600", "Modality", "0x080060", "00g80060", "-0080060", "", "(,)"}) {
        DcmTagKey key(0x1234, 0x5678);
        EXPECT_FALSE(Dicom::parseTagKey(bad, key)) << bad;
    }
}

TEST(TagKeyText, ToStringAndLogText)
{
    EXPECT_EQ(Dicom::tagKeyToString(DcmTagKey(0x7fe0, 0x0010)), "7fe00010");
    EXPECT_EQ(Dicom::tagKeyToString(Dicom::kNoTagKey), "ffffffff");
    EXPECT_EQ(Dicom::tagKeyToString(Dicom::tagKeyFromString("(0010,0020)")), "00100020");
    EXPECT_EQ(Dicom::tagKeyLogText(DcmTagKey(0x0010, 0x0020)), "(0010,0020)");
    EXPECT_EQ(Dicom::tagKeyLogText(DcmTagKey(0x7fe0, 0x0010)), "(7fe0,0010)");
    EXPECT_EQ(Dicom::tagKeyLogText(Dicom::kNoTagKey), "(?\?\?\?,?\?\?\?)");
}

TEST(UidDictionary, KnownAndUnknown)
{
    // Only UIDs the toolkit's dictionary knows count as known, through either overload. Empty and
    // null texts count as unknown.
    EXPECT_FALSE(Dicom::isUnknownUID("1.2.840.10008.5.1.4.1.1.2")); // CT Image Storage
    EXPECT_FALSE(Dicom::isUnknownUID(std::string("1.2.840.10008.1.2.1")));
    EXPECT_TRUE(Dicom::isUnknownUID("1.2.3.4"));
    EXPECT_TRUE(Dicom::isUnknownUID(""));
    EXPECT_TRUE(Dicom::isUnknownUID(static_cast<const char*>(nullptr)));
}

TEST(Contains, ExactMembership)
{
    // Membership needs the whole string to match: a prefix, or the same UID with a trailing blank,
    // is not a member, and an empty container holds nothing.
    const std::vector<std::string> list{"1.2.840.10008.1.2", "1.2.840.10008.1.2.1"};
    EXPECT_TRUE(Dicom::contains(list, "1.2.840.10008.1.2"));
    EXPECT_FALSE(Dicom::contains(list, "1.2.840.10008.1"));
    EXPECT_FALSE(Dicom::contains(list, "1.2.840.10008.1.2 "));
    EXPECT_FALSE(Dicom::contains(std::list<std::string>{}, ""));
}

TEST(NumberText, ParseIntLikeStoi)
{
    // Like std::stoi, ParseInt skips leading blanks, ignores text after the number and, in base
    // 16, accepts a "0x" prefix.
    EXPECT_EQ(ParseInt("  42abc"), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("0x1F", 16), 31);
    EXPECT_EQ(ParseInt("7fe0", 16), 0x7fe0);
    // The failures must also carry stoi's own messages; 99999999999 is beyond the range of int.
    struct {
        const char* text;
        const char* what;
    } const bad[] = {{"", "invalid stoi argument"},
                     {"abc", "invalid stoi argument"},
                     {"  -", "invalid stoi argument"},
                     {"99999999999", "stoi argument out of range"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        try {
            ParseInt(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

TEST(NumberText, ParseUInt64LikeStoull)
{
    EXPECT_EQ(ParseUInt64("12abc"), 12u);
    EXPECT_EQ(ParseUInt64(" +3"), 3u);
    // Like std::stoull, a leading minus wraps round, so "-1" gives the largest value, while 2^64
    // is out of range.
    EXPECT_EQ(ParseUInt64("-1"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ParseUInt64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    struct {
        const char* text;
        const char* what;
    } const bad[] = {{"", "invalid stoull argument"},
                     {"abc", "invalid stoull argument"},
                     {"18446744073709551616", "stoull argument out of range"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        try {
            ParseUInt64(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

// Checks the UID form: 1 to 64 characters, digit components separated by single dots, and no
// leading zero in a component other than "0" itself. For example "1.0.3" passes, while "1.02" and
// "1..2" fail.
bool IsValidUid(const std::string& uid)
{
    if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.')
        return false;
    size_t start = 0;
    // After the last component start becomes size() + 1, which ends the loop. The checks on the
    // first and last character have already ruled out an empty component at either end.
    while (start <= uid.size()) {
        size_t end = uid.find('.', start);
        if (end == std::string::npos)
            end = uid.size();
        const std::string part = uid.substr(start, end - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
            (part.size() > 1 && part[0] == '0'))
            return false;
        start = end + 1;
    }
    return true;
}

TEST(UidGenerator, FullLengthValidAndUniqueAcrossThreads)
{
    // Four threads each make 5000 UIDs, and all 20000 must differ. The set and the failure reports
    // sit under one mutex because std::set cannot be written from several threads at once.
    const std::string prefix = QUENDRA_INSTANCE_UID_ROOT ".";
    std::set<std::string> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                const std::string uid = GenerateUid(QUENDRA_INSTANCE_UID_ROOT);
                const std::lock_guard<std::mutex> lock(mutex);
                seen.insert(uid);
                if (uid.size() != 64 || uid.rfind(prefix, 0) != 0 || !IsValidUid(uid))
                    ADD_FAILURE() << uid;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(seen.size(), 20000u);
    EXPECT_TRUE(IsValidUid(QUENDRA_UID_ROOT));
    EXPECT_EQ(GenerateUid(QUENDRA_STUDY_UID_ROOT).rfind(QUENDRA_STUDY_UID_ROOT ".", 0), 0u);
    // A 51-character root still gives 64 characters (51, the dot, then 12 more), while a
    // 52-character root throws, so the part after the dot must have room for 12 characters.
    EXPECT_THROW(GenerateUid(std::string(52, '1')), std::length_error);
    EXPECT_EQ(GenerateUid(std::string(51, '1')).size(), 64u);
}

} // namespace
