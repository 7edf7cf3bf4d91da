/*
 * Turns a rule list into the forward page's rows and maps a row back to its rule. Each row keeps
 * its rule's address, RuleIndexOf turns that address into the rule's own index field, and
 * SetRuleChecked finds the rule again by that index to set its status.
 */
#include "configurator/core/pages/ConfiguratorPageForwardLogic.h"

#include "Dicom/config/DcmForwardRule.h"

namespace Telvane {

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
    // The position is zero-based, so row 0 is asked about as rule '1'.
    return "Do you really want to delete the forward rule '" + std::to_string(rowPosition + 1) + "' and its subrules?";
}

} // namespace Telvane
