#include "Dicom/config/DcmEntities.h"
#include "support/EntityBuilder.h"

#include <gtest/gtest.h>

using TestSupport::Entity;

TEST(Entities, DefaultsOfAnEntityAndAnAccessEntry)
{
    const DcmEntity e;
    EXPECT_EQ(e.port, 104);
    EXPECT_TRUE(e.enableconversion);
    EXPECT_EQ(e.preferredsyntax, 2);
    EXPECT_FALSE(e.deflatednonimage);
    EXPECT_FALSE(e.secure);
    EXPECT_TRUE(e.authenticate);
    EXPECT_EQ(e.certverification, 0);
    const DcmAccess a;
    EXPECT_TRUE(a.allowall);
    EXPECT_TRUE(a.entities.empty());
}

TEST(Entities, UniqueByAETitleAndLookups)
{
    DcmEntities entities;
    EXPECT_TRUE(entities.AddEntity(Entity("CT1").Alias("ct").Host("first")));
    EXPECT_FALSE(entities.AddEntity(Entity("CT1").Alias("other").Host("second")));
    EXPECT_TRUE(entities.AddEntity(Entity("CT2").Alias("ct")));
    ASSERT_EQ(entities.entitylist.size(), 2u);

    DcmEntity found;
    ASSERT_TRUE(entities.FindEntity("CT1", found));
    EXPECT_EQ(found.hostname, "first");
    EXPECT_FALSE(entities.FindEntity("ct1", found));
    EXPECT_FALSE(entities.FindEntity("", found));
    // Two entities of the same alias: the first in list order.
    ASSERT_TRUE(entities.FindEntityByAlias("ct", found));
    EXPECT_EQ(found.aetitle, "CT1");
    EXPECT_FALSE(entities.FindEntityByAlias("", found));

    EXPECT_TRUE(entities.EntityExists("CT2"));
    EXPECT_FALSE(entities.EntityExists(""));
    EXPECT_FALSE(entities.HasEntity("ct2"));
}

TEST(Entities, AccessEntryIgnoresItsOwnTitle)
{
    DcmAccess access;
    access.aetitle = "PACS";
    access.AddEntity(Entity("PACS").Alias("pacs"));
    EXPECT_TRUE(access.entities.empty());
    EXPECT_TRUE(access.allowall);
    access.AddEntity(Entity("CT1").Alias("ct"));
    access.AddEntity(Entity("CT1").Alias("ct again"));
    EXPECT_EQ(access.entities.size(), 1u);
    EXPECT_FALSE(access.allowall);

    DcmAccessList list;
    EXPECT_TRUE(list.Add(access));
    DcmAccess second;
    second.aetitle = "PACS";
    EXPECT_FALSE(list.Add(second));
    EXPECT_EQ(list.size(), 1u);
}

