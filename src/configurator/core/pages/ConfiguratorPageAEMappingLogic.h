#pragma once
// The "AE title mapping" page and its entry dialog without their widgets: the rows the list
// shows and their order, which commands are enabled, the titles the dialog offers, and the
// dialog's checks of OK.

#include <string>
#include <vector>

class DcmConfiguration;

namespace Dicom {
class DcmAETitleMapping;
}

namespace telvane {

class CheckPrompt;

// One row of the list: column 0 the incoming title, column 1 the outgoing title.
struct MappingRow {
    std::string incoming;
    std::string outgoing;
};
// The rows in map order; none while the mapping is switched off (its entries stay).
std::vector<MappingRow> MappingRows(const DcmConfiguration& configuration);
// The order of the list by a column: CompareStringsNoCase on column 0 or 1; any other column
// compares equal.
int CompareMappingRows(const MappingRow& a, const MappingRow& b, int column);

// Which commands are enabled: the buttons "Add" exactly while the mapping is switched on, "Edit"
// and "Delete" while it is on and a row is selected. The context menu's "&Add" is always
// enabled, its "&Edit" and "&Delete" whenever a row is selected.
struct MappingCommands {
    bool add = false;
    bool edit = false;
    bool remove = false;
};
MappingCommands MappingButtons(bool enabled, bool rowSelected);
MappingCommands MappingMenu(bool rowSelected);

// The question before a delete.
std::string DeleteMappingQuestion(const std::string& incoming);

// The dialog's outgoing field: letters, digits and these characters, at most this many.
inline constexpr char16_t kOutgoingExtraChars[] = u"_";
inline constexpr int kOutgoingTitleLimit = 16;

// The incoming titles the dialog offers: the AE title of every configured entity, in entity-list
// order; when adding (no incoming preset) those already mapped are left out.
std::vector<std::string> MappingIncomingChoices(const DcmConfiguration& configuration, const std::string& incomingPreset);

// The dialog's fields at OK.
struct MappingValues {
    bool incomingChosen = false;  // a title of the list is selected
    std::string incoming;
    std::string outgoing;
    std::string oldIncoming;  // the preset when editing, empty when adding
};
// The checks of OK in their order; the first that fails shows its text through prompt.Error and
// gives false: no incoming title chosen; no outgoing title; both equal (case-sensitive); the
// incoming title is another entry's (the entry edited keeps its own).
bool CheckMappingValues(const MappingValues& values, const Dicom::DcmAETitleMapping& mapping, CheckPrompt& prompt);

} // namespace telvane
