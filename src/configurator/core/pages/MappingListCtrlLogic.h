#pragma once
// The list of the AE title mapping page without its widget: a row and the order of the rows by
// a column.

#include <string>

namespace Telvane {

// One row of the list: column 0 the incoming title, column 1 the outgoing title.
struct MappingRow {
    std::string incoming;
    std::string outgoing;
};
// The order of the list by a column: CompareStringsNoCase on column 0 or 1; any other column
// compares equal.
int CompareMappingRows(const MappingRow& a, const MappingRow& b, int column);

} // namespace Telvane
