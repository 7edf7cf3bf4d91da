#pragma once
// The "AE title mapping" page without its widgets: the rows the list shows and which commands
// are enabled. The entry dialog's half is dialogs/MappingDlgLogic.h, the list's order
// pages/MappingListCtrlLogic.h.

#include <string>
#include <vector>

#include "configurator/core/pages/MappingListCtrlLogic.h"

class DcmConfiguration;

namespace Telvane {

// The rows in map order; none while the mapping is switched off (its entries stay).
std::vector<MappingRow> MappingRows(const DcmConfiguration& configuration);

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

} // namespace Telvane
