#pragma once
// The "DICOM Modalities" page without its widgets: the columns of the modality list, the text of
// each cell, the list's sort order, and the page's questions and messages.

#include <string>

#include "config/DcmEntities.h"

namespace telvane {

enum EntityColumn : int {
    kEntityColumnName = 0,
    kEntityColumnAETitle = 1,
    kEntityColumnHostName = 2,
    kEntityColumnPort = 3,
    kEntityColumnSyntax = 4,
    kEntityColumnCount = 5,
};
inline constexpr const char* kEntityColumnTitles[kEntityColumnCount] = {"Name", "AE Title", "Hostname", "Port",
                                                                         "Preferred TS"};
inline constexpr int kEntityColumnWidths[kEntityColumnCount] = {130, 100, 100, 45, 150};

// The preferred-syntax column: the syntax's name when the modality converts, else
// "Same as received".
std::string EntitySyntaxText(const DcmEntity& entity);
// The text of a cell (UTF-8); the port in decimal. Empty for a column outside the list.
std::string EntityColumnText(const DcmEntity& entity, int column);

// The list's order by a column: the texts case-insensitively (CompareStringsNoCase), the port
// numerically. 0 for a missing entity or a column outside the list.
int CompareEntities(const DcmEntity* first, const DcmEntity* second, int column);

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
inline bool EntityCommandActs(int selectedRows) { return selectedRows == 1; }

// Edit found no modality to update.
std::string ModalityNotFoundMessage(const std::string& aetitle);

} // namespace telvane
