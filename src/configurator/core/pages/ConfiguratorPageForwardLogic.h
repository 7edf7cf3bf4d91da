#pragma once
// The "Forward rules" page without its widgets: the rows of the rule list, which controls are
// enabled, the status set by a row's check box, and the page's message and question.

#include <string>
#include <vector>

namespace Dicom {
class Rule;
class RuleList;
} // namespace Dicom

namespace Telvane {

// One row of the rule list: the check box, the texts of the Description, Type and Destination
// columns, and the rule it shows.
struct ForwardRuleRow {
    bool checked;
    std::string description;
    std::string type;
    std::string destination;
    const Dicom::Rule* rule;
};
// The rows in list order; none while forwarding is off (the rules stay in the configuration).
std::vector<ForwardRuleRow> ForwardRuleRows(bool forwardingOn, const Dicom::RuleList& rules);

// The index of the rule a row shows, found by its address; -1 when it is no longer in the list.
// The address is only compared, never followed.
int RuleIndexOf(const Dicom::RuleList& rules, const void* rule);

// A row's check box changed: the rule with that index gets status 1 (set) or 0 (clear). False
// when the rule is gone.
bool SetRuleChecked(Dicom::RuleList& rules, int ruleIndex, bool checked);

struct ForwardPageControls {
    bool list;
    bool add;
    bool edit; // also Delete
};
ForwardPageControls ForwardPageControlsFor(bool forwardingOn, bool rowSelected);

inline constexpr const char* kNoModalitiesMessage =
    "No modalities defined. Please, define at least one modality before setting up any forward rules.";
// "Do you really want to delete the forward rule '<position>' and its subrules?"
std::string DeleteRuleQuestion(int rowPosition);

} // namespace Telvane
