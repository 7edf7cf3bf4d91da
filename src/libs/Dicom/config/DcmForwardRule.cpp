/*
 * Evaluates forward rules against an incoming dataset and collects the AE titles it should be sent
 * to. A RuleList holds rules in order, each either unconditional or guarded by a ConditionList
 * whose conditions test the calling or called AE title, the local hour or weekday, or a tag of the
 * dataset, combined with AND or OR. Time conditions read one clock shared by all rules,
 * replaceable through SetForwardRuleClock and guarded by its own mutex, while the rule list guards
 * its contents with a member mutex. Errors and exceptions during evaluation are logged and count
 * as no match instead of propagating.
 */
#include "Dicom/config/DcmForwardRule.h"

#include "Dicom/core/DcmUtils.h"
#include "common/RouterLog.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

namespace {

// Guards ruleClock, which SetForwardRuleClock may replace while a condition reads it.
std::mutex clockMutex;
std::function<std::time_t()> ruleClock;

std::time_t Now()
{
    std::lock_guard<std::mutex> lock(clockMutex);
    // An empty function falls back to the system clock, so passing an empty one restores real
    // time.
    return ruleClock ? ruleClock() : std::time(nullptr);
}

// start == end: exactly that value; start < end: inside; start > end: wraps around.
bool InWindow(int value, int start, int end)
{
    // Both ends are inclusive. Example with hours: 8 to 17 matches 8:00 up to 17:59, as only
    // tm_hour is compared; 22 to 6 matches 23 and 3 but not 12; 5 to 5 matches only 5.
    if (start == end)
        return value == start;
    if (start < end)
        return start <= value && value <= end;
    return value >= start || value <= end;
}

// Whether one field of the local time (hour, weekday) lies in the window. False when the local
// time cannot be had (WARN) or on an exception (ERROR "FORWARD: Exception in <what> calculation
// (skip condition)").
bool LocalTimeInWindow(int std::tm::*field, int start, int end, const char* what)
{
    try {
        // The clock is read once per condition, so a time and a day condition in one list each
        // read it separately.
        const std::time_t now = Now();
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr) {
            OFLOG_WARN(RouterLogger(), "FORWARD: Invalid argument to localtime_s (skip condition)");
            return false;
        }
        // The member pointer picks tm_hour or tm_wday, so one window routine serves both; weekdays
        // run from 0 for Sunday to 6, in the order of GetDayName.
        return InWindow(local.*field, start, end);
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "FORWARD: Exception in " << what << " calculation (skip condition)");
        return false;
    }
}

const char* const kUnknownName = "{UNKNOWN}";

// The name at `number`, or "{UNKNOWN}" outside the table.
template <std::size_t N>
std::string NameAt(const char* const (&names)[N], int number)
{
    // Negative numbers and numbers at or past the table length give the placeholder; for example
    // GetDayName(7) and Rule::GetTypeName(-1) both return {UNKNOWN}.
    return number >= 0 && static_cast<std::size_t>(number) < N ? names[number] : kUnknownName;
}

} // namespace

void SetForwardRuleClock(std::function<std::time_t()> clock)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    // Replaced under the lock so that Now never reads the function while it is being assigned.
    ruleClock = std::move(clock);
}

bool Condition::IsInTime() const
{
    return LocalTimeInWindow(&std::tm::tm_hour, timestart, timeend, "time");
}

bool Condition::IsInDay() const
{
    return LocalTimeInWindow(&std::tm::tm_wday, daystart, dayend, "day");
}

std::string Condition::Unusable() const
{
    // Types 0 to 5 are source AE, destination AE, time span, weekday, tag exists and tag value.
    if (type < 0 || type > 5)
        return "unknown condition type " + std::to_string(type);
    // Only the tag conditions need a key; an empty result means the condition can be evaluated.
    if ((type == 4 || type == 5) && tagkey == kNoTagKey)
        return "no tag key";
    return {};
}

std::string Condition::GetTypeName(int type)
{
    static const char* const kNames[] = {"Source AE",       "Destination AE",   "Time span",
                                         "Day of the week", "DICOM tag exists", "DICOM tag value matches"};
    return NameAt(kNames, type);
}