TEST(Entities, AccessCheck)
{
    DcmEntities entities;
    entities.AddEntity(Entity("CT1").Alias("ct"));
    entities.AddEntity(Entity("MR1").Alias("mr"));
    entities.AddEntity(Entity("PACS").Alias("pacs"));

    DcmAccess open; // allowall
    open.aetitle = "PACS";
    entities.accesslist.Add(open);
    DcmAccess closed;
    closed.aetitle = "MR1";
    closed.AddEntity(Entity("CT1").Alias("ct"));
    entities.accesslist.Add(closed);

    struct Case {
        const char* called;
        const char* calling;
        bool allowed;
    } cases[] = {
        {"PACS", "CT1", true},                               // allowall admits every configured entity
        {"PACS", "MR1", true},       {"PACS", "ct1", false}, // case differs
        {"PACS", "STRANGER", false}, {"MR1", "CT1", true},   // in the allowed list
        {"MR1", "PACS", false},                              // configured, but not in the list
        {"CT1", "MR1", false},                               // no access entry for CT1
        {"", "CT1", false},          {"PACS", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entities.IsAccessAllowed(c.called, c.calling), c.allowed) << c.called << " <- " << c.calling;

    // A default configuration has no entities: nothing is allowed.
    DcmEntities none;
    EXPECT_FALSE(none.IsAccessAllowed("PACS", "CT1"));
}

// ---- Editing operations of the configuration program ----

namespace {

// "CT1=ct MR1=mr | CT1[mr] MR1* PACS[ct,mr]": the entity list (AE title=alias) and the access
// list (title, "*" while allowall is set, the allowed aliases; a list that is empty and not
// allow-all shows as "[]").
std::string Render(const DcmEntities& entities)
{
    std::string text;
    for (const auto& e : entities.entitylist)
        text += (text.empty() ? "" : " ") + e.aetitle + "=" + e.alias;
    text += " |";
    for (const auto& a : entities.accesslist) {
        text += " " + a.aetitle + (a.allowall ? "*" : "");
        if (!a.entities.empty() || !a.allowall) {
            text += "[";
            for (const auto& e : a.entities)
                text += (&e == &a.entities.front() ? "" : ",") + e.alias;
            text += "]";
        }
    }
    return text;
}

// Entities ct/CT1, mr/MR1, pacs/PACS; MR1 is allowed in an entry before its own (CT1) and in one
// after it (PACS).
DcmEntities Sample()
{
    DcmEntities s;
    for (const auto& e : {Entity("CT1").Alias("ct"), Entity("MR1").Alias("mr"), Entity("PACS").Alias("pacs")})
        s.AddEntityWithAccess(e);
    s.accesslist.AddEntity("CT1", Entity("MR1").Alias("mr"));
    s.accesslist.AddEntity("PACS", Entity("CT1").Alias("ct"));
    s.accesslist.AddEntity("PACS", Entity("MR1").Alias("mr"));
    return s;
}

} // namespace

TEST(EntityEditing, SampleAsRendered)
{
    EXPECT_EQ(Render(Sample()), "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr]");
}

TEST(EntityEditing, AddEntityWithAccess)
{
    struct Case {
        const char* what;
        DcmEntity entity;
        const char* after;
    } cases[] = {
        {"a new entity gets an allow-all entry", Entity("US1").Alias("us"),
         "CT1=ct MR1=mr PACS=pacs US1=us | CT1[mr] MR1* PACS[ct,mr] XA1[ct] US1*"},
        {"a configured AE title changes nothing", Entity("MR1").Alias("other"),
         "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr] XA1[ct]"},
        {"an entry read from the file before its entity stays as it is", Entity("XA1").Alias("xa"),
         "CT1=ct MR1=mr PACS=pacs XA1=xa | CT1[mr] MR1* PACS[ct,mr] XA1[ct]"},
    };
    for (const auto& c : cases) {
        DcmEntities s = Sample();
        DcmAccess orphan("XA1", false);
        orphan.entities.push_back(Entity("CT1").Alias("ct"));
        s.accesslist.Add(orphan);
        s.AddEntityWithAccess(c.entity);
        EXPECT_EQ(Render(s), c.after) << c.what;
    }
}

TEST(EntityEditing, AddAndRemoveInAnAccessEntry)
{
    DcmEntities s = Sample();
    DcmAccessList& list = s.accesslist;
    EXPECT_FALSE(list.AddEntity("NOPE", Entity("CT1").Alias("ct")));
    EXPECT_FALSE(list.RemoveEntity("NOPE", "ct"));

    // Its own entry: never in the list; an empty list keeps allow-all ...
    EXPECT_TRUE(list.AddEntity("MR1", Entity("MR1").Alias("mr")));
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr]");
    // ... a list with entities switches it off.
    list.FindAccess("PACS")->allowall = true;
    EXPECT_TRUE(list.AddEntity("PACS", Entity("PACS").Alias("pacs")));
    EXPECT_FALSE(list.FindAccess("PACS")->allowall);

    // A second copy of an AE title is not added, whatever its alias.
    EXPECT_TRUE(list.AddEntity("PACS", Entity("CT1").Alias("renamed")));
    EXPECT_TRUE(list.AddEntity("MR1", Entity("CT1").Alias("ct")));
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1[ct] PACS[ct,mr]");

    // Removing the last allowed entity leaves nobody allowed (the Access page asks about it).
    EXPECT_TRUE(list.RemoveEntity("CT1", "mr"));
    EXPECT_TRUE(list.RemoveEntity("CT1", "mr")); // nothing left to remove: still true
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr PACS=pacs | CT1[] MR1[ct] PACS[ct,mr]");

    // Two allowed entities with the same alias go together.
    list.FindAccess("PACS")->entities.push_back(Entity("CT9").Alias("ct"));
    EXPECT_TRUE(list.FindAccess("PACS")->RemoveEntityByAlias("ct"));
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr PACS=pacs | CT1[] MR1[ct] PACS[mr]");

    EXPECT_TRUE(list.IsEntityAllowed("PACS", "mr"));
    EXPECT_FALSE(list.IsEntityAllowed("PACS", "ct"));
    EXPECT_FALSE(list.IsEntityAllowed("PACS", "MR1")) << "by alias, not AE title";
    EXPECT_FALSE(list.IsEntityAllowed("NOPE", "mr"));
}

