#include "config/DcmEntities.h"

void DcmAccess::AddEntity(const DcmEntity& entity)
{
    if (entity.aetitle != aetitle)
        DcmEntities::AddEntity(entities, entity);
    if (!entities.empty())
        allowall = false;
}

bool DcmAccessList::Add(const DcmAccess& access)
{
    if (Find(access.aetitle) != nullptr)
        return false;
    push_back(access);
    return true;
}

const DcmAccess* DcmAccessList::Find(const std::string& aetitle) const
{
    for (const auto& access : *this)
        if (access.aetitle == aetitle)
            return &access;
    return nullptr;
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

bool DcmEntities::EntityExists(const std::string& aetitle) const
{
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
    if (called.empty() || calling.empty())
        return false;
    const DcmAccess* access = accesslist.Find(called);
    if (access == nullptr)
        return false;
    if (access->allowall)
        return HasEntity(calling);
    return HasEntity(access->entities, calling);
}
