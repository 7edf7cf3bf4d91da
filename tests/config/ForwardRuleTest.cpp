/*
 * Tests the forwarding-rule classes: conditions, rules and rule lists that choose destination AE
 * titles for a dataset, plus their index numbering, deep copying, display names and log output. A
 * fixture dataset with Modality CT, PatientID ID-0042 and an empty StudyDescription is passed to
 * RuleList::Test, which returns the set of destinations whose rules match. FixedClock swaps in the
 * rule clock so hour and weekday windows run at chosen local times, and LogCapture collects the
 * lines that evaluation logs. Per the display-name test, condition types 0 to 5 are source AE,
 * destination AE, time span, day of the week, tag exists and tag value matches; rule type 0 is
 * always and 1 is with conditions.
 */
#include "Dicom/config/DcmForwardRule.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <ctime>
#include <limits>

using namespace TestSupport;
using Dicom::Condition;
using Dicom::Rule;
using Dicom::RuleList;

namespace {

// A local time on the given weekday (0 Sunday) and hour; 7 January 2024 was a Sunday.
std::time_t LocalTime(int weekday, int hour, int minute = 0, int second = 0)
{
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 0;
    // Adding the weekday to the Sunday's day of the month keeps all seven days in one week of one
    // month, so the month never rolls over.
    tm.tm_mday = 7 + weekday;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies, so the returned time reads back as
    // the requested local hour and minute.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Sets the rule clock for one test and restores the system clock afterwards.
struct FixedClock {
    explicit FixedClock(std::time_t t) { Set(t); }
    // An empty function restores the system clock, so a failing test cannot leave a fixed clock
    // behind for later tests.
    ~FixedClock() { Dicom::SetForwardRuleClock({}); }
    void Set(std::time_t t)
    {
        // The lambda captures t by value, so each later call of the rule clock returns this one
        // instant until Set is called again.
        Dicom::SetForwardRuleClock([t] { return t; });
    }
};

Rule MakeRule(int status, int type, const std::string& destination)
{
    Rule rule;
    // Status 1 enables the rule; the selection test logs status 0 as "disabled" and skips it.
    rule.status = status;
    rule.type = type;
    rule.aetitle = destination;
    return rule;
}

// The default title "UNKNOWN" matches a default-constructed Condition, so tag and time conditions
// built here differ from the default only in their type.
Condition MakeCondition(int type, const std::string& aetitle = "UNKNOWN")
{
    Condition c;
    c.type = type;
    c.aetitle = aetitle;
    return c;
}

class ForwardRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each value is chosen for a case below: "CT" for the "C?" pattern, "ID-0042" for "ID-*",
        // and an empty StudyDescription to show that an empty value still counts as present.
        dataset.putAndInsertString(DCM_Modality, "CT");
        dataset.putAndInsertString(DCM_PatientID, "ID-0042");
        dataset.putAndInsertString(DCM_StudyDescription, "");
    }
    // Whether one conditional rule with these conditions selects its destination.
    bool Selects(const std::vector<Condition>& conditions, int listtype = 0, const std::string& calling = "CT1",
                 const std::string& called = "PACS")
    {
        RuleList rules;
        // Type 1 makes Test evaluate the condition list; with type 0 the rule would match whatever
        // the conditions say.
        Rule rule = MakeRule(1, 1, "DEST");
        rule.conditions->SetListType(listtype);
        for (Condition c : conditions)
            rule.conditions->Add(c);
        rules.Add(rule);
        // 7 is the association number that appears in log lines as "FORWARD-7"; the result is a
        // set, so DEST appears at most once.
        return rules.Test(&dataset, calling, called, 7).count("DEST") == 1;
    }
    DcmDataset dataset;
};

} // namespace

