#pragma once
// The "DICOM Modalities" page without its widgets: which commands are enabled, and the page's
// questions and messages. Its list's columns and order are pages/EntityListCtrlLogic.h.

#include <string>

namespace Telvane {

// The Delete question. A modality that is the destination of forward rules says how many and
// that they are deleted with it.
std::string DeleteModalityQuestion(const std::string& alias, const std::string& aetitle, int forwardRules);
// Which page commands are enabled by the number of selected rows: the buttons Edit and Delete,
// and the context menu's Edit, Delete, Network Ping and DICOM Echo, with any row selected (Add
// always). A command itself acts only on exactly one selected row (EntityCommandActs).
struct EntityCommands {
    bool edit = false;
    bool remove = false;
    bool ping = false;
    bool echo = false;
};
EntityCommands EntityCommandsFor(int selectedRows);
inline bool EntityCommandActs(int selectedRows)
{
    return selectedRows == 1;
}

// Edit found no modality to update.
std::string ModalityNotFoundMessage(const std::string& aetitle);

} // namespace Telvane
