#include "dialogs/ForwardDlgLogic.h"

#include "controls/CheckPrompt.h"
#include "dialogs/ForwardConditionDlgLogic.h"
#include "config/DcmConfiguration.h"
#include "config/DcmEntities.h"
#include "config/DcmForwardRule.h"

#include <iterator>

namespace telvane {

std::vector<ForwardRuleRow> ForwardRuleRows(bool forwardingOn, const Dicom::RuleList& rules)
{
    std::vector<ForwardRuleRow> rows;
    if (!forwardingOn)
        return rows;
    for (const Dicom::Rule& rule : rules)
        rows.push_back({rule.status == 1, rule.description, Dicom::Rule::GetTypeName(rule.type), rule.aetitle, &rule});
    return rows;
}

int RuleIndexOf(const Dicom::RuleList& rules, const void* rule)
{
    for (const Dicom::Rule& entry : rules)
        if (&entry == rule)
            return entry.index;
    return -1;
}

bool SetRuleChecked(Dicom::RuleList& rules, int ruleIndex, bool checked)
{
    Dicom::Rule* rule = rules.Find(ruleIndex);
    if (rule == nullptr)
        return false;
    rule->status = checked ? 1 : 0;
    return true;
}

ForwardPageControls ForwardPageControlsFor(bool forwardingOn, bool rowSelected)
{
    return {forwardingOn, forwardingOn, forwardingOn && rowSelected};
}

std::string DeleteRuleQuestion(int rowPosition)
{
    return "Do you really want to delete the forward rule '" + std::to_string(rowPosition + 1) +
           "' and its subrules?";
}

std::vector<ConditionRow> ConditionRows(const Dicom::ConditionList& conditions)
{
    std::vector<ConditionRow> rows;
    int position = 0;
    for (const Dicom::Condition& condition : conditions)
        rows.push_back({std::to_string(++position), Dicom::Condition::GetTypeName(condition.type),
                        FormatCondition(condition), &condition});
    return rows;
}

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
    if (destination < 0 || static_cast<size_t>(destination) >= entities.entitylist.size())
        return nullptr;
    return &*std::next(entities.entitylist.begin(), destination);
}

ForwardRuleValues LoadRuleValues(const Dicom::Rule& rule, const DcmEntities& entities)
{
    ForwardRuleValues values;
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
    rule.conditions->SetListType(values.logic);
    if (values.type != 1)
        rule.conditions->clear();
    if (const DcmEntity* entity = DestinationEntity(entities, values.destination))
        rule.aetitle = entity->aetitle;
}

ForwardSettingsValues LoadForwardSettings(const DcmConfiguration& configuration)
{
    ForwardSettingsValues values;
    values.asynchron = configuration.asynchron;
    values.retries = static_cast<unsigned>(configuration.retries);
    values.waitTime = static_cast<unsigned>(configuration.waittime);
    values.storeFolder = configuration.storefolder;
    return values;
}

bool CheckForwardSettings(const ForwardSettingsValues& values, CheckPrompt& prompt)
{
    if (values.waitTimeEmpty || values.waitTime < kMinForwardWaitTime || values.waitTime > kMaxForwardWaitTime) {
        prompt.Error("Please, enter a value into the 'Waittime before retry' field between 1 and 65535.");
        return false;
    }
    return true;
}

void StoreForwardSettings(const ForwardSettingsValues& values, DcmConfiguration& configuration)
{
    configuration.asynchron = values.asynchron;
    configuration.retries = static_cast<int>(values.retries);
    configuration.waittime = static_cast<int>(values.waitTime);
    configuration.storefolder = values.storeFolder;
}

} // namespace telvane