TEST(ForwardRuleClasses, DefaultsNumberingAndDeepCopies)
{
    const Condition c;
    EXPECT_EQ(c.index, -1);
    EXPECT_EQ(c.type, -1);
    EXPECT_EQ(c.tagkey, DcmTagKey(0xffff, 0xffff));
    EXPECT_EQ(c.aetitle, "UNKNOWN");
    EXPECT_EQ(c.timestart, 0);
    EXPECT_EQ(c.daystart, -1);
    EXPECT_EQ(c.dayend, -1);
    EXPECT_TRUE(c.istrue);

    Rule rule;
    EXPECT_EQ(rule.status, -1);
    EXPECT_EQ(rule.type, -1);
    EXPECT_EQ(rule.priority, -1);
    EXPECT_EQ(rule.index, -1);
    ASSERT_NE(rule.conditions, nullptr);
    EXPECT_EQ(rule.conditions->GetListType(), 0);
    // counter is the last index given out; -1 means none yet, so the first Add gives index 0.
    EXPECT_EQ(rule.conditions->counter, -1);

    Condition first, second;
    rule.conditions->Add(first);
    rule.conditions->Add(second);
    // Add writes the new index back into the caller's object as well as the stored copy.
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(rule.conditions->back().index, 1);

    Rule copy(rule);
    // Clearing the copy leaves the original with two conditions, so the copy constructor gives the
    // copy its own condition list.
    copy.conditions->clear();
    EXPECT_EQ(rule.conditions->size(), 2u);
    Rule assigned;
    assigned = rule;
    EXPECT_EQ(assigned.conditions->size(), 2u);
    EXPECT_NE(assigned.conditions.get(), rule.conditions.get());
    // The counter is copied with the list, so the next condition added to the copy gets index 2,
    // as it would in the original.
    EXPECT_EQ(assigned.conditions->counter, 1);

    RuleList list;
    Rule a, b;
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    list.pop_front();
    Rule c2;
    list.Add(c2);
    // After pop_front removes index 0, the list still hands out 2 next, because the counter only
    // ever grows.
    EXPECT_EQ(c2.index, 2) << "an index is never reused";
}

TEST_F(ForwardRules, RuleSelectionAndLogLines)
{
    RuleList rules;
    Rule disabled = MakeRule(0, 0, "OFF");
    Rule always = MakeRule(1, 0, "SINK");
    Rule conditional = MakeRule(1, 1, "SINK");
    // Type 5 compares the tag value with a pattern; "C?" matches "CT" because ? stands for exactly
    // one character.
    Condition modality = MakeCondition(5);
    modality.tagkey = DCM_Modality;
    modality.tagcomparevalue = "C?";
    conditional.conditions->Add(modality);
    Rule noConditions = MakeRule(1, 1, "NEVER");
    Rule unknown = MakeRule(1, 7, "BAD");
    Rule other = MakeRule(1, 0, "ARCHIVE");
    for (Rule* r : {&disabled, &always, &conditional, &noConditions, &unknown, &other})
        rules.Add(*r);

    LogCapture log;
    // SINK is chosen by two rules but appears once in the result, since Test returns a set of
    // destinations.
    const auto result = rules.Test(&dataset, "CT1", "PACS", 12);
    EXPECT_EQ(result, (std::set<std::string>{"ARCHIVE", "SINK"}));

    // Rules are numbered from 1 in the log (index plus one); a rule with conditions but an empty
    // list logs an error and is not selected, and an unknown rule type logs a warning.
    const std::vector<std::pair<int, std::string>> expected = {
        {kTrace, "FORWARD-12: skip rule 1 (disabled)"},
        {kTrace, "FORWARD-12: check rule 2"},
        {kTrace, "FORWARD-12: Forward action rule matches 'always' (destination: SINK)"},
        {kTrace, "FORWARD-12: check rule 3"},
        {kTrace, "FORWARD-12: Check conditions(s) for rule 3"},
        {kTrace, "FORWARD-12: Check condition list (list type is 'AND')"},
        {kTrace, "FORWARD-12: Condition 1: Check tag (0008,0060) has value 'C?'"},
        {kTrace, "FORWARD-12: Condition 1: tag (0008,0060) found (value='CT')"},
        {kTrace, "FORWARD-12: Condition list is matching"},
        {kTrace, "FORWARD-12: Forward action rule matches (destination: SINK)"},
        {kTrace, "FORWARD-12: check rule 4"},
        {kTrace, "FORWARD-12: Check conditions(s) for rule 4"},
        {kError, "FORWARD-12: No conditions configured"},
        {kTrace, "FORWARD-12: check rule 5"},
        {kWarn, "FORWARD-12: unknown type (skip rule)"},
        {kTrace, "FORWARD-12: check rule 6"},
        {kTrace, "FORWARD-12: Forward action rule matches 'always' (destination: ARCHIVE)"},
    };
    const auto records = log.Records();
    ASSERT_EQ(records.size(), expected.size()) << log.Dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].level, expected[i].first) << i;
        EXPECT_EQ(records[i].message, expected[i].second) << i;
    }

    log.Clear();
    // A null dataset yields no destinations and an error line without an association number.
    EXPECT_TRUE(rules.Test(nullptr, "CT1", "PACS", 12).empty());
    EXPECT_TRUE(log.Has(kError, "FORWARD: No dataset (NULL)"));
}

