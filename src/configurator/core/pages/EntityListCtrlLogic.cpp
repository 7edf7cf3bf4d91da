/*
 * Gives the modality list its cell texts and sort order. CompareEntities sorts the text columns by
 * the same text the cells show, so the syntax column sorts by the displayed name or by "Same as
 * received".
 */
#include "configurator/core/pages/EntityListCtrlLogic.h"

#include "configurator/core/controls/SortedListBoxLogic.h"
#include "configurator/core/controls/TransferSyntaxName.h"

namespace Telvane {

std::string EntitySyntaxText(const DcmEntity& entity)
{
    return entity.enableconversion ? GetTransferSyntaxName(entity.preferredsyntax) : std::string("Same as received");
}

std::string EntityColumnText(const DcmEntity& entity, int column)
{
    switch (column) {
    case kEntityColumnName: return entity.alias;
    case kEntityColumnAETitle: return entity.aetitle;
    case kEntityColumnHostName: return entity.hostname;
    case kEntityColumnPort: return std::to_string(entity.port);
    case kEntityColumnSyntax: return EntitySyntaxText(entity);
    default: return {};
    }
}

int CompareEntities(const DcmEntity* first, const DcmEntity* second, int column)
{
    if (first == nullptr || second == nullptr)
        return 0;
    switch (column) {
    case kEntityColumnName:
    case kEntityColumnAETitle:
    case kEntityColumnHostName:
    case kEntityColumnSyntax:
        return CompareStringsNoCase(EntityColumnText(*first, column), EntityColumnText(*second, column));
    // The sign of the difference gives the order: ports 104 and 11112 give a negative result, so
    // 104 sorts first.
    case kEntityColumnPort: return first->port - second->port;
    default: return 0;
    }
}

} // namespace Telvane