std::string Condition::GetDayName(int day)
{
    static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return NameAt(kNames, day);
}

Condition* ConditionList::Find(int conditionIndex)
{
    for (Condition& condition : *this)
        if (condition.index == conditionIndex)
            return &condition;
    return nullptr;
}

bool ConditionList::Remove(int conditionIndex)
{
    for (auto it = begin(); it != end(); ++it) {
        if (it->index == conditionIndex) {
            erase(it);
            return true;
        }
    }
    return false;
}

bool ConditionList::Add(Condition& condition)
{
    // The caller's condition receives the new index as well as the stored copy; the counter only
    // grows here, so this method does not hand out a removed index again.
    condition.index = ++counter;
    push_back(condition);
    return true;
}

bool ConditionList::Check(DcmDataset* dataset, const std::string& calling, const std::string& called,
                          AssociationNumber id) const
{
    OFLogger& log = RouterLogger();
    try {
        if (dataset == nullptr) {
            OFLOG_ERROR(log, "FORWARD-" << id << ": No dataset (NULL)");
            return false;
        }
        if (empty()) {
            OFLOG_ERROR(log, "FORWARD-" << id << ": No conditions configured");
            return false;
        }
        OFLOG_TRACE(log, "FORWARD-" << id << ": Check condition list (list type is '" << (listtype == 0 ? "AND" : "OR")
                                    << "')");
        // AND starts true and OR starts false, so each condition's outcome folds in as a plain &&
        // or ||.
        bool result = listtype == 0;
        bool unusable = false;
        int k = 0;
        // No short-circuit: every condition is evaluated and logged, even after the result is
        // settled.
        for (const Condition& condition : *this) {
            ++k;
            bool matched = false;
            // Out-of-range types skip this check and reach the default case below, which logs its
            // own warning.
            if (condition.type >= 0 && condition.type <= 5) {
                if (const std::string problem = condition.Unusable(); !problem.empty()) {
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": cannot be evaluated (" << problem
                                                << "), the list does not match");
                    unusable = true;
                    // continue skips the fold; the flag forces the whole list to false at the end,
                    // OR lists included.
                    continue;
                }
            }
            switch (condition.type) {
            case 0:
                OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Compare with calling AE = " << calling);
                // The calling AE title is matched against the condition's aetitle with
                // wildcardMatch; case 1 does the same with the called title.
                matched = wildcardMatch(calling.c_str(), condition.aetitle.c_str());
                break;
            case 1:
                OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Compare with called AE = " << called);
                matched = wildcardMatch(called.c_str(), condition.aetitle.c_str());
                break;
            case 2:
                OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Check time");
                matched = condition.IsInTime();
                break;
            case 3:
                OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Check day of the week");
                matched = condition.IsInDay();
                break;
            case 4:
            case 5: {
                const std::string tag = tagKeyLogText(condition.tagkey);
                if (condition.type == 4)
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Check tag " << tag << " exists");
                else
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": Check tag " << tag << " has value '"
                                                << condition.tagcomparevalue << "'");
                OFString value;
                // Position 0 and OFFalse: the first value of the tag, looked up at the dataset's
                // top level only, not inside sequences. A failed lookup counts as not matched for
                // both tag types.
                if (dataset->findAndGetOFString(condition.tagkey, value, 0, OFFalse).bad()) {
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": tag " << tag << " not found");
                    matched = false;
                } else if (condition.type == 4) {
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": tag " << tag << " found");
                    matched = true;
                } else {
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Condition " << k << ": tag " << tag << " found (value='"
                                                << PeerText(value.c_str()) << "')");
                    matched = wildcardMatch(value.c_str(), condition.tagcomparevalue.c_str());
                }
                break;
            }
            default:
                OFLOG_WARN(log, "FORWARD-" << id << ": Condition type unknown (condition list does not match)");
                unusable = true;
                continue;
            }
            // With istrue false the test is inverted: the condition holds when matched is false.
            const bool holds = matched == condition.istrue;
            result = listtype == 0 ? (result && holds) : (result || holds);
        }
        // Example: an OR list with a matching source AE and a tag condition without a tag key
        // yields false, not true.
        if (unusable)
            result = false;
        OFLOG_TRACE(log, "FORWARD-" << id << ": Condition list is " << (result ? "matching" : "not matching"));
        return result;
    } catch (...) {
        OFLOG_ERROR(log, "FORWARD-" << id << ": Exception in condition check (condition no matching)");
        return false;
    }
}