TEST_F(ForwardRules, AETitleAndTagConditions)
{
    auto calling = [](const std::string& pattern) { return MakeCondition(0, pattern); };
    auto called = [](const std::string& pattern) { return MakeCondition(1, pattern); };
    auto tag = [](int type, DcmTagKey key, const std::string& value = "", bool istrue = true) {
        Condition c = MakeCondition(type);
        c.tagkey = key;
        c.tagcomparevalue = value;
        c.istrue = istrue;
        return c;
    };
    struct Case {
        std::string name;
        std::vector<Condition> conditions;
        int listtype;
        std::string callingAE;
        // Calling titles match case-sensitively with * for any run and ? for one character;
        // trailing blanks in the calling title are ignored, as "STORE  " shows.
        bool selected;
    } cases[] = {
        {"CT* matches CT1", {calling("CT*")}, 0, "CT1", true},
        {"CT* matches CT", {calling("CT*")}, 0, "CT", true},
        {"CT* not ct1", {calling("CT*")}, 0, "ct1", false},
        {"A?C matches ABC", {calling("A?C")}, 0, "ABC", true},
        {"A?C not AC", {calling("A?C")}, 0, "AC", false},
        {"trailing blanks", {calling("STORE")}, 0, "STORE  ", true},
        {"star matches all", {calling("*")}, 0, "ANY", true},
        {"called AE", {called("PAC?")}, 0, "CT1", true},
        {"not called", {called("OTHER")}, 0, "CT1", false},
        {"tag present", {tag(4, DCM_PatientID)}, 0, "CT1", true},
        {"tag absent", {tag(4, DCM_PatientName)}, 0, "CT1", false},
        {"tag absent, istrue false", {tag(4, DCM_PatientName, "", false)}, 0, "CT1", true},
        {"tag present, istrue false", {tag(4, DCM_PatientID, "", false)}, 0, "CT1", false},
        {"empty value counts as present", {tag(4, DCM_StudyDescription)}, 0, "CT1", true},
        {"value matches", {tag(5, DCM_PatientID, "ID-*")}, 0, "CT1", true},
        {"value differs", {tag(5, DCM_PatientID, "X*")}, 0, "CT1", false},
        {"value of absent tag", {tag(5, DCM_PatientName, "*")}, 0, "CT1", false},
        // A condition that cannot be evaluated never lets its list match: under AND, under OR
        // beside a condition that holds, whatever its istrue says.
        {"no tag, AND", {tag(4, Dicom::kNoTagKey)}, 0, "CT1", false},
        {"no tag, istrue false", {tag(5, Dicom::kNoTagKey, "CT", false)}, 0, "CT1", false},
        {"no tag, OR beside a match", {calling("CT1"), tag(5, Dicom::kNoTagKey, "CT")}, 1, "CT1", false},
        {"unknown type, AND", {MakeCondition(9)}, 0, "CT1", false},
        {"unknown type, OR beside a match", {MakeCondition(-1), calling("CT1")}, 1, "CT1", false},
        {"AND, one false", {calling("CT1"), called("X")}, 0, "CT1", false},
        {"OR, one true", {called("X"), calling("CT1"), called("Y")}, 1, "CT1", true},
        {"OR, none true", {called("X"), called("Y")}, 1, "CT1", false},
    };
    // Only the calling title varies between cases; the called title stays "PACS", which is why
    // "PAC?" matches.
    for (const auto& c : cases)
        EXPECT_EQ(Selects(c.conditions, c.listtype, c.callingAE), c.selected) << c.name;
}

