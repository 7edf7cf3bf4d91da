#pragma once
// The modality list of the "DICOM Modalities" page without its widget: the columns, the text of
// each cell and the list's sort order.

#include <string>

#include "Dicom/config/DcmEntities.h"

namespace Telvane {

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

} // namespace Telvane
