#pragma once
// "Add/Edit Forward Rules" without its widgets: the rows of the condition list, the enabling
// rules, the destination choice (shown by alias, kept by entity), the ordered checks of OK and
// the writing of the values into a rule.

#include <string>
#include <vector>

class DcmEntities;
struct DcmEntity;

namespace Dicom {
class Condition;
class ConditionList;
class Rule;
} // namespace Dicom

namespace Telvane {

class CheckPrompt;

// One row of the condition list: "#" (position + 1), type name, the condition's text, and the
// condition it shows.
struct ConditionRow {
    std::string number;
    std::string type;
    std::string pattern;
    const Dicom::Condition* condition;
};
std::vector<ConditionRow> ConditionRows(const Dicom::ConditionList& conditions);
// The index of the condition a row shows, found by its address; -1 when it is no longer there.
int ConditionIndexOf(const Dicom::ConditionList& conditions, const void* condition);

inline constexpr const char* kDeleteConditionQuestion = "Do you really want to delete the condition?";

// The destination list: the aliases of the configured entities, in list order. An entry stands
// for the entity at its position, so two entities that share an alias stay apart.
std::vector<std::string> DestinationAliases(const DcmEntities& entities);
// The entry of the entity with exactly this AE title; -1 for an empty title or none.
int DestinationIndexFor(const DcmEntities& entities, const std::string& aetitle);
// The entity an entry stands for; null for -1 or a position past the list.
const DcmEntity* DestinationEntity(const DcmEntities& entities, int destination);

// The rule dialog's fields: lists hold the selected index, -1 for none.
struct ForwardRuleValues {
    bool enabled = true;
    std::string description;
    int type = -1;        // 0 "Always", 1 "With conditions"
    int destination = -1; // index into DestinationAliases
    int logic = 0;        // 0 "AND", 1 "OR"
};
// The fields for a rule: enabled unless its status is 0 (a new rule opens enabled), its type
// (none outside 0..1), its destination by AE title, its list type (none outside 0..1).
ForwardRuleValues LoadRuleValues(const Dicom::Rule& rule, const DcmEntities& entities);

struct ForwardRuleControls {
    bool description;   // also the type and destination lists
    bool conditions;    // the condition list, the logic list and Add
    bool editCondition; // Edit and Delete
};
ForwardRuleControls ForwardRuleControlsFor(bool enabled, int type, bool conditionSelected);

// The checks of OK in their order (type, destination, logic of a conditional rule); the first
// that fails shows its error through prompt and gives false.
bool CheckRuleValues(const ForwardRuleValues& values, CheckPrompt& prompt);
// Writes the values into the rule: status 1 or 0, description, type, list type, and the AE title
// of the chosen destination's entity (unchanged when there is none). A rule of type "Always"
// keeps no conditions: the dialog does not show them, so they are not saved.
void StoreRuleValues(const ForwardRuleValues& values, const DcmEntities& entities, Dicom::Rule& rule);

} // namespace Telvane
