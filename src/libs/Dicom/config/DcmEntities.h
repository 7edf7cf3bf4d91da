#pragma once
// The configured DICOM entities (peers) and the access list that says which calling entities
// may reach which called AE title. All comparisons of AE titles and aliases are exact and
// case-sensitive. Filled by the configuration reader before the network opens, then only read
// by the router; the configuration program also edits them with the operations marked below.

#include <list>
#include <string>
#include <utility>

// One configured DICOM peer (a "modality" in the configuration's messages). Plain value.
struct DcmEntity {
    std::string alias;             // display name; access entries refer to entities by it
    std::string aetitle;           // the peer's AE title; key of the entity list
    std::string hostname;          // host name or address to connect to
    int port = 104;                // TCP port of the peer
    bool enableconversion = true;  // convert datasets for this peer
    int preferredsyntax = 2;       // DCMTK E_TransferSyntax number (2 = Explicit VR LE)
    bool deflatednonimage = false; // offer deflated Explicit VR LE for non-image objects
    bool secure = false;           // connect by TLS
    bool authenticate = true;      // present the own key and certificate
    std::string privatekeyfile;    // TLS private key file for this peer
    std::string certificatefile;   // TLS certificate file for this peer
    std::string privatepassword;   // pass phrase of that key, plain text in memory
    int certverification = 0;      // 0 require, 1 check if present, 2 ignore
};

using DcmEntityList = std::list<DcmEntity>;

// One access entry: the calling entities allowed to reach the called AE title `aetitle`.
class DcmAccess {
public:
    DcmAccess() = default;
    DcmAccess(std::string title, bool allowAll) : aetitle(std::move(title)), allowall(allowAll) {}

    // Adds a copy of the entity to the allowed list unless its AE title is the entry's own
    // title or already in the list; afterwards a non-empty list switches allowall off.
    void AddEntity(const DcmEntity& entity);
    // Editing: removes every allowed entity with this alias. allowall stays as it is, also when
    // the list becomes empty. Always true.
    bool RemoveEntityByAlias(const std::string& alias);

    std::string aetitle;    // the CALLED AE title this entry guards
    bool allowall = true;   // every configured entity may call
    DcmEntityList entities; // the allowed calling entities (copies), when allowall is false
};

class DcmAccessList : public std::list<DcmAccess> {
public:
    // Appends a copy; false (nothing added) when an entry with the same AE title exists.
    bool Add(const DcmAccess& access);
    // The first entry for the called AE title, or null. The pointer stays valid until that
    // entry is removed.
    DcmAccess* FindAccess(const std::string& aetitle);
    const DcmAccess* FindAccess(const std::string& aetitle) const;

    // Editing: DcmAccess::AddEntity on the entry of `aetitle`; false (nothing changed) when there
    // is no such entry.
    bool AddEntity(const std::string& aetitle, const DcmEntity& entity);
    // Editing: DcmAccess::RemoveEntityByAlias on the entry of `aetitle`; false when there is none.
    bool RemoveEntity(const std::string& aetitle, const std::string& alias);
    // Whether the entry of `aetitle` exists and allows an entity with this alias by name (its
    // allowall flag is not looked at).
    bool IsEntityAllowed(const std::string& aetitle, const std::string& alias) const;
};

class DcmEntities {
public:
    // Operations on the configured entity list.
    bool HasEntity(const std::string& aetitle) const { return HasEntity(entitylist, aetitle); }
    // False for an empty title, else HasEntity.
    bool EntityExists(const std::string& aetitle) const;
    // Appends a copy; false (nothing added) when an entity with that AE title exists.
    bool AddEntity(const DcmEntity& entity) { return AddEntity(entitylist, entity); }
    // Copies the entity with this AE title out; false for an empty title or when none matches
    // (the output is then unchanged).
    bool FindEntity(const std::string& aetitle, DcmEntity& entity) const;
    // The same by alias; the first match in list order wins.
    bool FindEntityByAlias(const std::string& alias, DcmEntity& entity) const;

    // Whether `calling` may open an association to `called`: both non-empty, an access entry
    // for `called` exists, and `calling` is a configured entity (allowall) or in the entry's
    // allowed list.
    bool IsAccessAllowed(const std::string& called, const std::string& calling) const;

    // Editing (the configuration program).
    // AddEntity, and when that added the entity and no access entry has its AE title, a new
    // entry for it that allows all. An existing entry stays as it is.
    void AddEntityWithAccess(const DcmEntity& entity);
    // Removes the first entity with this AE title together with its own access entry and its
    // copies (by alias) in every other entry's allowed list. False for an empty title or when no
    // entity has it. Forward rules are the configuration's business (DcmConfiguration).
    bool RemoveEntity(const std::string& aetitle);
    // Writes `entity` over the first entity with `oldAETitle` (when there is one), renames the
    // access entry of `oldAETitle` to the entity's AE title and overwrites the first copy with
    // `oldAETitle` in every other entry's allowed list. When the AE title changes, an access
    // entry that the new title already had (one left without its entity) is removed first: a
    // rename never changes who may call, and no title ever has two entries. False only for an
    // empty old title.
    bool UpdateEntity(const std::string& oldAETitle, const DcmEntity& entity);
    // Lookups into the entity list: the first match, or null. The pointers stay valid until the
    // entity is removed.
    DcmEntity* GetEntity(const std::string& aetitle) { return GetEntity(entitylist, aetitle); }
    const DcmEntity* GetEntity(const std::string& aetitle) const { return GetEntity(entitylist, aetitle); }
    DcmEntity* GetEntityByAlias(const std::string& alias) { return GetEntityByAlias(entitylist, alias); }
    const DcmEntity* GetEntityByAlias(const std::string& alias) const { return GetEntityByAlias(entitylist, alias); }
    bool HasEntityWithAlias(const std::string& alias) const { return HasEntityWithAlias(entitylist, alias); }
    // Removes every entity with this AE title from the entity list; the access list stays as it
    // is. Always true.
    bool RemoveEntitiesByAETitle(const std::string& aetitle) { return RemoveEntitiesByAETitle(entitylist, aetitle); }

    // The same rules on any entity list (an access entry's allowed list, the wizard's lists).
    static bool HasEntity(const DcmEntityList& list, const std::string& aetitle);
    static bool AddEntity(DcmEntityList& list, const DcmEntity& entity);
    static DcmEntity* GetEntity(DcmEntityList& list, const std::string& aetitle);
    static const DcmEntity* GetEntity(const DcmEntityList& list, const std::string& aetitle);
    static DcmEntity* GetEntityByAlias(DcmEntityList& list, const std::string& alias);
    static const DcmEntity* GetEntityByAlias(const DcmEntityList& list, const std::string& alias);
    static bool HasEntityWithAlias(const DcmEntityList& list, const std::string& alias);
    static bool RemoveEntitiesByAETitle(DcmEntityList& list, const std::string& aetitle);

    DcmEntityList entitylist; // in file order, unique by AE title
    DcmAccessList accesslist; // in file order, unique by AE title
};