Rule::Rule() : conditions(std::make_unique<ConditionList>())
{
}

// The conditions are held through a unique pointer, so the copy builds its own ConditionList
// instead of sharing one.
Rule::Rule(const Rule& other)
    : status(other.status), description(other.description), type(other.type), priority(other.priority),
      aetitle(other.aetitle), conditions(std::make_unique<ConditionList>(*other.conditions)), index(other.index)
{
}

Rule& Rule::operator=(const Rule& other)
{
    if (this != &other) {
        // The new list is built before any field changes, so if that copy throws, the target is
        // left unchanged.
        auto copy = std::make_unique<ConditionList>(*other.conditions);
        status = other.status;
        description = other.description;
        type = other.type;
        priority = other.priority;
        aetitle = other.aetitle;
        index = other.index;
        conditions = std::move(copy);
    }
    return *this;
}

std::string Rule::GetTypeName(int type)
{
    static const char* const kNames[] = {"Always", "With conditions"};
    return NameAt(kNames, type);
}

Rule* RuleList::Find(int ruleIndex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Rule& rule : *this)
        if (rule.index == ruleIndex)
            return &rule;
    return nullptr;
}

bool RuleList::Remove(int ruleIndex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = begin(); it != end(); ++it) {
        if (it->index == ruleIndex) {
            erase(it);
            return true;
        }
    }
    return false;
}

bool RuleList::IsValidIndex(int ruleIndex) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // True for every index Add has handed out so far, removed ones included, and for 0.
    return ruleIndex >= 0 && ruleIndex <= counter;
}

bool RuleList::Add(Rule& rule)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // As with conditions, the caller's rule gets the same index as the stored copy.
    rule.index = ++counter;
    push_back(rule);
    return true;
}

std::set<std::string> RuleList::Test(DcmDataset* dataset, const std::string& calling, const std::string& called,
                                     AssociationNumber id) const
{
    OFLogger& log = RouterLogger();
    std::set<std::string> destinations;
    // A null dataset is rejected before locking and yields an empty set.
    if (dataset == nullptr) {
        OFLOG_ERROR(log, "FORWARD: No dataset (NULL)");
        return destinations;
    }
    // Held for the whole walk, so Add, Remove and Find wait until the destinations are collected.
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        for (const Rule& rule : *this) {
            const int n = rule.index + 1;
            // Only status 1 counts as enabled; any other value skips the rule.
            if (rule.status != 1) {
                OFLOG_TRACE(log, "FORWARD-" << id << ": skip rule " << n << " (disabled)");
                continue;
            }
            OFLOG_TRACE(log, "FORWARD-" << id << ": check rule " << n);
            if (rule.type == 0) {
                OFLOG_TRACE(log, "FORWARD-" << id << ": Forward action rule matches 'always' (destination: "
                                            << rule.aetitle << ")");
                // std::set drops repeats, so two rules to the same AE title yield one destination,
                // and the titles come back sorted.
                destinations.insert(rule.aetitle);
            } else if (rule.type == 1) {
                OFLOG_TRACE(log, "FORWARD-" << id << ": Check conditions(s) for rule " << n);
                if (rule.conditions->Check(dataset, calling, called, id)) {
                    OFLOG_TRACE(log, "FORWARD-" << id << ": Forward action rule matches (destination: " << rule.aetitle
                                                << ")");
                    destinations.insert(rule.aetitle);
                }
            } else {
                OFLOG_WARN(log, "FORWARD-" << id << ": unknown type (skip rule)");
            }
        }
    } catch (...) {
        // Destinations collected before the exception are still returned.
        OFLOG_ERROR(log, "FORWARD-" << id << ": Exception while checking dataset against action rule set");
    }
    return destinations;
}

} // namespace Dicom
