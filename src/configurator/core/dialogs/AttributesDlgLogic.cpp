/*
 * Builds the rows of a rule's action and condition lists, the enabled state of the list commands,
 * and the logic check and store of the rule dialog's OK. Rows point at the list's objects without
 * owning them.
 */
#include "configurator/core/dialogs/AttributesDlgLogic.h"

#include "configurator/core/controls/CheckPrompt.h"

namespace Telvane {

namespace {

template <class T, class List>
std::vector<EntryRow<T>> EntryRows(List& list)
{
    std::vector<EntryRow<T>> rows;
    for (const auto& entry : list) {
        // The number is taken before the push, so the first row is "1". Null entries are numbered
        // too, which keeps each number equal to its list position.
        EntryRow<T> row{std::to_string(rows.size() + 1), {}, entry.get()};
        if (entry)
            row.description = entry->getDescription();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::string DeleteQuestion(const std::string& what, int position)
{
    return "Do you really want to delete the " + what + " '" + std::to_string(position) + "'?";
}

std::vector<EntryRow<Dicom::DcmAttributeAction>> ActionRows(Dicom::DcmAttributeActions& actions)
{
    return EntryRows<Dicom::DcmAttributeAction>(actions);
}

std::vector<EntryRow<Dicom::DcmAttributeCondition>> ConditionRows(Dicom::DcmAttributeConditions& conditions)
{
    return EntryRows<Dicom::DcmAttributeCondition>(conditions);
}

RuleDialogStates RuleDialogButtonStates(bool oneActionSelected, bool oneConditionSelected)
{
    return {oneActionSelected, oneActionSelected,    oneActionSelected,
            oneActionSelected, oneConditionSelected, oneConditionSelected};
}

std::optional<int> LogicIndex(int listType)
{
    // List type 0 maps to index 0 and 1 to 1; any other value, for example 2, gives none, which
    // CheckRuleLogic then rejects.
    if (listType == 0 || listType == 1)
        return listType;
    return std::nullopt;
}

bool CheckRuleLogic(std::optional<int> logicIndex, CheckPrompt& prompt)
{
    // The range check also rejects an index that did not come through LogicIndex.
    if (!logicIndex || *logicIndex < 0 || *logicIndex > 1) {
        prompt.Error("Please, select logic for the condition list.");
        return false;
    }
    return true;
}

void StoreRule(Dicom::DcmAttribute& rule, std::string name, std::string description, int logicIndex)
{
    rule.SetName(std::move(name));
    rule.SetDescription(std::move(description));
    rule.GetConditions().setListType(logicIndex);
}

} // namespace Telvane
