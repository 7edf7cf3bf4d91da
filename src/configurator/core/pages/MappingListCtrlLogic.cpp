/*
 * Orders the AE title mapping rows by a column, comparing the incoming or outgoing titles
 * case-insensitively.
 */
#include "configurator/core/pages/MappingListCtrlLogic.h"

#include "configurator/core/controls/SortedListBoxLogic.h"

namespace Telvane {

int CompareMappingRows(const MappingRow& a, const MappingRow& b, int column)
{
    switch (column) {
    case 0: return CompareStringsNoCase(a.incoming, b.incoming);
    case 1: return CompareStringsNoCase(a.outgoing, b.outgoing);
    default: return 0;
    }
}

} // namespace Telvane
