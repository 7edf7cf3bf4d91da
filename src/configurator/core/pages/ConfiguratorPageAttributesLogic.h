#pragma once
// The Attributes page without its widgets: the rows of the rule list, which controls are
// enabled, the selection after a refill, and a new rule. The delete question and the list
// operations it shares with the rule dialog are in dialogs/AttributesDlgLogic.h.

#include <memory>
#include <string>
#include <vector>

#include "Dicom/attributes/DcmAttributes.h"

namespace Telvane {

// One row of the rule list: "#", name, description, the number of conditions and of actions,
// and the rule it shows.
struct RuleRow {
    std::string number;
    std::string name;
    std::string description;
    std::string conditions;
    std::string actions;
    Dicom::DcmAttribute* rule;
};
// The rows of the page's list: one per rule in list order while the rules are enabled, none
// while they are switched off (the rules stay in the configuration).
std::vector<RuleRow> RuleRows(Dicom::DcmAttributes& rules, bool enabled);

// The row to select again after a refill: the remembered row when there was one and it still
// exists, else -1.
int RestoredSelection(int remembered, int rowCount);

// The enabling of the page's controls. The context menu opens only while enabled; its Edit and
// Delete follow the buttons.
struct RulePageStates {
    bool list;
    bool add;
    bool edit;
    bool remove;
    bool test;
};
RulePageStates RulePageControlStates(bool enabled, int rowCount, bool oneSelected);

// A new rule for Add: empty name and description, no actions, no conditions, logic AND.
std::unique_ptr<Dicom::DcmAttribute> NewAttributeRule();

} // namespace Telvane
