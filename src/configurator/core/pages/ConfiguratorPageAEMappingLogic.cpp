#include "pages/ConfiguratorPageAEMappingLogic.h"

#include "controls/CheckPrompt.h"
#include "controls/SortedListBoxLogic.h"
#include "config/DcmConfiguration.h"

namespace telvane {

std::vector<MappingRow> MappingRows(const DcmConfiguration& configuration)
{
    std::vector<MappingRow> rows;
    if (!configuration.enableaemapping)
        return rows;
    for (const auto& [incoming, outgoing] : configuration.aemapping.Entries())
        rows.push_back({incoming, outgoing});
    return rows;
}

int CompareMappingRows(const MappingRow& a, const MappingRow& b, int column)
{
    switch (column) {
    case 0:
        return CompareStringsNoCase(a.incoming, b.incoming);
    case 1:
        return CompareStringsNoCase(a.outgoing, b.outgoing);
    default:
        return 0;
    }
}

MappingCommands MappingButtons(bool enabled, bool rowSelected)
{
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

std::vector<std::string> MappingIncomingChoices(const DcmConfiguration& configuration, const std::string& incomingPreset)
{
    const bool adding = incomingPreset.empty();
    std::vector<std::string> titles;
    for (const DcmEntity& entity : configuration.entities.entitylist) {
        if (adding && configuration.aemapping.Entries().count(entity.aetitle) > 0)
            continue;
        titles.push_back(entity.aetitle);
    }
    return titles;
}

bool CheckMappingValues(const MappingValues& values, const Dicom::DcmAETitleMapping& mapping, CheckPrompt& prompt)
{
    if (!values.incomingChosen) {
        prompt.Error("Select an AE title for incoming connections.");
        return false;
    }
    if (values.outgoing.empty()) {
        prompt.Error("Enter an AE title for outgoing connections.");
        return false;
    }
    if (values.incoming == values.outgoing) {
        prompt.Error("Incoming and outgoing AE title are equal.");
        return false;
    }
    if (values.incoming != values.oldIncoming && mapping.Entries().count(values.incoming) > 0) {
        prompt.Error(Dicom::DcmAETitleMapping::AlreadyMappedText(values.incoming));
        return false;
    }
    return true;
}

} // namespace telvane
