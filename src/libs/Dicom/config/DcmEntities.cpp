/*
 * Implements lookups and edits of the configured entities and of the access list that controls who
 * may call which AE title. Both are std::list and are searched linearly, so pointers from the Get
 * and Find helpers survive edits to other elements. The static helpers on plain entity lists serve
 * both the main entity list and each access entry's allowed list. Allowed lists hold copies, so
 * the edit operations walk every access entry themselves to keep the entry and the copies in step
 * with the entity.
 */
#include "Dicom/config/DcmEntities.h"

void DcmAccess::AddEntity(const DcmEntity& entity)
{
    // An entity with the entry's own title is never added as a caller of that title; a duplicate
    // title is ignored by the static AddEntity.
    if (entity.aetitle != aetitle)
        DcmEntities::AddEntity(entities, entity);
    // Tested after the add, so allowall goes off even when this entity was a skipped duplicate but
    // the list already held others; an empty list leaves the flag as it was.
    if (!entities.empty())
        allowall = false;
}

bool DcmAccess::RemoveEntityByAlias(const std::string& alias)
{
    // Matches by alias, not by AE title, so a copy with the same title but a different alias
    // stays.
    entities.remove_if([&](const DcmEntity& entity) { return entity.alias == alias; });
    return true;
}

bool DcmAccessList::Add(const DcmAccess& access)
{
    // Keeps at most one entry per called title.
    if (FindAccess(access.aetitle) != nullptr)
        return false;
    push_back(access);
    return true;
}

DcmAccess* DcmAccessList::FindAccess(const std::string& aetitle)
{
    for (auto& access : *this)
        if (access.aetitle == aetitle)
            return &access;
    return nullptr;
}

const DcmAccess* DcmAccessList::FindAccess(const std::string& aetitle) const
{
    // Reuses the non-const search, which only reads the list.
    return const_cast<DcmAccessList*>(this)->FindAccess(aetitle);
}

bool DcmAccessList::AddEntity(const std::string& aetitle, const DcmEntity& entity)
{
    DcmAccess* access = FindAccess(aetitle);
    if (access == nullptr)
        return false;
    access->AddEntity(entity);
    return true;
}

bool DcmAccessList::RemoveEntity(const std::string& aetitle, const std::string& alias)
{
    DcmAccess* access = FindAccess(aetitle);
    if (access == nullptr)
        return false;
    return access->RemoveEntityByAlias(alias);
}

bool DcmAccessList::IsEntityAllowed(const std::string& aetitle, const std::string& alias) const
{
    const DcmAccess* access = FindAccess(aetitle);
    // Compares by alias only; for an allowall entry with an empty list this is false.
    return access != nullptr && DcmEntities::HasEntityWithAlias(access->entities, alias);
}

bool DcmEntities::HasEntity(const DcmEntityList& list, const std::string& aetitle)
{
    for (const auto& entity : list)
        if (entity.aetitle == aetitle)
            return true;
    return false;
}

bool DcmEntities::AddEntity(DcmEntityList& list, const DcmEntity& entity)
{
    if (HasEntity(list, entity.aetitle))
        return false;
    list.push_back(entity);
    return true;
}

DcmEntity* DcmEntities::GetEntity(DcmEntityList& list, const std::string& aetitle)
{
    for (auto& entity : list)
        if (entity.aetitle == aetitle)
            return &entity;
    return nullptr;
}

const DcmEntity* DcmEntities::GetEntity(const DcmEntityList& list, const std::string& aetitle)
{
    return GetEntity(const_cast<DcmEntityList&>(list), aetitle);
}

DcmEntity* DcmEntities::GetEntityByAlias(DcmEntityList& list, const std::string& alias)
{
    for (auto& entity : list)
        if (entity.alias == alias)
            return &entity;
    return nullptr;
}

const DcmEntity* DcmEntities::GetEntityByAlias(const DcmEntityList& list, const std::string& alias)
{
    return GetEntityByAlias(const_cast<DcmEntityList&>(list), alias);
}

bool DcmEntities::HasEntityWithAlias(const DcmEntityList& list, const std::string& alias)
{
    return GetEntityByAlias(list, alias) != nullptr;
}

