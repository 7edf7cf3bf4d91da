#pragma once
// The forward rule condition dialog without its widgets: a condition's text in the rule dialog's
// list, the tag text of the tag fields, the values of the dialog's fields, which fields each
// condition type uses and what they are labelled, the ordered checks of OK, and the writing of
// the values into a condition.

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctagkey.h>

namespace Dicom {
class Condition;
}

namespace Telvane {

class CheckPrompt;

// A condition as the rule dialog lists it: "SourceAE = CT*", "NOT 22:00:00 - 6:59:59",
// "Friday - Monday", "(0010,0020) = *"; "format error [type=UNKNOWN]" for an unknown type.
std::string FormatCondition(const Dicom::Condition& condition);

// A tag typed as "gggg,eeee": one to four hexadecimal digits on each side of one comma ("10,20"
// is (0010,0020)). Longer parts are refused rather than cut to four digits.
bool IsValidConditionTag(const std::string& text);
// The tag of a valid tag text; (ffff,ffff) for any other text.
DcmTagKey ParseConditionTag(const std::string& text);

// A number field read as the C library's atoi reads it: blanks, an optional sign, then the
// leading digits; 0 when there are none. Values past the int range saturate, so they never come
// back inside a small range.
int ReadLeadingNumber(const std::string& text);

// The dialog's fields. first/second are the two edit fields as typed; the held texts are what
// each type shows in them when it is chosen (set when the dialog opens on a condition and when OK
// passes); the weekday lists hold -1 when nothing is chosen.
struct ForwardConditionValues {
    int type = -1; // index of the type list: the condition type 0..5, -1 none
    bool isTrue = true;
    std::string first;  // the first value field
    std::string second; // the second value field
    int firstDay = -1;
    int secondDay = -1;
    std::string hourStart;
    std::string hourEnd;
    std::string aetitle;
    std::string tag;
    std::string compareValue;
};

inline constexpr int kConditionAETitleLimit = 16; // characters

// The dialog's fields for a condition being edited: type, check, and the held texts (or weekday
// indexes) of its type.
ForwardConditionValues LoadConditionValues(const Dicom::Condition& condition);

// What the two value rows of the dialog show for a type.
struct ConditionFieldLayout {
    std::string firstLabel;
    std::string secondLabel;
    bool firstEditShown;
    bool firstEditEnabled;
    bool secondEditShown;
    bool secondEditEnabled;
    bool dayListsShown;
};
ConditionFieldLayout ConditionFieldsFor(int type);

// The type changed (or the dialog opens): the edit fields take the held texts of the type
// (types 0 and 1 leave the second field as it is; type 4 empties it; type 3 and none leave both).
void ShowTypeValues(ForwardConditionValues& values);

// The checks of OK in their order; the first that fails shows its error through prompt and gives
// false. When all pass, the held texts of the type take the typed values.
bool CheckConditionValues(ForwardConditionValues& values, CheckPrompt& prompt);

// Writes the values into the condition: the type, the fields of that type (an empty "To" gives a
// one-hour window, an unset second weekday a one-day window) and the check. Fields the type
// does not use keep their values.
void StoreConditionValues(const ForwardConditionValues& values, Dicom::Condition& condition);

} // namespace Telvane
