#include "config/DcmEntities.h"

#include <gtest/gtest.h>

namespace {

DcmEntity Entity(const std::string& alias, const std::string& aetitle, const std::string& host = "h")
{
    DcmEntity e;
    e.alias = alias;
    e.aetitle = aetitle;
    e.hostname = host;
    return e;
}

} // namespace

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
    EXPECT_TRUE(entities.AddEntity(Entity("ct", "CT1", "first")));
    EXPECT_FALSE(entities.AddEntity(Entity("other", "CT1", "second")));
    EXPECT_TRUE(entities.AddEntity(Entity("ct", "CT2")));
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
    access.AddEntity(Entity("pacs", "PACS"));
    EXPECT_TRUE(access.entities.empty());
    EXPECT_TRUE(access.allowall);
    access.AddEntity(Entity("ct", "CT1"));
    access.AddEntity(Entity("ct again", "CT1"));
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
    entities.AddEntity(Entity("ct", "CT1"));
    entities.AddEntity(Entity("mr", "MR1"));
    entities.AddEntity(Entity("pacs", "PACS"));

    DcmAccess open;  // allowall
    open.aetitle = "PACS";
    entities.accesslist.Add(open);
    DcmAccess closed;
    closed.aetitle = "MR1";
    closed.AddEntity(Entity("ct", "CT1"));
    entities.accesslist.Add(closed);

    struct Case {
        const char* called;
        const char* calling;
        bool allowed;
    } cases[] = {
        {"PACS", "CT1", true},    // allowall admits every configured entity
        {"PACS", "MR1", true},
        {"PACS", "ct1", false},   // case differs
        {"PACS", "STRANGER", false},
        {"MR1", "CT1", true},     // in the allowed list
        {"MR1", "PACS", false},   // configured, but not in the list
        {"CT1", "MR1", false},    // no access entry for CT1
        {"", "CT1", false},
        {"PACS", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entities.IsAccessAllowed(c.called, c.calling), c.allowed) << c.called << " <- " << c.calling;

    // A default configuration has no entities: nothing is allowed.
    DcmEntities none;
    EXPECT_FALSE(none.IsAccessAllowed("PACS", "CT1"));
}
