// The forward condition dialog's logic: condition texts, tag texts, hour fields, the checks of
// OK in their order, and the values written into conditions.

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "configurator/core/dialogs/ForwardConditionDlgLogic.h"
#include "Dicom/config/DcmForwardRule.h"

using namespace Telvane;
using TestSupport::FakeCheckPrompt;

namespace {

// Every field is set, so each type finds a value of its own: AE "CT*", hours 22 to 6 across
// midnight, days 5 to 1, and tag (0010,0020) compared with "*".
Dicom::Condition MakeCondition(int type, bool isTrue)
{
    Dicom::Condition condition;
    condition.type = type;
    condition.istrue = isTrue;
    condition.aetitle = "CT*";
    condition.timestart = 22;
    condition.timeend = 6;
    condition.daystart = 5;
    condition.dayend = 1;
    condition.tagkey = DcmTagKey(0x0010, 0x0020);
    condition.tagcomparevalue = "*";
    return condition;
}

// What CheckConditionValues showed ("" when it passed).
std::string ConditionCheck(ForwardConditionValues values)
{
    // Returns the first message shown. The EXPECT inside requires a pass to show nothing and a
    // failure to show something, so a silent failure is caught.
    FakeCheckPrompt prompt;
    const bool passed = CheckConditionValues(values, prompt);
    EXPECT_EQ(passed, prompt.shown.empty());
    return prompt.shown.empty() ? "" : prompt.shown.front();
}

// Sets only the type and the two text fields. Every other field keeps the default of
// ForwardConditionValues.
ForwardConditionValues Typed(int type, const std::string& first, const std::string& second = "")
{
    ForwardConditionValues values;
    values.type = type;
    values.first = first;
    values.second = second;
    return values;
}

} // namespace

TEST(ForwardConditionDlgLogic, ConditionTexts)
{
    struct Case {
        int type;
        bool isTrue;
        const char* text;
    };
    // Types 0 and 1 name the source and destination AE, 2 an hour range, 3 a weekday range, 4 a
    // tag, and 5 a tag compared with a value. The end hour shows as h:59:59, so the last hour
    // counts in full. Day 5 reads Friday and day 1 Monday. Types 6 and -1 give the format error.
    const Case cases[] = {
        {0, true, "SourceAE = CT*"},
        {0, false, "SourceAE != CT*"},
        {1, true, "DestinationAE = CT*"},
        {1, false, "DestinationAE != CT*"},
        {2, true, "22:00:00 - 6:59:59"},
        {2, false, "NOT 22:00:00 - 6:59:59"},
        {3, true, "Friday - Monday"},
        {3, false, "NOT Friday - Monday"},
        {4, true, "(0010,0020)"},
        {4, false, "NOT (0010,0020)"},
        {5, true, "(0010,0020) = *"},
        {5, false, "(0010,0020) != *"},
        {6, true, "format error [type=UNKNOWN]"},
        {-1, false, "format error [type=UNKNOWN]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.isTrue ? " true" : " not true"));
        EXPECT_EQ(FormatCondition(MakeCondition(c.type, c.isTrue)), c.text);
    }

    Dicom::Condition day = MakeCondition(3, true);
    day.daystart = day.dayend = 1;
    // When the start and end day are the same, the day is named once instead of as a range.
    EXPECT_EQ(FormatCondition(day), "Monday") << "one day is named once";
    Dicom::Condition hour = MakeCondition(2, true);
    hour.timestart = hour.timeend = 8;
    // Equal hours still give a range that covers the whole hour.
    EXPECT_EQ(FormatCondition(hour), "8:00:00 - 8:59:59");
    Dicom::Condition unset = MakeCondition(3, true);
    unset.daystart = unset.dayend = -1;
    // A day of -1 has no name and shows as "{UNKNOWN}".
    EXPECT_EQ(FormatCondition(unset), "{UNKNOWN}");
}

TEST(ForwardConditionDlgLogic, TagTexts)
{
    struct Case {
        const char* text;
        bool valid;
        DcmTagKey key;
    };
    // Every invalid text here parses to (ffff,ffff).
    const DcmTagKey none(0xffff, 0xffff);
    // A valid tag has one to four hex digits of either case on each side of a single comma. A
    // fifth digit, an empty side, an extra comma, a space or a non-hex character makes it invalid.
    const Case cases[] = {
        {"0010,0020", true, {0x0010, 0x0020}},
        {"10,20", true, {0x0010, 0x0020}},
        {"7fe0,0010", true, {0x7fe0, 0x0010}},
        {"ABCD,ef01", true, {0xabcd, 0xef01}},
        {"00100020", false, none}, // no comma
        {",0020", false, none},
        {"0010,", false, none},
        {"12345,10", false, none}, // five digits: refused, not cut to (2345,0010)
        {"00010,20", false, none},
        {"10,00020", false, none},
        {"0010,,0020", false, none},
        {"0010,0020,", false, none},
        {"001g,0020", false, none},
        {"0010, 0020", false, none},
        {"", false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidConditionTag(c.text), c.valid);
        EXPECT_EQ(ParseConditionTag(c.text), c.key);
    }
}

TEST(ForwardConditionDlgLogic, HourTextsReadAsLeadingNumbers)
{
    // Leading blanks and a sign are accepted, and reading stops at the first non-digit. No digits
    // gives 0. Values beyond int saturate at INT_MAX or INT_MIN.
    const std::pair<const char*, int> cases[] = {
        {"7", 7},
        {"23", 23},
        {" 12x", 12},
        {"+5", 5},
        {"-1", -1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"5 6", 5},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadLeadingNumber(text), value);
    }
}

