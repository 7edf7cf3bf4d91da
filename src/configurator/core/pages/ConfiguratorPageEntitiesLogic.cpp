#include "pages/ConfiguratorPageEntitiesLogic.h"

#include "controls/SortedListBoxLogic.h"
#include "controls/TransferSyntaxName.h"

namespace telvane {

std::string EntitySyntaxText(const DcmEntity& entity)
{
    return entity.enableconversion ? GetTransferSyntaxName(entity.preferredsyntax) : std::string("Same as received");
}

std::string EntityColumnText(const DcmEntity& entity, int column)
{
    switch (column) {
    case kEntityColumnName:
        return entity.alias;
    case kEntityColumnAETitle:
        return entity.aetitle;
    case kEntityColumnHostName:
        return entity.hostname;
    case kEntityColumnPort:
        return std::to_string(entity.port);
    case kEntityColumnSyntax:
        return EntitySyntaxText(entity);
    default:
        return {};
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
    case kEntityColumnPort:
        return first->port - second->port;
    default:
        return 0;
    }
}

std::string DeleteModalityQuestion(const std::string& alias, const std::string& aetitle, int forwardRules)
{
    std::string question = "Do you really want to delete the modality '" + alias + "' (AE: " + aetitle + ")?";
    if (forwardRules == 1)
        question += "\n\nIt is the destination of 1 forward rule. The rule will be deleted with it.";
    else if (forwardRules > 1)
        question += "\n\nIt is the destination of " + std::to_string(forwardRules) +
                    " forward rules. The rules will be deleted with it.";
    return question;
}

EntityCommands EntityCommandsFor(int selectedRows)
{
    const bool any = selectedRows > 0;
    return EntityCommands{any, any, any, any};
}

std::string ModalityNotFoundMessage(const std::string& aetitle)
{
    return "Can not find modality with AE title '" + aetitle + "'.";
}

} // namespace telvane
