#pragma once
// "Add/Edit a attribute rule" without its widgets: the rows of a rule's action and condition
// lists, which commands are enabled, the logic and what OK stores; and the questions and list
// operations (find, remove, move up and down) on the owning lists that the Attributes page uses
// too. Objects are found by address; the lists own them (unique pointers), so a removed object
// is destroyed exactly once and a moved one is never copied.

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dicom/attributes/DcmAttributeList.h"
#include "Dicom/attributes/DcmAttributes.h"

namespace Telvane {

class CheckPrompt;

// ---- the rule dialog

// One row of an action or condition list: "#" and the description of the object it shows (a
// null entry shows an empty description and no object).
template <class T>
struct EntryRow {
    std::string number;
    std::string description;
    T* entry;
};
std::vector<EntryRow<Dicom::DcmAttributeAction>> ActionRows(Dicom::DcmAttributeActions& actions);
std::vector<EntryRow<Dicom::DcmAttributeCondition>> ConditionRows(Dicom::DcmAttributeConditions& conditions);

// Edit, Delete, Up and Down of the actions need exactly one selected action row; Edit and
// Delete of the conditions one condition row. The Add buttons are always enabled.
struct RuleDialogStates {
    bool editAction;
    bool deleteAction;
    bool actionUp;
    bool actionDown;
    bool editCondition;
    bool deleteCondition;
};
RuleDialogStates RuleDialogButtonStates(bool oneActionSelected, bool oneConditionSelected);

// The logic box's index for a list type: 0 AND, 1 OR; none for any other type.
std::optional<int> LogicIndex(int listType);
// OK of the rule dialog: a logic must be chosen ("Please, select logic for the condition
// list."). The name may be empty.
bool CheckRuleLogic(std::optional<int> logicIndex, CheckPrompt& prompt);
// Writes what the rule dialog's OK stores: name, description and the list type (the logic
// index).
void StoreRule(Dicom::DcmAttribute& rule, std::string name, std::string description, int logicIndex);

// ---- questions and list operations by address; null (or an object not in the list) changes
// nothing

// "Do you really want to delete the <what> '<position>'?" (what: "attribute", "action",
// "condition"; position counted from 1).
std::string DeleteQuestion(const std::string& what, int position);

// The position of entry in the list; end() for null or an object not in it.
template <class T>
typename Dicom::DcmAttributeList<T>::List::iterator FindEntry(Dicom::DcmAttributeList<T>& list, const T* entry)
{
    auto& items = list.list();
    if (entry == nullptr)
        return items.end();
    return std::find_if(items.begin(), items.end(), [entry](const auto& p) { return p.get() == entry; });
}

// Destroys the entry holding entry; false when it is not in the list.
template <class T>
bool RemoveEntry(Dicom::DcmAttributeList<T>& list, const T* entry)
{
    auto& items = list.list();
    const auto found = FindEntry(list, entry);
    if (found == items.end())
        return false;
    items.erase(found);
    return true;
}

// Moves entry in front of its predecessor (a splice; nothing is copied); false for the first
// entry.
template <class T>
bool MoveEntryUp(Dicom::DcmAttributeList<T>& list, const T* entry)
{
    auto& items = list.list();
    const auto found = FindEntry(list, entry);
    if (found == items.end() || found == items.begin())
        return false;
    items.splice(std::prev(found), items, found);
    return true;
}

// Moves entry behind its successor; false for the last entry.
template <class T>
bool MoveEntryDown(Dicom::DcmAttributeList<T>& list, const T* entry)
{
    auto& items = list.list();
    const auto found = FindEntry(list, entry);
    if (found == items.end() || std::next(found) == items.end())
        return false;
    items.splice(found, items, std::next(found));
    return true;
}

} // namespace Telvane