TEST(ForwardConditionDlgLogic, ChecksOfOkInOrder)
{
    // Types 4 and 5 word their tag error differently, so each case compares the full text.
    const std::string wrongTag4 = "error: The DICOM tag '12345,10' has a wrong format. (Correct format 'gggg,eeee' "
                                  "and g and e are hexadecimal digits)";
    const std::string wrongTag5 = "error: The DICOM tag '00010,20' has a wrong format. (Correct format is "
                                  "'gggg,eeee' with g and e being hexadecimal digits)";
    // Day types are chosen through firstDay, not through the texts. noDay keeps the default, which
    // the check treats as no day selected.
    ForwardConditionValues noDay = Typed(3, "");
    ForwardConditionValues mondayOnly = Typed(3, "");
    mondayOnly.firstDay = 1;
    struct Case {
        const char* name;
        ForwardConditionValues values;
        std::string shown;
    };
    // Only the first failed check is shown. "4294967296" is 2^32: it is read as INT_MAX and
    // refused, not wrapped to 0. An empty To passes, and 23 to 0 passes as a range across
    // midnight. For type 5 the tag is checked before the empty value. The AE title limit counts
    // characters, so 16 umlauts in 32 bytes pass.
    const Case cases[] = {
        {"no type", Typed(-1, "x"), "error: Select a type"},
        {"From empty", Typed(2, "", "5"), "error: Please, enter a value into the 'From' field."},
        {"From 24", Typed(2, "24"), "error: Please, enter a value into 'From' between 0 and 23."},
        {"From -1", Typed(2, "-1"), "error: Please, enter a value into 'From' between 0 and 23."},
        {"From huge", Typed(2, "4294967296"), "error: Please, enter a value into 'From' between 0 and 23."},
        {"To 24", Typed(2, "5", "24"), "error: Please, enter a value into the 'To' field between 0 and 23."},
        {"To empty", Typed(2, "5", ""), ""},
        {"hours 23 to 0", Typed(2, "23", "0"), ""},
        {"no first day", noDay, "error: Please, select a day."},
        {"first day only", mondayOnly, ""},
        {"tag of five digits", Typed(4, "12345,10"), wrongTag4},
        {"tag", Typed(4, "0010,0020"), ""},
        {"compare tag wrong before empty value", Typed(5, "00010,20", ""), wrongTag5},
        {"empty compare value", Typed(5, "0010,0020", ""),
         "error: The compare value is empty. Enter a value or use * (for all)."},
        {"compare", Typed(5, "0010,0020", "*"), ""},
        {"AE title empty", Typed(0, ""), "error: Please, enter an AE title (or use * for all)."},
        {"AE title of 17", Typed(1, "ABCDEFGHIJKLMNOPQ"), "error: AE title string is limited to 16 characters."},
        {"AE title of 16", Typed(0, "ABCDEFGHIJKLMNOP"), ""},
        {"16 characters in 32 bytes", Typed(0, "ÄÖÜäöüßéèêÄÖÜäöü"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConditionCheck(c.values), c.shown);
    }
}

TEST(ForwardConditionDlgLogic, StoredConditions)
{
    // "To" left empty: a one-hour window.
    ForwardConditionValues hours = Typed(2, "8", "");
    hours.isTrue = false;
    FakeCheckPrompt prompt;
    ASSERT_TRUE(CheckConditionValues(hours, prompt));
    // The condition starts as type 0 with AE "CT*", so the type change and the kept AE title both
    // show after the store.
    Dicom::Condition condition = MakeCondition(0, true);
    StoreConditionValues(hours, condition);
    EXPECT_EQ(condition.type, 2);
    EXPECT_EQ(condition.timestart, 8);
    // An empty To stores the start hour as the end, giving 8 to 8, which formats as 8:00:00 -
    // 8:59:59.
    EXPECT_EQ(condition.timeend, 8);
    EXPECT_FALSE(condition.istrue);
    EXPECT_EQ(condition.aetitle, "CT*") << "fields the type does not use keep their values";

    // No second weekday: a one-day window.
    ForwardConditionValues days = Typed(3, "");
    days.firstDay = 5;
    // firstDay 5 with no second day stores 5 to 5. The hours stored before remain.
    StoreConditionValues(days, condition);
    EXPECT_EQ(condition.daystart, 5);
    EXPECT_EQ(condition.dayend, 5);
    EXPECT_EQ(condition.timestart, 8);

    // Only what passed OK is stored: the held texts take the typed values at OK.
    ForwardConditionValues tag = Typed(5, "10,20", "CT*");
    ASSERT_TRUE(CheckConditionValues(tag, prompt));
    // first changes after the check, yet the stored tag is still (0010,0020). Store uses the texts
    // held when the check passed, not the current field.
    tag.first = "garbage";
    StoreConditionValues(tag, condition);
    EXPECT_EQ(condition.tagkey, DcmTagKey(0x0010, 0x0020));
    EXPECT_EQ(condition.tagcomparevalue, "CT*");
}

TEST(ForwardConditionDlgLogic, EditingKeepsEveryType)
{
    // For each type 0 to 5, with istrue alternating, the condition is loaded, shown, checked and
    // stored into a default Condition. Its formatted text must match the original's.
    for (int type = 0; type <= 5; ++type) {
        SCOPED_TRACE(type);
        const Dicom::Condition original = MakeCondition(type, type % 2 == 0);
        ForwardConditionValues values = LoadConditionValues(original);
        ShowTypeValues(values);
        FakeCheckPrompt prompt;
        ASSERT_TRUE(CheckConditionValues(values, prompt)) << ::testing::PrintToString(prompt.shown);
        Dicom::Condition stored;
        StoreConditionValues(values, stored);
        EXPECT_EQ(FormatCondition(stored), FormatCondition(original));
    }
}

TEST(ForwardConditionDlgLogic, ChangingTheTypeShowsItsHeldTexts)
{
    ForwardConditionValues values = LoadConditionValues(MakeCondition(0, true));
    ShowTypeValues(values);
    EXPECT_EQ(values.first, "CT*");
    values.first = "typed";
    values.second = "kept";
    // The loaded condition is type 0, which holds no hour texts, so switching to hours clears both
    // fields.
    values.type = 2;
    ShowTypeValues(values);
    EXPECT_EQ(values.first, "") << "no hour held";
    EXPECT_EQ(values.second, "");
    values.second = "kept";
    // Switching back to an AE type shows the held "CT*" instead of "typed", and the second field
    // keeps "kept".
    values.type = 1;
    ShowTypeValues(values);
    EXPECT_EQ(values.first, "CT*") << "the held AE title, not the text typed before the change";
    EXPECT_EQ(values.second, "kept") << "the AE title types leave the second field alone";
    values.type = 4;
    ShowTypeValues(values);
    // Type 4 clears the second field.
    EXPECT_EQ(values.second, "");
}
