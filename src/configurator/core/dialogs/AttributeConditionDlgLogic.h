#pragma once
// The attribute condition dialog without its widgets: the names of the condition types, the
// values of its fields, the enabling rules by type, the ordered checks of OK, and the writing of
// the values into a condition object (an existing one, or a new one from the condition
// factory).

#include <cstdint>
#include <memory>
#include <string>

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Telvane {

class CheckPrompt;

// The text of a condition type in the type box: "Tag exists", "Tag matches", "Sending AE",
// "Receiving AE"; "Unknown Type" for any other number.
std::string ConditionTypeName(int type);
inline constexpr int kConditionTypeCount = Dicom::DcmAttributeCondition::ReceivingAE + 1;

// Field limits of the dialog.
inline constexpr int kConditionDescriptionLimit = 256;
inline constexpr int kConditionPatternLimit = 10000;

// What the fields hold (numbers as CEditEx::GetValue gives them: an empty field reads 0; texts
// as UTF-8). The defaults are those of a new condition: no type, "Condition is true" ticked,
// item 1.
struct AttributeConditionValues {
    int type = -1; // the selected type; -1: none
    std::string description;
    bool isTrue = true;
    bool isRegex = false;
    std::string pattern;
    std::uint16_t tagGroup = 0;
    std::uint16_t tagElement = 0;
    bool inSequence = false;
    std::uint16_t seqGroup = 0;
    std::uint16_t seqElement = 0;
    int item = 1; // the stored item number itself (TagText.h)
};

// What the dialog shows for an existing condition: its type (-1 for a type outside 0..3 or a
// condition that is not of its type's class), its texts, flags, tag, sequence and item. A type
// outside 0..3 shows the description "ERROR: unknown condition type". "Use regular expression"
// is shown clear for "Tag exists"; without a sequence the item is 1.
AttributeConditionValues ConditionValuesOf(const Dicom::DcmAttributeCondition& condition);

// Which controls are enabled for a type (-1: none chosen) and the state of "In sequence".
struct ConditionControlStates {
    bool description;
    bool isTrue;
    bool isRegex;
    bool pattern;
    bool tagFields;
    bool sequenceBox;
    bool sequenceFields; // the sequence tag and item fields
    bool test;
    bool ok;
};
ConditionControlStates ConditionFieldStates(int type, bool inSequence);

// The checks of OK in their order; the first that fails shows its error through prompt and
// gives false.
bool CheckConditionValues(const AttributeConditionValues& values, CheckPrompt& prompt);

// Writes the values into the condition: description, "Condition is true", the regular-
// expression flag (for every type), then by the condition's own type (when the object is of that
// type's class) the pattern and, for the tag types, the tag with the sequence key and item (with
// "In sequence" clear: (ffff,ffff) and 0).
void StoreConditionValues(const AttributeConditionValues& values, Dicom::DcmAttributeCondition& condition);

// A new condition of values.type from the factory (operation number 0) with the values stored;
// null when the factory gives none.
std::unique_ptr<Dicom::DcmAttributeCondition> CreateConditionFromValues(const AttributeConditionValues& values);

} // namespace Telvane
