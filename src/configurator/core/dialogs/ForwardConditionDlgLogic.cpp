/*
 * Holds the forward condition dialog's rules without its widgets: how a condition reads as text,
 * which labels each type uses, and how the edits are checked and stored. Types 0 and 1 compare the
 * source or destination AE title, 2 an hour range, 3 a day range, 4 a tag and 5 a tag against a
 * compare value. LoadConditionValues fills the per-type texts from the record, ShowTypeValues
 * copies them into the two edit fields, CheckConditionValues validates those fields and copies
 * them back, and StoreConditionValues parses the texts into the record. Store reports nothing, so
 * Check must pass first.
 */
#include "configurator/core/dialogs/ForwardConditionDlgLogic.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "configurator/core/controls/CheckPrompt.h"
#include "platform/WideText.h"
#include "Dicom/config/DcmForwardRule.h"
#include "Dicom/core/DcmUtils.h"

namespace Telvane {

namespace {

const char* const kFieldNotUsed = "Field not used";
const char* const kTagLabel = "DICOM Tag (Format: gggg,eeee)";

bool IsHexDigit(char c)
{
    // The cast keeps bytes above 0x7F out of the negative range that isxdigit does not accept.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsHexRun(const std::string& text, size_t from, size_t to)
{
    // The run [from, to) must hold one to four hex digits: an empty run or a fifth digit fails, so
    // "0008,00100" is refused.
    if (to <= from || to - from > 4)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    return true;
}

bool IsHour(int value)
{
    return value >= 0 && value <= 23;
}

// Characters as the user counts them (code points); invalid UTF-8 counts byte by byte.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    char32_t codePoint = 0;
    for (size_t position = 0; position < text.size(); ++count) {
        const size_t length = Utf8SequenceAt(text, position, codePoint);
        // Each valid sequence counts once and each undecodable byte once, so the loop always
        // advances and ends.
        position += length == 0 ? 1 : length;
    }
    return count;
}

std::string TagText(const DcmTagKey& key)
{
    char text[16];
    // Lower-case and zero-padded: group 0x10, element 0x20 give "0010,0020", a form
    // IsValidConditionTag accepts.
    std::snprintf(text, sizeof text, "%04x,%04x", key.getGroup(), key.getElement());
    return text;
}

std::string Replace(std::string text, const std::string& placeholder, const std::string& value)
{
    // Only the first occurrence of the placeholder is replaced.
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

std::string FormatCondition(const Dicom::Condition& condition)
{
    // The AE title and tag-compare types show a false condition as "!="; the hour, day and tag
    // types prefix "NOT " instead.
    const std::string negation = condition.istrue ? "" : "NOT ";
    switch (condition.type) {
    case 0: return "SourceAE " + std::string(condition.istrue ? "= " : "!= ") + condition.aetitle;
    case 1: return "DestinationAE " + std::string(condition.istrue ? "= " : "!= ") + condition.aetitle;
    case 2:
        // Hours are whole hours: start 8, end 17, not true gives "NOT 8:00:00 - 17:59:59".
        return negation + std::to_string(condition.timestart) + ":00:00 - " + std::to_string(condition.timeend) +
               ":59:59";
    case 3: {
        std::string text = negation;
        // Equal start and end days print a single day name.
        if (condition.daystart != condition.dayend)
            text += Dicom::Condition::GetDayName(condition.daystart) + " - ";
        return text + Dicom::Condition::GetDayName(condition.dayend);
    }
    case 4: return negation + Dicom::tagKeyLogText(condition.tagkey);
    case 5:
        return Dicom::tagKeyLogText(condition.tagkey) + (condition.istrue ? " = " : " != ") + condition.tagcomparevalue;
    default: return "format error [type=UNKNOWN]";
    }
}

bool IsValidConditionTag(const std::string& text)
{
    const size_t comma = text.find(',');
    // The split is at the first comma and both parts must be hex only, so a second comma or any
    // blank fails.
    return comma != std::string::npos && IsHexRun(text, 0, comma) && IsHexRun(text, comma + 1, text.size());
}

DcmTagKey ParseConditionTag(const std::string& text)
{
    if (!IsValidConditionTag(text))
        return Dicom::kNoTagKey;
    const size_t comma = text.find(',');
    // The check limits each part to four hex digits, so stoul cannot throw here and the value fits
    // Uint16.
    const auto group = static_cast<Uint16>(std::stoul(text.substr(0, comma), nullptr, 16));
    const auto element = static_cast<Uint16>(std::stoul(text.substr(comma + 1), nullptr, 16));
    return DcmTagKey(group, element);
}

int ReadLeadingNumber(const std::string& text)
{
    // Leading blanks, an optional sign, then digits up to the first non-digit: "12h" gives 12, and
    // text with no digits gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Saturating at INT_MAX + 1 keeps the long long from overflowing; a negative result can
        // then reach INT_MIN while a positive one is clamped to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturated; more digits change nothing
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

ForwardConditionValues LoadConditionValues(const Dicom::Condition& condition)
{
    ForwardConditionValues values;
    // A type outside 0..5 becomes -1, no selection, which CheckConditionValues refuses with
    // "Select a type".
    values.type = condition.type >= 0 && condition.type <= 5 ? condition.type : -1;
    values.isTrue = condition.istrue;
    switch (condition.type) {
    case 0:
    case 1: values.aetitle = condition.aetitle; break;
    case 2:
        values.hourStart = std::to_string(condition.timestart);
        values.hourEnd = std::to_string(condition.timeend);
        break;
    case 3:
        // Days outside 0..6 become -1, so the day combos show no selection.
        values.firstDay = condition.daystart >= 0 && condition.daystart <= 6 ? condition.daystart : -1;
        values.secondDay = condition.dayend >= 0 && condition.dayend <= 6 ? condition.dayend : -1;
        break;
    case 4: values.tag = TagText(condition.tagkey); break;
    case 5:
        values.tag = TagText(condition.tagkey);
        values.compareValue = condition.tagcomparevalue;
        break;
    default: break;
    }
    return values;
}

ConditionFieldLayout ConditionFieldsFor(int type)
{
    // One edit field in use, the second shown greyed.
    auto single = [](const char* label) {
        return ConditionFieldLayout{label, kFieldNotUsed, true, true, true, false, false};
    };
    switch (type) {
    case 0: return single("Source AE Title (supports wildcards)");
    case 1: return single("Destination AE Title (supports wildcards)");
    case 2: return {"From (0-23)", "To (0-23)", true, true, true, true, false};
    case 3: return {"Day of the week - Start", "Day of the week - End", false, false, false, false, true};
    case 4: return single(kTagLabel);
    case 5: return {kTagLabel, "Compare value (supports wildcards)", true, true, true, true, false};
    // Without a type, both fields are labelled as not used.
    default: return {kFieldNotUsed, kFieldNotUsed, true, false, true, false, false};
    }
}

void ShowTypeValues(ForwardConditionValues& values)
{
    // Types 0 and 1 leave the second field as it was, and type 3 fills neither field, since it
    // uses the two day selections.
    switch (values.type) {
    case 0:
    case 1: values.first = values.aetitle; break;
    case 2:
        values.first = values.hourStart;
        values.second = values.hourEnd;
        break;
    case 4:
        values.first = values.tag;
        values.second.clear();
        break;
    case 5:
        values.first = values.tag;
        values.second = values.compareValue;
        break;
    default: break;
    }
}

bool CheckConditionValues(ForwardConditionValues& values, CheckPrompt& prompt)
{
    // Each failure shows one error through the prompt and returns false; the stored per-type texts
    // are copied only after every check passes, so a refused entry leaves them unchanged.
    auto fail = [&prompt](const std::string& text) {
        prompt.Error(text);
        return false;
    };
    switch (values.type) {
    case 0:
    case 1:
        if (values.first.empty())
            return fail("Please, enter an AE title (or use * for all).");
        if (CharacterCount(values.first) > kConditionAETitleLimit)
            return fail("AE title string is limited to 16 characters.");
        values.aetitle = values.first;
        return true;
    case 2:
        if (values.first.empty())
            return fail("Please, enter a value into the 'From' field.");
        // Only the leading number is tested, so "7x" passes as 7; an empty 'To' field is allowed
        // and later means the start hour.
        if (!IsHour(ReadLeadingNumber(values.first)))
            return fail("Please, enter a value into 'From' between 0 and 23.");
        if (!values.second.empty() && !IsHour(ReadLeadingNumber(values.second)))
            return fail("Please, enter a value into the 'To' field between 0 and 23.");
        values.hourStart = values.first;
        values.hourEnd = values.second;
        return true;
    case 3:
        // Only the first day is required; an unselected second day is stored as the first.
        if (values.firstDay < 0)
            return fail("Please, select a day.");
        return true;
    case 4:
        if (!IsValidConditionTag(values.first))
            return fail(Replace("The DICOM tag '%s' has a wrong format. (Correct format 'gggg,eeee' and g and e are "
                                "hexadecimal digits)",
                                "%s", values.first));
        values.tag = values.first;
        return true;
    case 5:
        if (!IsValidConditionTag(values.first))
            return fail(Replace("The DICOM tag '%s' has a wrong format. (Correct format is 'gggg,eeee' with g and e "
                                "being hexadecimal digits)",
                                "%s", values.first));
        if (values.second.empty())
            return fail("The compare value is empty. Enter a value or use * (for all).");
        values.tag = values.first;
        values.compareValue = values.second;
        return true;
    default: return fail("Select a type");
    }
}

void StoreConditionValues(const ForwardConditionValues& values, Dicom::Condition& condition)
{
    // The type is written first and istrue last; the fields of other types keep their earlier
    // values in the record.
    condition.type = values.type;
    switch (values.type) {
    case 0:
    case 1: condition.aetitle = values.aetitle; break;
    case 2:
        condition.timestart = ReadLeadingNumber(values.hourStart);
        // An empty 'To' gives a one-hour range: start 8 stores 8 and 8, shown as "8:00:00 -
        // 8:59:59".
        condition.timeend = values.hourEnd.empty() ? condition.timestart : ReadLeadingNumber(values.hourEnd);
        break;
    case 3:
        condition.daystart = values.firstDay;
        condition.dayend = values.secondDay < 0 ? values.firstDay : values.secondDay;
        break;
    // The tag text passed the check, so the parse gives the entered key; text that fails the check
    // would store (ffff,ffff).
    case 4: condition.tagkey = ParseConditionTag(values.tag); break;
    case 5:
        condition.tagkey = ParseConditionTag(values.tag);
        condition.tagcomparevalue = values.compareValue;
        break;
    default: break;
    }
    condition.istrue = values.isTrue;
}

} // namespace Telvane