TEST(EntityEditing, RemoveEntity)
{
    struct Case {
        const char* aetitle;
        bool removed;
        const char* after;
    } cases[] = {
        // Allowed before and after its own entry: gone from both, its own entry erased.
        {"MR1", true, "CT1=ct PACS=pacs | CT1[] PACS[ct]"},
        {"PACS", true, "CT1=ct MR1=mr | CT1[mr] MR1*"},
        {"", false, "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr]"},
        {"mr1", false, "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr]"},
    };
    for (const auto& c : cases) {
        DcmEntities s = Sample();
        EXPECT_EQ(s.RemoveEntity(c.aetitle), c.removed) << c.aetitle;
        EXPECT_EQ(Render(s), c.after) << c.aetitle;
    }

    // The title may be a field of the removed record itself.
    DcmEntities s = Sample();
    EXPECT_TRUE(s.RemoveEntity(s.GetEntity("MR1")->aetitle));
    EXPECT_EQ(Render(s), "CT1=ct PACS=pacs | CT1[] PACS[ct]");
}

TEST(EntityEditing, UpdateEntity)
{
    DcmEntity renamed = Entity("MR9").Alias("mri").Host("new-host");
    struct Case {
        const char* what;
        const char* oldTitle;
        bool result;
        const char* after;
    } cases[] = {
        {"renames the own entry and the copies in other entries", "MR1", true,
         "CT1=ct MR9=mri PACS=pacs | CT1[mri] MR9* PACS[ct,mri] XA1[mri]"},
        {"an AE title that no entity has still renames its entry", "XA1", true,
         "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr] MR9[mr]"},
        {"an empty old title changes nothing", "", false, "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr] XA1[mr]"},
    };
    for (const auto& c : cases) {
        DcmEntities s = Sample();
        s.accesslist.emplace_back("XA1", false);
        s.accesslist.AddEntity("XA1", Entity("MR1").Alias("mr"));
        EXPECT_EQ(s.UpdateEntity(c.oldTitle, renamed), c.result) << c.what;
        EXPECT_EQ(Render(s), c.after) << c.what;
    }
    DcmEntities s = Sample();
    EXPECT_TRUE(s.UpdateEntity("MR1", renamed));
    EXPECT_EQ(s.GetEntity("MR9")->hostname, "new-host");
    EXPECT_EQ(s.accesslist.FindAccess("PACS")->entities.back().hostname, "new-host");

    // Copies are found by the old AE title, not by alias, and take every field.
    s = Sample();
    s.accesslist.FindAccess("PACS")->entities.front().alias = "stale name";
    DcmEntity ct = *s.GetEntity("CT1");
    ct.hostname = "ct-host";
    EXPECT_TRUE(s.UpdateEntity("CT1", ct));
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr PACS=pacs | CT1[mr] MR1* PACS[ct,mr]");
    EXPECT_EQ(s.accesslist.FindAccess("PACS")->entities.front().hostname, "ct-host");

    // Both arguments may be the entity's own record.
    DcmEntity* own = s.GetEntity("MR1");
    own->alias = "mr two";
    EXPECT_TRUE(s.UpdateEntity(own->aetitle, *own));
    EXPECT_EQ(Render(s), "CT1=ct MR1=mr two PACS=pacs | CT1[mr two] MR1* PACS[ct,mr two]");
}

