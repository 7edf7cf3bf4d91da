#pragma once
// Forward rules: which further entities a received dataset is forwarded to. A rule names one
// destination AE title and applies always or when its conditions hold; conditions test the
// calling or called AE title, the local hour, the local weekday, or a tag of the dataset.

#include "common/AssociationNumber.h"

#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <dcmtk/dcmdata/dctagkey.h>

class DcmDataset;

namespace Dicom {

// One condition of a forward rule.
class Condition {
public:
    Condition() = default;
    Condition(const Condition&) = default;
    Condition& operator=(const Condition&) = default;
    virtual ~Condition() = default;

    // Whether the current local hour lies in [timestart, timeend] (over midnight when
    // timestart > timeend). A failed local-time conversion gives WARN and false.
    bool IsInTime() const;
    // The same for the local weekday (0 Sunday .. 6 Saturday) and [daystart, dayend].
    bool IsInDay() const;
    // Why the condition cannot be evaluated: "unknown condition type <n>" for a type outside
    // 0..5, "no tag key" for a tag condition (4, 5) without a tag. Empty when it can. A list
    // holding such a condition never matches, so its rule forwards nothing.
    std::string Unusable() const;

    // "Source AE" (0), "Destination AE", "Time span", "Day of the week", "DICOM tag exists",
    // "DICOM tag value matches" (5); "{UNKNOWN}" for any other type.
    static std::string GetTypeName(int type);
    // "Sunday" (0) .. "Saturday" (6); "{UNKNOWN}" for any other number.
    static std::string GetDayName(int day);

    int index = -1;                   // given by ConditionList::Add
    int type = -1;                    // 0 calling AE, 1 called AE, 2 hours, 3 weekdays, 4 tag present, 5 tag value
    DcmTagKey tagkey{0xffff, 0xffff}; // types 4 and 5; (ffff,ffff) = no tag
    std::string tagcomparevalue;      // wildcard pattern for type 5
    std::string aetitle = "UNKNOWN";  // wildcard pattern for types 0 and 1
    int timestart = 0;                // first hour 0..23
    int timeend = 0;                  // last hour 0..23 (the whole hour counts)
    int daystart = -1;                // first weekday
    int dayend = -1;                  // last weekday
    bool istrue = true;               // the test outcome that satisfies the condition
};

// The conditions of one rule, in order, with the list type (0 = all must hold, 1 = one must).
// No lock of its own: filled before its rule is added, read only under the rule list's mutex.
class ConditionList : public std::list<Condition> {
public:
    ConditionList() = default;
    ConditionList(const ConditionList&) = default;
    ConditionList& operator=(const ConditionList&) = default;
    virtual ~ConditionList() = default;

    // Appends a copy numbered counter + 1 (the first gets 0). Always true.
    bool Add(Condition& condition);
    void SetListType(int type) { listtype = type; }
    int GetListType() const { return listtype; }
    // The first condition with this index, or null.
    Condition* Find(int conditionIndex);
    // Erases the first condition with this index; false when there is none.
    bool Remove(int conditionIndex);

    // Whether the conditions hold for the dataset and AE titles under the list type; every
    // condition is evaluated. A condition that cannot be evaluated (Condition::Unusable) makes
    // the list not match, under either list type: a rule never forwards on a test it could not
    // make. `id` is the association number used in the log lines.
    bool Check(DcmDataset* dataset, const std::string& calling, const std::string& called, AssociationNumber id) const;

    int listtype = 0;
    int counter = -1; // last index given out; never goes back
};

// One forward rule. Copies are deep (each copy owns its own condition list).
class Rule {
public:
    Rule();
    Rule(const Rule& other);
    // Copies every field; the target's condition list is replaced by a copy of the other's.
    Rule& operator=(const Rule& other);
    virtual ~Rule() = default;

    bool IsConditional() const { return type == 1; }
    // "Always" (0), "With conditions" (1); "{UNKNOWN}" for any other type.
    static std::string GetTypeName(int type);

    int status = -1; // 1 = enabled
    std::string description;
    int type = -1;                             // 0 always, 1 with conditions
    int priority = -1;                         // 0..2, stored and written only
    std::string aetitle;                       // destination AE title
    std::unique_ptr<ConditionList> conditions; // never null
    int index = -1;                            // given by RuleList::Add
};

// The forward rules in configuration order, with a mutex that guards every test and every
// addition. Tests may run from several association threads at once.
class RuleList : public std::list<Rule> {
public:
    RuleList() = default;
    RuleList(const RuleList&) = delete;
    RuleList& operator=(const RuleList&) = delete;
    virtual ~RuleList() = default;

    // Under the mutex: the rule is numbered counter + 1 and a copy is appended. Always true.
    bool Add(Rule& rule);
    // Under the mutex: the first rule with this index, or null. The pointer stays valid until
    // that rule is removed; only the configuration program's single thread uses it.
    Rule* Find(int ruleIndex);
    // Under the mutex: erases the first rule with this index; false when there is none.
    bool Remove(int ruleIndex);
    // Under the mutex: whether the index lies in 0 .. the last index given out.
    bool IsValidIndex(int ruleIndex) const;

    // The destination AE titles of every enabled rule that matches (each once, ascending).
    // Never throws; an exception ends the test with the destinations found so far.
    std::set<std::string> Test(DcmDataset* dataset, const std::string& calling, const std::string& called,
                               AssociationNumber id) const;

    int counter = -1;

private:
    mutable std::mutex mutex_;
};

// The clock that the hour and weekday windows read (seconds since the epoch, converted to local
// time). Tests inject a fixed time; an empty function restores the system clock.
void SetForwardRuleClock(std::function<std::time_t()> clock);

} // namespace Dicom
