/*
 * Connects the attribute action dialog to the action objects. ActionFormValuesOf reads a typed
 * action into form values. CheckActionValues validates edited values in a fixed order through the
 * prompt and stops at the first error or declined question. StoreActionValues or
 * CreateActionFromValues writes the values back. Each type-specific step first casts to the
 * action's class; when the object does not match its type number, reading yields no values and
 * storing leaves that type's own fields untouched.
 */
#include "configurator/core/dialogs/AttributeActionDlgLogic.h"

#include <cstdio>
#include <limits>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "Dicom/attributes/actions/DcmAttributeActionLeadingZeros.h"
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "Dicom/attributes/actions/DcmAttributeActionSuffix.h"
#include "configurator/core/controls/CheckPrompt.h"
#include "configurator/core/controls/TagText.h"

namespace Telvane {

namespace {

using Action = Dicom::DcmAttributeAction;

// Characters (code points) of a UTF-8 text.
std::uint64_t CharacterCount(const std::string& utf8)
{
    std::uint64_t count = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx), so "é" (C3 A9) counts once and
    // a value is measured in characters, not bytes.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Checks the value of an "Add tag" action: not empty, and not longer than its VR allows (a
// question each; Yes goes on).
bool CheckAddValue(const AttributeActionValues& values, CheckPrompt& prompt)
{
    // The empty-value question comes first. Answering Yes still leads to the length test, which an
    // empty value always passes.
    if (values.addValue.empty() &&
        !prompt.Confirm("The action will add an empty attribute (data element). This may result in an "
                        "violation of the DICOM standard depending on the object definition (IOD), e.g. "
                        "for data elements of type 1. Do you want to continue?"))
        return false;
    const DcmTag tag(values.tagGroup, values.tagElement);
    // The VR comes from the dictionary entry of the target tag, and its maximum value length
    // bounds the character count.
    const DcmVR vr = tag.getVR();
    const Uint32 maximum = vr.getMaxValueLength();
    if (CharacterCount(values.addValue) > maximum) {
        char question[512];
        std::snprintf(question, sizeof question,
                      "The value of the inserted attribute is longer than allowed for VR=%s (allowed: %lu). "
                      "The value will be truncated to the allowed length. Do you want to continue?",
                      vr.getVRName(), static_cast<unsigned long>(maximum));
        if (!prompt.Confirm(question))
            return false;
    }
    return true;
}

bool CheckReplaceTag(const AttributeActionValues::ReplaceTag& form, CheckPrompt& prompt)
{
    // Checks run in the order the form shows them, and only the first failure is reported. The
    // sequence checks apply only when the source lies inside a sequence.
    if (!IsValidTag(form.group, form.element)) {
        prompt.Error("Please, enter a valid source attribute tag.");
        return false;
    }
    if (form.inSequence && !IsValidSequenceTag(form.seqGroup, form.seqElement)) {
        prompt.Error("Please, enter a valid source sequence tag.");
        return false;
    }
    // A stored item below 1, such as the 0 or negative numbers that stand for a new item, leaves
    // the item field empty, so it is refused here.
    if (form.inSequence && form.item < kMinItemNumber) {
        prompt.Error("Please, enter a valid source sequence item (1-999).");
        return false;
    }
    if (form.useSourceExpression && form.sourceExpression.empty()) {
        prompt.Error("Please, add a regular expression for the source attribute value.");
        return false;
    }
    if (form.useReplaceExpression && form.replaceExpression.empty()) {
        prompt.Error("Please, add a regular expression for the replacement.");
        return false;
    }
    return true;
}

template <class Typed>
Typed* As(Action& action)
{
    // dynamic_cast yields null when the object is not of the requested class, and every caller
    // tests for that.
    return dynamic_cast<Typed*>(&action);
}

template <class Typed>
const Typed* As(const Action& action)
{
    return dynamic_cast<const Typed*>(&action);
}

} // namespace

AttributeActionFieldStates ActionFieldStates(int type, bool inSequence)
{
    // ConvertToUtf8 names no target tag, so all three states are off for it. For every other type
    // the first two are on, and the third also needs inSequence.
    const bool target = type != Action::ConvertToUtf8;
    return {target, target, target && inSequence};
}

bool ActionTypeHasForm(int type)
{
    // True for the types from Add through LeadingZeros in the enumeration's order, except Delete
    // and NewUID.
    return type >= Action::Add && type <= Action::LeadingZeros && type != Action::Delete && type != Action::NewUID;
}

bool CheckActionValues(const AttributeActionValues& values, CheckPrompt& prompt)
{
    // The shared tag checks are skipped for ConvertToUtf8, matching the fields ActionFieldStates
    // turns off.
    if (values.type != Action::ConvertToUtf8) {
        if (!IsValidTag(values.tagGroup, values.tagElement)) {
            prompt.Error("Please, enter a valid attribute tag.");
            return false;
        }
        if (values.inSequence && !IsValidSequenceTag(values.seqGroup, values.seqElement)) {
            prompt.Error("Please, enter a valid sequence tag.");
            return false;
        }
        if (values.inSequence && values.item < kMinItemNumber) {
            prompt.Error("Please, enter a sequence item (1-999).");
            return false;
        }
    }
    switch (values.type) {
    case Action::Add: return CheckAddValue(values, prompt);
    case Action::Prefix:
        if (values.prefixValue.empty()) {
            prompt.Error("Please, add a prefix.");
            return false;
        }
        return true;
    case Action::Suffix:
        if (values.suffixValue.empty()) {
            prompt.Error("Please, add a suffix.");
            return false;
        }
        return true;
    case Action::ReplaceFromString:
        // An empty replacement is allowed after a Yes. An empty expression is only refused when
        // the expression is in use.
        if (values.replaceString.value.empty() &&
            !prompt.Confirm("The action will replace the data element with an empty string. Continue?"))
            return false;
        if (values.replaceString.useExpression && values.replaceString.expression.empty()) {
            prompt.Error("Please, add a regular expression.");
            return false;
        }
        return true;
    case Action::ReplaceFromSource: return CheckReplaceTag(values.replaceTag, prompt);
    case Action::Clear:
        // "All" needs no count; otherwise the count must lie between 1 and 65535.
        if (values.clear.all)
            return true;
        if (values.clear.count == 0) {
            prompt.Error("Please, enter a count value greater than zero.");
            return false;
        }
        if (values.clear.count >= 65536) {
            prompt.Error("Please, enter a count value smaller than 65536.");
            return false;
        }
        return true;
    case Action::LeadingZeros:
        if (values.zerosLength == 0) {
            prompt.Error("Please, enter a length greater than 0.");
            return false;
        }
        return true;
    // Delete, NewUID, ConvertToUtf8 and any other type have no further checks.
    default: return true;
    }
}

std::optional<AttributeActionValues> ActionFormValuesOf(const Action& action)
{
    AttributeActionValues values;
    // Only the type and the type's own fields are read. The description, tag and sequence fields
    // keep the defaults of AttributeActionValues.
    values.type = action.getType();
    switch (values.type) {
    case Action::Add:
        if (const auto* add = As<Dicom::DcmAttributeActionAdd>(action)) {
            values.addValue = add->getTagValue();
            return values;
        }
        return std::nullopt;
    case Action::Prefix:
        if (const auto* prefix = As<Dicom::DcmAttributeActionPrefix>(action)) {
            values.prefixValue = prefix->getPrefix();
            return values;
        }
        return std::nullopt;
    case Action::Suffix:
        if (const auto* suffix = As<Dicom::DcmAttributeActionSuffix>(action)) {
            values.suffixValue = suffix->getSuffix();
            return values;
        }
        return std::nullopt;
    case Action::ReplaceFromString:
        if (const auto* replace = As<Dicom::DcmAttributeActionReplaceFromString>(action)) {
            values.replaceString.value = replace->getSourceString();
            values.replaceString.useExpression = replace->getUseRegexReplace();
            values.replaceString.expression = replace->getRegexReplace();
            return values;
        }
        return std::nullopt;
    case Action::ReplaceFromSource:
        if (const auto* replace = As<Dicom::DcmAttributeActionReplaceFromSource>(action)) {
            auto& form = values.replaceTag;
            form.group = replace->getSourceTagKey().getGroup();
            form.element = replace->getSourceTagKey().getElement();
            // kNoTagKey as the source sequence key means no sequence, and then the form's sequence
            // fields keep their defaults.
            form.inSequence = replace->getSourceSeqKey() != Dicom::kNoTagKey;
            if (form.inSequence) {
                form.seqGroup = replace->getSourceSeqKey().getGroup();
                form.seqElement = replace->getSourceSeqKey().getElement();
                form.item = replace->getSourceSeqItem();
            }
            form.useSourceExpression = replace->getUseRegexSource();
            form.sourceExpression = replace->getRegexSource();
            form.format = replace->getReplaceSource();
            form.useReplaceExpression = replace->getUseRegexReplace();
            form.replaceExpression = replace->getRegexReplace();
            return values;
        }
        return std::nullopt;
    case Action::Clear:
        if (const auto* clear = As<Dicom::DcmAttributeActionClear>(action)) {
            values.clear.start = clear->getStart();
            values.clear.count = clear->getCount();
            // Start 0 with the largest 64-bit count is how StoreActionValues stores "all", so the
            // flag round-trips. Start and count are copied as well.
            values.clear.all = clear->getStart() == 0 && clear->getCount() == std::numeric_limits<std::uint64_t>::max();
            return values;
        }
        return std::nullopt;
    case Action::LeadingZeros:
        if (const auto* zeros = As<Dicom::DcmAttributeActionLeadingZeros>(action)) {
            values.zerosLength = zeros->getCount();
            return values;
        }
        return std::nullopt;
    // Types without their own fields have nothing to read and always give values.
    default: return values;
    }
}

void StoreActionValues(const AttributeActionValues& values, Action& action)
{
    action.setDescription(values.description);
    action.setTagKey(DcmTagKey(values.tagGroup, values.tagElement));
    // Outside a sequence the key is reset to kNoTagKey and the item to 0, so an earlier sequence
    // setting does not linger.
    if (values.inSequence) {
        action.setSeqKey(DcmTagKey(values.seqGroup, values.seqElement));
        action.setSeqItem(values.item);
    } else {
        action.setSeqKey(Dicom::kNoTagKey);
        action.setSeqItem(0);
    }

    switch (action.getType()) {
    case Action::Add:
        // A failed cast silently skips the type's own fields, while the common fields above are
        // already stored.
        if (auto* add = As<Dicom::DcmAttributeActionAdd>(action))
            add->setTagValue(values.addValue);
        break;
    case Action::Prefix:
        if (auto* prefix = As<Dicom::DcmAttributeActionPrefix>(action))
            prefix->setPrefix(values.prefixValue);
        break;
    case Action::Suffix:
        if (auto* suffix = As<Dicom::DcmAttributeActionSuffix>(action))
            suffix->setSuffix(values.suffixValue);
        break;
    case Action::ReplaceFromString:
        if (auto* replace = As<Dicom::DcmAttributeActionReplaceFromString>(action)) {
            replace->setSourceString(values.replaceString.value);
            replace->setUseRegexReplace(values.replaceString.useExpression);
            replace->setRegexReplace(values.replaceString.expression);
        }
        break;
    case Action::ReplaceFromSource:
        if (auto* replace = As<Dicom::DcmAttributeActionReplaceFromSource>(action)) {
            const auto& form = values.replaceTag;
            replace->setSourceTagKey(DcmTagKey(form.group, form.element));
            if (form.inSequence) {
                replace->setSourceSeqKey(DcmTagKey(form.seqGroup, form.seqElement));
                replace->setSourceSeqItem(form.item);
            } else {
                replace->setSourceSeqKey(Dicom::kNoTagKey);
                replace->setSourceSeqItem(0);
            }
            replace->setUseRegexSource(form.useSourceExpression);
            replace->setRegexSource(form.sourceExpression);
            replace->setReplaceSource(form.format);
            replace->setUseRegexReplace(form.useReplaceExpression);
            replace->setRegexReplace(form.replaceExpression);
        }
        break;
    case Action::Clear:
        if (auto* clear = As<Dicom::DcmAttributeActionClear>(action)) {
            // With all set, start 0 and the largest count are stored whatever the form holds, so
            // start 5 with all becomes start 0.
            clear->setStart(values.clear.all ? 0 : values.clear.start);
            clear->setCount(values.clear.all ? std::numeric_limits<std::uint64_t>::max() : values.clear.count);
        }
        break;
    case Action::LeadingZeros:
        if (auto* zeros = As<Dicom::DcmAttributeActionLeadingZeros>(action))
            zeros->setCount(values.zerosLength);
        break;
    default: break;
    }
}

std::unique_ptr<Action> CreateActionFromValues(const AttributeActionValues& values)
{
    // A null result from the factory is returned as it is. Otherwise the caller owns an action
    // already filled from values.
    auto action = Dicom::DcmAttributeActionFactory::create(0, static_cast<Action::Type>(values.type));
    if (action)
        StoreActionValues(values, *action);
    return action;
}

} // namespace Telvane