bool DcmEntities::RemoveEntitiesByAETitle(DcmEntityList& list, const std::string& aetitle)
{
    list.remove_if([&](const DcmEntity& entity) { return entity.aetitle == aetitle; });
    return true;
}

bool DcmEntities::EntityExists(const std::string& aetitle) const
{
    // The empty check comes first, so an entity stored with an empty title is never reported.
    return !aetitle.empty() && HasEntity(aetitle);
}

bool DcmEntities::FindEntity(const std::string& aetitle, DcmEntity& entity) const
{
    if (aetitle.empty())
        return false;
    for (const auto& candidate : entitylist) {
        if (candidate.aetitle == aetitle) {
            entity = candidate;
            return true;
        }
    }
    return false;
}

bool DcmEntities::FindEntityByAlias(const std::string& alias, DcmEntity& entity) const
{
    if (alias.empty())
        return false;
    for (const auto& candidate : entitylist) {
        if (candidate.alias == alias) {
            entity = candidate;
            return true;
        }
    }
    return false;
}

bool DcmEntities::IsAccessAllowed(const std::string& called, const std::string& calling) const
{
    // Example: with an entry for ROUTER whose allowed list holds only CT1 and allowall false, a
    // call from CT1 passes and one from a configured MR2 fails; with no entry for ROUTER every
    // call fails.
    if (called.empty() || calling.empty())
        return false;
    const DcmAccess* access = accesslist.FindAccess(called);
    if (access == nullptr)
        return false;
    // With allowall the caller only has to be in the configured entity list; the entry's own list
    // is not consulted.
    if (access->allowall)
        return HasEntity(calling);
    return HasEntity(access->entities, calling);
}

void DcmEntities::AddEntityWithAccess(const DcmEntity& entity)
{
    // A duplicate AE title leaves both lists unchanged.
    if (!AddEntity(entity))
        return;
    // Only a title without an entry gets a new one, so an entry read earlier keeps its allowed
    // list and flag.
    if (accesslist.FindAccess(entity.aetitle) == nullptr)
        accesslist.emplace_back(entity.aetitle, true);
}

bool DcmEntities::RemoveEntity(const std::string& aetitle)
{
    if (aetitle.empty())
        return false;
    // Found by the entity list only; `aetitle` may be a field of a record removed below, so it
    // is not read after the search.
    auto found = entitylist.begin();
    while (found != entitylist.end() && found->aetitle != aetitle)
        ++found;
    if (found == entitylist.end())
        return false;

    // Every entry is visited, also those after the entity's own entry.
    for (auto access = accesslist.begin(); access != accesslist.end();) {
        // erase returns the next position, so the loop goes on without skipping; found stays valid
        // because only the access list changes here.
        if (access->aetitle == found->aetitle) {
            access = accesslist.erase(access);
        } else {
            // Other entries lose their copies by alias, so a copy whose alias differs from the
            // stored entity's stays.
            access->RemoveEntityByAlias(found->alias);
            ++access;
        }
    }
    // Erased last because the loop reads found's title and alias.
    entitylist.erase(found);
    return true;
}

bool DcmEntities::UpdateEntity(const std::string& oldTitle, const DcmEntity& entity)
{
    if (oldTitle.empty())
        return false;
    // Copies first: both arguments may be (fields of) records overwritten below.
    const std::string oldAETitle = oldTitle;
    const DcmEntity updated = entity;
    // A missing old entity is no failure: the access list is still updated and the result is true.
    if (DcmEntity* own = GetEntity(oldAETitle))
        *own = updated;
    // A rename never changes who may call: an entry already held by the new title (left behind
    // when no entity has that title) goes, so the renamed entry is the only one for the title.
    if (updated.aetitle != oldAETitle)
        accesslist.remove_if([&](const DcmAccess& access) { return access.aetitle == updated.aetitle; });
    // The entity's own entry is renamed and keeps its allowed list; in every other entry the first
    // copy with the old title is overwritten with the new data, alias included.
    for (auto& access : accesslist) {
        if (access.aetitle == oldAETitle) {
            access.aetitle = updated.aetitle;
        } else if (DcmEntity* copy = GetEntity(access.entities, oldAETitle)) {
            *copy = updated;
        }
    }
    return true;
}
