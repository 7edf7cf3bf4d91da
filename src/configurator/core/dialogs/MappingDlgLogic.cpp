/*
 * Lists the incoming titles the AE mapping dialog offers and checks its fields at OK against the
 * mapping's current entries, which are looked up by incoming title.
 */
#include "configurator/core/dialogs/MappingDlgLogic.h"

#include "configurator/core/controls/CheckPrompt.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

std::vector<std::string> MappingIncomingChoices(const DcmConfiguration& configuration,
                                                const std::string& incomingPreset)
{
    // An empty preset means a new entry, so already-mapped titles are hidden. When editing, every
    // entity's title is listed, including titles other entries map, and CheckMappingValues refuses
    // those.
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
    // An entry that keeps its own incoming title skips the lookup that would find itself. With old
    // title "CT1", "CT1" passes, but "MR1" fails if another entry already maps it.
    if (values.incoming != values.oldIncoming && mapping.Entries().count(values.incoming) > 0) {
        prompt.Error(Dicom::DcmAETitleMapping::AlreadyMappedText(values.incoming));
        return false;
    }
    return true;
}

} // namespace Telvane
