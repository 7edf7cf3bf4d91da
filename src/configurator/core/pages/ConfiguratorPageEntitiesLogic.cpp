/*
 * Builds the texts and enabling states of the modality page: the delete question with its
 * forward-rule note, the commands enabled for a selection count, and the message shown when Edit
 * finds no modality.
 */
#include "configurator/core/pages/ConfiguratorPageEntitiesLogic.h"

namespace Telvane {

std::string DeleteModalityQuestion(const std::string& alias, const std::string& aetitle, int forwardRules)
{
    std::string question = "Do you really want to delete the modality '" + alias + "' (AE: " + aetitle + ")?";
    // A count of zero or less adds no sentence, and a count of one gets the singular wording.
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

} // namespace Telvane