TEST_F(ForwardRules, EveryConditionIsEvaluated)
{
    // The first condition fails, yet the AND list still evaluates the second and third, as the log
    // lines for conditions 2 and 3 show.
    Condition first = MakeCondition(0, "NOPE");
    Condition second = MakeCondition(4);
    second.tagkey = DCM_PatientID;
    Condition unknown = MakeCondition(6);
    LogCapture log;
    EXPECT_FALSE(Selects({first, second, unknown}, 0));
    EXPECT_TRUE(log.Has(kTrace, "FORWARD-7: Condition 2: tag (0010,0020) found")) << log.Dump();
    EXPECT_TRUE(log.Has(kWarn, "FORWARD-7: Condition type unknown (condition list does not match)"));
    EXPECT_TRUE(log.Has(kTrace, "FORWARD-7: Condition list is not matching"));
}

TEST_F(ForwardRules, HourWindows)
{
    struct Case {
        int start, end, hour, minute;
        bool inside;
    } cases[] = {
        {22, 6, 22, 0, true},  {22, 6, 23, 59, true},  {22, 6, 0, 0, true},  {22, 6, 6, 59, true},
        {22, 6, 7, 0, false},  {22, 6, 21, 59, false}, {8, 8, 8, 0, true},   {8, 8, 8, 59, true},
        {8, 8, 9, 0, false},   {8, 8, 7, 59, false},   {8, 17, 12, 0, true}, {8, 17, 17, 30, true},
        {8, 17, 18, 0, false}, {0, 0, 0, 10, true},
    };
    // The initial value is replaced by Set inside the loop; LocalTime(3, ...) puts every case on a
    // Wednesday.
    FixedClock clock(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.hour << ":" << c.minute);
        clock.Set(LocalTime(3, c.hour, c.minute));
        Condition window = MakeCondition(2);
        window.timestart = c.start;
        window.timeend = c.end;
        EXPECT_EQ(window.IsInTime(), c.inside) << c.start << ".." << c.end << " at " << c.hour << ":" << c.minute;
        EXPECT_EQ(Selects({window}), c.inside);
        // Turning istrue off must invert the selection for the same window.
        window.istrue = false;
        EXPECT_EQ(Selects({window}), !c.inside);
    }
}

TEST_F(ForwardRules, WeekdayWindows)
{
    FixedClock clock(0);
    // Friday to Monday, over the week end.
    const bool fridayToMonday[7] = {true, true, false, false, false, true, true};
    const bool tuesdayToThursday[7] = {false, false, true, true, true, false, false};
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE(testing::Message() << "day " << day);
        clock.Set(LocalTime(day, 12));
        Condition window = MakeCondition(3);
        window.daystart = 5;
        window.dayend = 1;
        EXPECT_EQ(window.IsInDay(), fridayToMonday[day]) << day;
        window.daystart = 2;
        window.dayend = 4;
        EXPECT_EQ(window.IsInDay(), tuesdayToThursday[day]) << day;
        window.daystart = window.dayend = 0;
        EXPECT_EQ(window.IsInDay(), day == 0) << day;
        // A condition read without days (-1..-1) matches no weekday.
        window.daystart = window.dayend = -1;
        EXPECT_FALSE(window.IsInDay()) << day;
    }
}

TEST_F(ForwardRules, UnusableClockSkipsTheWindow)
{
    // The largest time_t cannot be converted to a local time, so both windows are skipped rather
    // than evaluated.
    FixedClock clock(std::numeric_limits<std::time_t>::max());
    LogCapture log;
    Condition hours = MakeCondition(2);
    hours.timestart = 0;
    hours.timeend = 23;
    EXPECT_FALSE(hours.IsInTime());
    Condition days = MakeCondition(3);
    days.daystart = 0;
    days.dayend = 6;
    EXPECT_FALSE(days.IsInDay());
    // One warning per window and nothing else, so each failed conversion is logged once.
    EXPECT_EQ(log.Records().size(), 2u) << log.Dump();
    EXPECT_TRUE(log.Has(kWarn, "FORWARD: Invalid argument to localtime_s (skip condition)"));
}

