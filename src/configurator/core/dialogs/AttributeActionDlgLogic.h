#pragma once
// The attribute action dialog without its widgets: the values of its fields and of its type
// forms, the enabling rules, the ordered checks of OK, and the writing of the values into an
// action object (an existing one, or a new one from the action factory).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Telvane {

class CheckPrompt;

// What the fields read at OK: numbers as CEditEx::GetValue gives them (an empty field reads 0),
// texts as UTF-8. The defaults are those of a new action (type "Add tag", item 1, Clear 0 and
// 3, Leading zeros 8).
struct AttributeActionValues {
    int type = Dicom::DcmAttributeAction::Add;
    std::string description;
    std::uint16_t tagGroup = 0;
    std::uint16_t tagElement = 0;
    bool inSequence = false;
    std::uint16_t seqGroup = 0;
    std::uint16_t seqElement = 0;
    int item = 1; // the stored item number itself (TagText.h)

    std::string addValue;    // "Add tag"
    std::string prefixValue; // "Prefix"
    std::string suffixValue; // "Suffix"
    struct ReplaceString {
        std::string value; // the new value, or the format of the expression
        bool useExpression = false;
        std::string expression;
    } replaceString;
    struct ReplaceTag {
        std::uint16_t group = 0; // the source tag
        std::uint16_t element = 0;
        bool inSequence = false;
        std::uint16_t seqGroup = 0;
        std::uint16_t seqElement = 0;
        int item = 1;
        bool useSourceExpression = false;
        std::string sourceExpression;
        std::string format; // for the source expression
        bool useReplaceExpression = false;
        std::string replaceExpression;
    } replaceTag;
    struct Clear {
        bool all = false;
        std::uint64_t start = 0;
        std::uint64_t count = 3;
    } clear;
    std::uint64_t zerosLength = 8;
};

// Field ranges of the forms.
inline constexpr int kClearFieldMaximum = 99999;
inline constexpr int kZerosMinimum = 1;
inline constexpr int kZerosMaximum = 32;
inline constexpr int kDescriptionLimit = 256;

// Which fields of the dialog are enabled for a type: the target tag fields and the sequence box
// (all types but "Convert to UTF8"), the sequence tag and item fields (with the box checked).
struct AttributeActionFieldStates {
    bool tagFields;
    bool sequenceBox;
    bool sequenceFields;
};
AttributeActionFieldStates ActionFieldStates(int type, bool inSequence);
// Whether a type has a form of its own (all but "Delete tag", "New UID" and "Convert to UTF8").
bool ActionTypeHasForm(int type);

// The checks of OK in their order; the first that fails shows its error (or a question answered
// No) through prompt and gives false. Questions answered Yes go on (an over-long Add value is
// kept whole).
bool CheckActionValues(const AttributeActionValues& values, CheckPrompt& prompt);

// The form fields of an existing action (addValue .. zerosLength, those of its type), as the
// action dialog's forms show them; none when the object is not of the class its type names (the
// form then keeps what it shows).
std::optional<AttributeActionValues> ActionFormValuesOf(const Dicom::DcmAttributeAction& action);

// Writes the values into the action: description, target tag (as read, also for "Convert to
// UTF8"), sequence key and item (with the box clear: (ffff,ffff) and 0), then the fields of the
// action's own type (by getType, when the object is of that type's class).
void StoreActionValues(const AttributeActionValues& values, Dicom::DcmAttributeAction& action);

// A new action of values.type from the factory (operation number 0) with the values stored;
// null when the factory gives none.
std::unique_ptr<Dicom::DcmAttributeAction> CreateActionFromValues(const AttributeActionValues& values);

} // namespace Telvane
