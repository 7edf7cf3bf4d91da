/*
 * Builds the rule rows of the attributes page, restores a remembered selection and sets which
 * controls are enabled. Each row keeps a non-owning pointer into rules, so the rows hold only
 * while that list keeps its rules.
 */
#include "configurator/core/pages/ConfiguratorPageAttributesLogic.h"

namespace Telvane {

std::vector<RuleRow> RuleRows(Dicom::DcmAttributes& rules, bool enabled)
{
    std::vector<RuleRow> rows;
    if (!enabled)
        return rows;
    for (const auto& rule : rules) {
        // The number column counts from 1. A null rule still takes a row and a number, with empty
        // texts.
        RuleRow row{std::to_string(rows.size() + 1), {}, {}, {}, {}, rule.get()};
        if (rule) {
            row.name = rule->GetName();
            row.description = rule->GetDescription();
            row.conditions = std::to_string(rule->GetConditions().size());
            row.actions = std::to_string(rule->GetActions().size());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int RestoredSelection(int remembered, int rowCount)
{
    return remembered >= 0 && remembered < rowCount ? remembered : -1;
}

RulePageStates RulePageControlStates(bool enabled, int rowCount, bool oneSelected)
{
    if (!enabled)
        return {false, false, false, false, false};
    // The last state is true only when there is at least one row.
    return {true, true, oneSelected, oneSelected, rowCount > 0};
}

std::unique_ptr<Dicom::DcmAttribute> NewAttributeRule()
{
    auto rule = std::make_unique<Dicom::DcmAttribute>();
    rule->GetConditions().setListType(0);
    return rule;
}

} // namespace Telvane