TEST(ForwardRuleClasses, LookupsAndRemovalsByIndex)
{
    RuleList list;
    for (int i = 0; i < 3; ++i) {
        Rule rule = MakeRule(1, 0, "DEST" + std::to_string(i));
        list.Add(rule);
    }
    ASSERT_NE(list.Find(1), nullptr);
    EXPECT_EQ(list.Find(1)->aetitle, "DEST1");
    // Removing an index that is gone returns false and leaves the other rules and their indexes
    // unchanged.
    EXPECT_TRUE(list.Remove(1));
    EXPECT_FALSE(list.Remove(1)) << "already gone";
    EXPECT_EQ(list.Find(1), nullptr);
    EXPECT_EQ(list.Find(2)->aetitle, "DEST2");
    // Valid means "given out once", whether or not the rule is still there.
    const std::pair<int, bool> valid[] = {{-1, false}, {0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& [index, expected] : valid) {
        SCOPED_TRACE(index);
        // IsValidIndex accepts 0 up to the counter, so the removed index 1 still counts while 3,
        // never given out, does not.
        EXPECT_EQ(list.IsValidIndex(index), expected);
    }

    Rule rule = MakeRule(1, 1, "DEST");
    for (int type : {0, 2, 4}) {
        Condition condition = MakeCondition(type);
        rule.conditions->Add(condition);
    }
    // Conditions of types 0, 2 and 4 get indexes 0, 1 and 2, so Find(2) returns the type-4
    // condition.
    ASSERT_NE(rule.conditions->Find(2), nullptr);
    EXPECT_EQ(rule.conditions->Find(2)->type, 4);
    EXPECT_TRUE(rule.conditions->Remove(0));
    EXPECT_FALSE(rule.conditions->Remove(0));
    EXPECT_EQ(rule.conditions->Find(0), nullptr);
    EXPECT_EQ(rule.conditions->size(), 2u);
    Condition added;
    rule.conditions->Add(added);
    EXPECT_EQ(added.index, 3) << "a condition index is never reused";
}

TEST(ForwardRuleClasses, AssignmentCopiesTheConditionsDeeply)
{
    Rule source = MakeRule(1, 1, "DEST");
    source.description = "CT only";
    source.priority = 2;
    source.index = 4;
    source.conditions->SetListType(1);
    Condition condition = MakeCondition(0, "CT*");
    source.conditions->Add(condition);

    Rule target = MakeRule(0, 0, "OTHER");
    Condition old = MakeCondition(2);
    target.conditions->Add(old);
    target.conditions->Add(old);
    // Assignment replaces every field, the index included, and drops the target's two old
    // conditions in favour of the source's one.
    target = source;
    EXPECT_EQ(target.status, 1);
    EXPECT_EQ(target.description, "CT only");
    EXPECT_EQ(target.priority, 2);
    EXPECT_EQ(target.index, 4);
    EXPECT_EQ(target.aetitle, "DEST");
    EXPECT_EQ(target.conditions->GetListType(), 1);
    // The copied counter is the source's 0, not the target's 1, so numbering continues from the
    // source's list.
    EXPECT_EQ(target.conditions->counter, 0);
    ASSERT_EQ(target.conditions->size(), 1u);

    Condition more;
    target.conditions->Add(more);
    target.conditions->front().aetitle = "MR*";
    EXPECT_EQ(source.conditions->size(), 1u);
    EXPECT_EQ(source.conditions->front().aetitle, "CT*");
    const Rule& same = target;
    // Self-assignment must not empty the list before copying from it; the size stays 2.
    target = same; // assigning a rule to itself keeps its list
    EXPECT_EQ(target.conditions->size(), 2u);
}

TEST(ForwardRuleClasses, DisplayNames)
{
    EXPECT_EQ(Rule::GetTypeName(0), "Always");
    EXPECT_EQ(Rule::GetTypeName(1), "With conditions");
    const char* const conditionTypes[] = {"Source AE",       "Destination AE",   "Time span",
                                          "Day of the week", "DICOM tag exists", "DICOM tag value matches"};
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(Condition::GetTypeName(type), conditionTypes[type]);
    const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(Condition::GetDayName(day), days[day]);
    for (int outside : {-1, 2, 6, 7, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(outside);
        // Rules have two type names, so only values from 2 up fall outside that table; -1 is
        // checked for rules after the loop.
        if (outside >= 2) {
            EXPECT_EQ(Rule::GetTypeName(outside), "{UNKNOWN}");
        }
        // Condition type names cover 0 to 5 and day names 0 to 6, so each check uses only values
        // outside its own table.
        if (outside < 0 || outside >= 6) {
            EXPECT_EQ(Condition::GetTypeName(outside), "{UNKNOWN}");
        }
        if (outside < 0 || outside >= 7) {
            EXPECT_EQ(Condition::GetDayName(outside), "{UNKNOWN}");
        }
    }
    EXPECT_EQ(Rule::GetTypeName(-1), "{UNKNOWN}");
}
