/*
 * Reads and changes a configuration's access list by alias. Each function that takes an alias
 * looks it up again in DcmEntities. It then finds the entity's access entry by AE title and reads
 * or changes that entry in place. Nothing is cached between calls; all of them work on the
 * entities object the page passes in.
 */
#include "configurator/core/pages/ConfiguratorPageAccessLogic.h"

#include "configurator/core/controls/CheckPrompt.h"
#include "Dicom/config/DcmEntities.h"

namespace Telvane {

std::vector<std::string> AccessModalities(const DcmEntities& entities)
{
    std::vector<std::string> aliases;
    for (const DcmEntity& entity : entities.entitylist) {
        // The record the AE title finds (the first with that title) gives the alias.
        if (const DcmEntity* found = entities.GetEntity(entity.aetitle))
            aliases.push_back(found->alias);
    }
    return aliases;
}

int AccessModalityRow(int previousRow, int rows)
{
    if (rows <= 0)
        return -1;
    // Previous row 3 with 3 rows yields 0; -1 with 5 rows yields 0; 2 with 5 rows stays 2.
    return previousRow >= 0 && previousRow < rows ? previousRow : 0;
}

AccessDetails GetAccessDetails(const DcmEntities& entities, const std::string& alias)
{
    AccessDetails details;
    const DcmEntity* entity = entities.GetEntityByAlias(alias);
    if (entity == nullptr)
        return details;
    details.alias = entity->alias;
    details.aetitle = entity->aetitle;
    details.hostname = entity->hostname;

    const DcmAccess* access = entities.accesslist.FindAccess(entity->aetitle);
    if (access == nullptr)
        return details;
    // This returns before the lists are filled, so both come back empty although access->entities
    // keeps its members.
    if (access->allowall) {
        details.allowAll = true;
        details.listsEnabled = false;
        return details;
    }
    details.listsEnabled = true;
    for (const DcmEntity& allowed : access->entities)
        details.allowed.push_back(allowed.alias);
    for (const DcmEntity& other : entities.entitylist) {
        // The skip goes by title, so every entity sharing the modality's AE title is left out of
        // available, not only the modality itself.
        if (other.aetitle == entity->aetitle)
            continue;
        if (entities.accesslist.IsEntityAllowed(entity->aetitle, other.alias))
            continue;
        details.available.push_back(other.alias);
    }
    return details;
}

bool ToggleAllowAll(DcmEntities& entities, const std::string& alias)
{
    const DcmEntity* entity = entities.GetEntityByAlias(alias);
    if (entity == nullptr)
        return false;
    DcmAccess* access = entities.accesslist.FindAccess(entity->aetitle);
    if (access == nullptr)
        return false;
    access->allowall = !access->allowall;
    return true;
}

void AllowModalities(DcmEntities& entities, const std::string& alias, const std::vector<std::string>& chosen)
{
    const DcmEntity* modality = entities.GetEntityByAlias(alias);
    if (modality == nullptr)
        return;
    const std::string title = modality->aetitle;
    for (const std::string& name : chosen) {
        if (const DcmEntity* entity = entities.GetEntityByAlias(name))
            entities.accesslist.AddEntity(title, *entity);
    }
}

void DisallowModalities(DcmEntities& entities, const std::string& alias, const std::vector<std::string>& chosen)
{
    const DcmEntity* modality = entities.GetEntityByAlias(alias);
    if (modality == nullptr)
        return;
    const std::string title = modality->aetitle;
    // RemoveEntity is given the alias text itself, while AddEntity above is given the entity the
    // alias names. An alias that names no entity is therefore still passed on here.
    for (const std::string& name : chosen)
        entities.accesslist.RemoveEntity(title, name);
}

std::string EmptyAccessQuestion(const std::string& alias)
{
    return "The modality '" + alias +
           "' has no entries in its access\n"
           "list 'Modalities allowed'. No modality will be\n"
           "able to connect to '" +
           alias +
           "'. Do you want to edit the\n"
           "access list before leaving this page?";
}

bool CanLeaveAccessPage(const DcmEntities& entities, CheckPrompt& prompt)
{
    for (const DcmAccess& access : entities.accesslist) {
        // Entries with an empty title are passed over, and so are entries whose title names no
        // entity (the check below).
        if (access.allowall || !access.entities.empty() || access.aetitle.empty())
            continue;
        const DcmEntity* entity = entities.GetEntity(access.aetitle);
        if (entity == nullptr)
            continue;
        // Confirm true means the user wants to edit, so the page stays and later empty entries are
        // not asked about.
        if (prompt.Confirm(EmptyAccessQuestion(entity->alias)))
            return false;
    }
    return true;
}

} // namespace Telvane