// A rename never changes who may call: an entry that the new title had without its entity
// (left from an earlier modality) goes, and the renamed entity keeps its own, as the only one.
TEST(EntityEditing, ARenameOntoALeftoverAccessEntryKeepsTheEntitysOwn)
{
    for (const bool leftoverFirst : {true, false}) {
        SCOPED_TRACE(leftoverFirst ? "leftover before" : "leftover after");
        DcmEntities s = Sample();
        // MR1 may be called by PACS only; XA1 has an allow-all entry and no entity.
        s.accesslist.FindAccess("MR1")->allowall = false;
        s.accesslist.AddEntity("MR1", Entity("PACS").Alias("pacs"));
        if (leftoverFirst)
            s.accesslist.emplace_front("XA1", true);
        else
            s.accesslist.emplace_back("XA1", true);
        DcmEntity renamed = *s.GetEntity("MR1");
        renamed.aetitle = "XA1";
        ASSERT_TRUE(s.UpdateEntity("MR1", renamed));
        EXPECT_EQ(Render(s), "CT1=ct XA1=mr PACS=pacs | CT1[mr] XA1[pacs] PACS[ct,mr]");
        EXPECT_FALSE(s.IsAccessAllowed("XA1", "CT1"));
        EXPECT_TRUE(s.IsAccessAllowed("XA1", "PACS"));
    }

    // An entity without an entry of its own does not take over the leftover one either.
    DcmEntities s = Sample();
    s.accesslist.remove_if([](const DcmAccess& a) { return a.aetitle == "MR1"; });
    s.accesslist.emplace_back("XA1", true);
    DcmEntity renamed = *s.GetEntity("MR1");
    renamed.aetitle = "XA1";
    ASSERT_TRUE(s.UpdateEntity("MR1", renamed));
    EXPECT_EQ(s.accesslist.FindAccess("XA1"), nullptr);
    EXPECT_FALSE(s.IsAccessAllowed("XA1", "CT1"));
}

TEST(EntityEditing, LookupsPointIntoTheLists)
{
    DcmEntities s = Sample();
    s.entitylist.push_back(Entity("MR2").Alias("mr")); // a second alias "mr": the first one counts

    ASSERT_NE(s.GetEntity("PACS"), nullptr);
    s.GetEntity("PACS")->port = 4242;
    EXPECT_EQ(s.entitylist.back().aetitle, "MR2");
    EXPECT_EQ(std::next(s.entitylist.begin(), 2)->port, 4242);
    EXPECT_EQ(s.GetEntityByAlias("mr")->aetitle, "MR1");
    EXPECT_EQ(s.GetEntity("pacs"), nullptr);
    EXPECT_EQ(s.GetEntityByAlias("MR1"), nullptr);
    EXPECT_TRUE(s.HasEntityWithAlias("pacs"));
    EXPECT_FALSE(s.HasEntityWithAlias("PACS"));
    EXPECT_EQ(s.accesslist.FindAccess("MR1"), &*std::next(s.accesslist.begin()));
    EXPECT_EQ(s.accesslist.FindAccess("MR2"), nullptr);

    // The same on a list of its own (the wizard's), without touching any access entry.
    DcmEntityList list{Entity("X").Alias("a"), Entity("Y").Alias("b"), Entity("X").Alias("c")};
    EXPECT_EQ(DcmEntities::GetEntity(list, "X")->alias, "a");
    EXPECT_EQ(DcmEntities::GetEntityByAlias(list, "c")->aetitle, "X");
    EXPECT_TRUE(DcmEntities::RemoveEntitiesByAETitle(list, "X"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().alias, "b");
    EXPECT_TRUE(s.RemoveEntitiesByAETitle("MR1"));
    EXPECT_EQ(Render(s), "CT1=ct PACS=pacs MR2=mr | CT1[mr] MR1* PACS[ct,mr]");
}

TEST(EntityEditing, AccessEntryForTheWizard)
{
    const DcmAccess open("PACS", true);
    const DcmAccess closed("MR1", false);
    EXPECT_EQ(open.aetitle, "PACS");
    EXPECT_TRUE(open.allowall);
    EXPECT_FALSE(closed.allowall);
    EXPECT_TRUE(closed.entities.empty());
}
