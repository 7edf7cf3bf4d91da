/*
 * Turns a forward rule and its condition list into the rule dialog's rows and field values, and
 * writes the fields back into the rule. Each row numbers its condition from 1 and keeps that
 * condition's address, which ConditionIndexOf later matches to give the condition's own index. A
 * destination is a position in the entity list: DestinationAliases shows it, DestinationIndexFor
 * finds it by AE title, and DestinationEntity turns it back into the entity. LoadRuleValues fills
 * the fields, and StoreRuleValues writes them after CheckRuleValues has run the checks of OK.
 */
#include "configurator/core/dialogs/ForwardDlgLogic.h"

#include "configurator/core/controls/CheckPrompt.h"
#include "configurator/core/dialogs/ForwardConditionDlgLogic.h"
#include "Dicom/config/DcmEntities.h"
#include "Dicom/config/DcmForwardRule.h"

#include <iterator>

namespace Telvane {

std::vector<ConditionRow> ConditionRows(const Dicom::ConditionList& conditions)
{
    std::vector<ConditionRow> rows;
    int position = 0;
    // The position is incremented before use, so the first row reads "1". Each row holds the
    // condition's address, not a copy of it.
    for (const Dicom::Condition& condition : conditions)
        rows.push_back({std::to_string(++position), Dicom::Condition::GetTypeName(condition.type),
                        FormatCondition(condition), &condition});
    return rows;
}

// Matches by address only and returns the condition's stored index field, not the loop position.
// The void pointer lets a row's stored item data be passed in directly.
int ConditionIndexOf(const Dicom::ConditionList& conditions, const void* condition)
{
    for (const Dicom::Condition& entry : conditions)
        if (&entry == condition)
            return entry.index;
    return -1;
}

std::vector<std::string> DestinationAliases(const DcmEntities& entities)
{
    std::vector<std::string> aliases;
    for (const DcmEntity& entity : entities.entitylist)
        aliases.push_back(entity.alias);
    return aliases;
}

int DestinationIndexFor(const DcmEntities& entities, const std::string& aetitle)
{
    // An empty title returns -1 before the search, so an entity with an empty AE title is never
    // chosen. When titles are duplicated, the first entity in the list wins.
    if (aetitle.empty())
        return -1;
    int position = 0;
    for (const DcmEntity& entity : entities.entitylist) {
        if (entity.aetitle == aetitle)
            return position;
        ++position;
    }
    return -1;
}

const DcmEntity* DestinationEntity(const DcmEntities& entities, int destination)
{
    // Negatives are ruled out before the cast to size_t, so -1 cannot wrap into a huge position
    // that passes the size test.
    if (destination < 0 || static_cast<size_t>(destination) >= entities.entitylist.size())
        return nullptr;
    return &*std::next(entities.entitylist.begin(), destination);
}

ForwardRuleValues LoadRuleValues(const Dicom::Rule& rule, const DcmEntities& entities)
{
    ForwardRuleValues values;
    // Any nonzero status counts as enabled, so status 2 also gives true. A type or list type
    // outside 0..1 becomes -1, so its list shows no selection.
    values.enabled = rule.status != 0;
    values.description = rule.description;
    values.type = rule.type == 0 || rule.type == 1 ? rule.type : -1;
    values.destination = DestinationIndexFor(entities, rule.aetitle);
    const int listType = rule.conditions->GetListType();
    values.logic = listType == 0 || listType == 1 ? listType : -1;
    return values;
}

ForwardRuleControls ForwardRuleControlsFor(bool enabled, int type, bool conditionSelected)
{
    const bool conditions = enabled && type == 1;
    // The edit buttons need the condition list enabled as well. For example, enabled with type 0
    // gives {true, false, false} whatever the selection.
    return {enabled, conditions, conditions && conditionSelected};
}

bool CheckRuleValues(const ForwardRuleValues& values, CheckPrompt& prompt)
{
    if (values.type < 0) {
        prompt.Error("Please, select a type.");
        return false;
    }
    if (values.destination < 0) {
        prompt.Error("Please, select a destination.");
        return false;
    }
    // The logic is checked only for a conditional rule, so type 0 passes with any logic value.
    if (values.type == 1 && values.logic < 0) {
        prompt.Error("Please, select logic for the condition list.");
        return false;
    }
    return true;
}

void StoreRuleValues(const ForwardRuleValues& values, const DcmEntities& entities, Dicom::Rule& rule)
{
    rule.status = values.enabled ? 1 : 0;
    rule.description = values.description;
    rule.type = values.type;
    // The list type is written for every type, and then an "Always" rule's conditions are cleared.
    // With no destination chosen, DestinationEntity gives null and the rule keeps its earlier AE
    // title.
    rule.conditions->SetListType(values.logic);
    if (values.type != 1)
        rule.conditions->clear();
    if (const DcmEntity* entity = DestinationEntity(entities, values.destination))
        rule.aetitle = entity->aetitle;
}

} // namespace Telvane
