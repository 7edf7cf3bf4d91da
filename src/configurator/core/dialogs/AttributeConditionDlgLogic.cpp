/*
 * Converts a condition object into the dialog's field values and back, decides which controls are
 * enabled for a type, and runs the checks of OK. The type number chooses the path in every
 * function, but before any downcast IsOfItsClass confirms that the object really is of the class
 * that number names; a mismatched object therefore gets no type-specific fields read or written.
 * The two tag types share the element helpers for the tag, sequence key and item, and the two
 * AE-title types share the match pattern. A new condition comes from the factory and is then
 * filled through the same store path as an existing one.
 */
#include "configurator/core/dialogs/AttributeConditionDlgLogic.h"

#include "Dicom/attributes/conditions/DcmAttributeConditionAETitle.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "configurator/core/controls/CheckPrompt.h"
#include "Dicom/core/DcmUtils.h"
#include "configurator/core/controls/TagText.h"

namespace Telvane {

namespace {

using Condition = Dicom::DcmAttributeCondition;

// The types whose objects carry a target tag, a sequence key and an item.
bool IsTagType(int type)
{
    return type == Condition::Exists || type == Condition::Compare;
}

bool IsTitleType(int type)
{
    return type == Condition::SendingAE || type == Condition::ReceivingAE;
}

// The class that a type number stands for.
bool IsOfItsClass(const Condition& condition)
{
    // A number that does not match the object's class gives false, and so does any number outside
    // the four types, so callers skip every type-specific downcast.
    switch (condition.getType()) {
    case Condition::Exists: return dynamic_cast<const Dicom::DcmAttributeConditionExists*>(&condition) != nullptr;
    case Condition::Compare: return dynamic_cast<const Dicom::DcmAttributeConditionCompare*>(&condition) != nullptr;
    case Condition::SendingAE: return dynamic_cast<const Dicom::DcmAttributeConditionSendingAE*>(&condition) != nullptr;
    case Condition::ReceivingAE:
        return dynamic_cast<const Dicom::DcmAttributeConditionReceivingAE*>(&condition) != nullptr;
    default: return false;
    }
}

void ShowElement(const Dicom::DcmAttributeConditionElement& element, AttributeConditionValues& values)
{
    values.tagGroup = element.getTagKey().getGroup();
    values.tagElement = element.getTagKey().getElement();
    const DcmTagKey& seq = element.getSeqKey();
    // kNoTagKey marks "not in a sequence". The dialog then shows item 1, the default, rather than
    // the stored 0 that StoreElement writes.
    if (seq == Dicom::kNoTagKey) {
        values.inSequence = false;
        values.item = 1;
    } else {
        values.inSequence = true;
        values.seqGroup = seq.getGroup();
        values.seqElement = seq.getElement();
        values.item = element.getSeqItem();
    }
}

// Inverse of ShowElement: with "In sequence" clear it writes kNoTagKey and item 0, which
// ShowElement turns back into a clear box and item 1.
void StoreElement(const AttributeConditionValues& values, Dicom::DcmAttributeConditionElement& element)
{
    element.setTagKey(DcmTagKey(values.tagGroup, values.tagElement));
    if (values.inSequence) {
        element.setSeqKey(DcmTagKey(values.seqGroup, values.seqElement));
        element.setSeqItem(values.item);
    } else {
        element.setSeqKey(Dicom::kNoTagKey);
        element.setSeqItem(0);
    }
}

} // namespace

std::string ConditionTypeName(int type)
{
    switch (type) {
    case Condition::Exists: return "Tag exists";
    case Condition::Compare: return "Tag matches";
    case Condition::SendingAE: return "Sending AE";
    case Condition::ReceivingAE: return "Receiving AE";
    default: return "Unknown Type";
    }
}

AttributeConditionValues ConditionValuesOf(const Condition& condition)
{
    AttributeConditionValues values;
    const int type = condition.getType();
    // The type stays -1, so the dialog shows no type, and only the description carries the error.
    if (type < 0 || type >= kConditionTypeCount) {
        values.description = "ERROR: unknown condition type";
        return values;
    }
    // A mismatched object yields the defaults: type -1, an empty description and "Condition is
    // true" ticked.
    if (!IsOfItsClass(condition))
        return values;
    values.type = type;
    values.description = condition.getDescription();
    values.isTrue = condition.isTrue();
    // Wildcard or expression means nothing to "Tag exists".
    values.isRegex = type != Condition::Exists && condition.isRegex();
    if (IsTagType(type))
        ShowElement(dynamic_cast<const Dicom::DcmAttributeConditionElement&>(condition), values);
    if (type == Condition::Compare)
        values.pattern = dynamic_cast<const Dicom::DcmAttributeConditionCompare&>(condition).getMatch();
    if (IsTitleType(type))
        values.pattern = dynamic_cast<const Dicom::DcmAttributeConditionAETitle&>(condition).getMatch();
    return values;
}

ConditionControlStates ConditionFieldStates(int type, bool inSequence)
{
    // Every control starts enabled and each type turns off what it lacks. For example, Exists with
    // "In sequence" ticked disables the pattern, regex and Test controls but keeps the sequence
    // fields enabled.
    ConditionControlStates states{true, true, true, true, true, true, true, true, true};
    if (type == Condition::Exists) {
        states.isRegex = false;
        states.pattern = false;
        states.test = false;
    } else if (IsTitleType(type)) {
        states.tagFields = false;
        states.sequenceBox = false;
    } else if (type != Condition::Compare) {
        // No type chosen: only the type box and "Test" can be used.
        states = ConditionControlStates{false, false, false, false, false, false, false, true, false};
    }
    // This is computed after the type branches, so the AE-title types and "no type" never enable
    // the sequence fields, even with the box ticked.
    states.sequenceFields = states.sequenceBox && inSequence;
    return states;
}

bool CheckConditionValues(const AttributeConditionValues& values, CheckPrompt& prompt)
{
    const int type = values.type;
    // The order of the checks decides which error is shown. A Compare with an empty pattern and an
    // invalid tag reports the pattern first.
    if (type < 0 || type >= kConditionTypeCount) {
        prompt.Error("Select a condition type.");
        return false;
    }
    if (type == Condition::Compare && values.pattern.empty()) {
        prompt.Error("Please, enter a pattern to be matched with the attribute value.");
        return false;
    }
    if (IsTagType(type)) {
        if (!IsValidTag(values.tagGroup, values.tagElement)) {
            prompt.Error("Please, enter a valid attribute tag.");
            return false;
        }
        if (values.inSequence && !IsValidSequenceTag(values.seqGroup, values.seqElement)) {
            prompt.Error("Please, enter a valid sequence tag.");
            return false;
        }
        // The item is checked only when "In sequence" is ticked; without it StoreElement writes 0
        // whatever the field holds.
        if (values.inSequence && values.item < kMinItemNumber) {
            prompt.Error("Please, enter a sequence item (1-999).");
            return false;
        }
    }
    // The tag types never reach this check, because their pattern check, if any, happened above.
    if (IsTitleType(type) && values.pattern.empty()) {
        prompt.Error("Please, enter a pattern to be matched with the AE title.");
        return false;
    }
    return true;
}

void StoreConditionValues(const AttributeConditionValues& values, Condition& condition)
{
    // These three are written before the class check, so even a mismatched object receives them.
    // The regex flag is written for Exists too, which the dialog shows clear.
    condition.setDescription(values.description);
    condition.setIsTrue(values.isTrue);
    condition.setIsRegex(values.isRegex);
    if (!IsOfItsClass(condition))
        return;
    // The switch uses the object's own type rather than values.type, so it writes only fields that
    // this object has.
    switch (condition.getType()) {
    case Condition::Exists: StoreElement(values, dynamic_cast<Dicom::DcmAttributeConditionExists&>(condition)); break;
    case Condition::Compare: {
        auto& compare = dynamic_cast<Dicom::DcmAttributeConditionCompare&>(condition);
        compare.setMatch(values.pattern);
        StoreElement(values, compare);
        break;
    }
    case Condition::SendingAE:
    case Condition::ReceivingAE:
        dynamic_cast<Dicom::DcmAttributeConditionAETitle&>(condition).setMatch(values.pattern);
        break;
    default: break;
    }
}

std::unique_ptr<Condition> CreateConditionFromValues(const AttributeConditionValues& values)
{
    // The cast to Condition::Type relies on values.type lying in 0..3, which CheckConditionValues
    // enforces. A null result skips the store and is returned as it is.
    auto condition = Dicom::DcmAttributeConditionFactory::create(0, static_cast<Condition::Type>(values.type));
    if (condition)
        StoreConditionValues(values, *condition);
    return condition;
}

} // namespace Telvane
