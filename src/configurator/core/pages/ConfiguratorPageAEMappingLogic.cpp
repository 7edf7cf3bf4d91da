/*
 * Turns the configuration's AE title mapping into list rows, and decides which add, edit and
 * delete commands are enabled on the buttons and in the context menu.
 */
#include "configurator/core/pages/ConfiguratorPageAEMappingLogic.h"

#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

std::vector<MappingRow> MappingRows(const DcmConfiguration& configuration)
{
    std::vector<MappingRow> rows;
    if (!configuration.enableaemapping)
        return rows;
    for (const auto& [incoming, outgoing] : configuration.aemapping.Entries())
        rows.push_back({incoming, outgoing});
    return rows;
}

MappingCommands MappingButtons(bool enabled, bool rowSelected)
{
    // The fields are add, edit, remove. With the mapping off, all three stay false even when a row
    // is selected.
    return {enabled, enabled && rowSelected, enabled && rowSelected};
}

MappingCommands MappingMenu(bool rowSelected)
{
    return {true, rowSelected, rowSelected};
}

std::string DeleteMappingQuestion(const std::string& incoming)
{
    return "Do you really want to delete the mapping entry for '" + incoming + "'?";
}

} // namespace Telvane
