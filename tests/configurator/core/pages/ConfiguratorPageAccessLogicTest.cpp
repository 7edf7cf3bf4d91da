// The "Access control" page's logic over a small configuration: what it shows for each modality,
// its actions (allow all, ">>", "<<") on the access list, and the question on leaving.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "configurator/core/pages/ConfiguratorPageAccessLogic.h"
#include "Dicom/config/DcmConfiguration.h"
#include "support/EntityBuilder.h"

using namespace Telvane;
using TestSupport::Entity;
using TestSupport::FakeCheckPrompt;

namespace {

// CT1 allows all; PACS1 allows the CT and the US; MR1 (after PACS1 in the access list) allows the
// PACS; US1 has no access entry (a file written by another tool).
void Fill(DcmConfiguration& c)
{
    for (const auto& [alias, title] : {std::pair{"CT scanner", "CT1"}, {"MR", "MR1"}, {"US", "US1"}, {"PACS", "PACS1"}})
        c.entities.AddEntity(Entity(title).Alias(alias).Host(std::string("host-") + title));
    c.entities.accesslist.emplace_back("CT1", true);
    c.entities.accesslist.emplace_back("PACS1", true);
    c.entities.accesslist.AddEntity("PACS1", *c.entities.GetEntity("CT1"));
    c.entities.accesslist.AddEntity("PACS1", *c.entities.GetEntity("US1"));
    c.entities.accesslist.emplace_back("MR1", true);
    c.entities.accesslist.AddEntity("MR1", *c.entities.GetEntity("PACS1"));
}

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

// What the page shows for an alias, on one line.
std::string Shown(const DcmEntities& entities, const std::string& alias)
{
    const AccessDetails d = GetAccessDetails(entities, alias);
    const std::string enabled = !d.listsEnabled ? "keep" : (*d.listsEnabled ? "on" : "off");
    return d.alias + "|" + d.aetitle + "|" + d.hostname + "|" + (d.allowAll ? "all" : "-") + "|" + enabled +
           "|available " + Join(d.available) + "|allowed " + Join(d.allowed);
}

// The access list: "TITLE:all" or "TITLE:alias,alias", in list order.
std::string AccessList(const DcmEntities& entities)
{
    std::string text;
    for (const DcmAccess& access : entities.accesslist) {
        std::vector<std::string> aliases;
        for (const DcmEntity& e : access.entities)
            aliases.push_back(e.alias);
        text += (text.empty() ? "" : " ") + access.aetitle + ":" + (access.allowall ? "all" : "") +
                (access.allowall && !aliases.empty() ? "+" : "") + Join(aliases);
    }
    return text;
}

const std::string kFixtureAccess = "CT1:all PACS1:CT scanner,US MR1:PACS";

} // namespace

TEST(AccessPage, ModalityListAndDetails)
{
    DcmConfiguration c;
    Fill(c);
    // A new entity from the Entities page comes with an entry that allows all.
    c.entities.AddEntityWithAccess(Entity("NEW1").Alias("NEW").Host("host-NEW1"));
    EXPECT_EQ(AccessModalities(c.entities), (std::vector<std::string>{"CT scanner", "MR", "US", "PACS", "NEW"}));

    const std::pair<std::string, std::string> cases[] = {
        {"CT scanner", "CT scanner|CT1|host-CT1|all|off|available |allowed "},
        {"NEW", "NEW|NEW1|host-NEW1|all|off|available |allowed "},
        // Neither itself nor the entities already allowed are offered.
        {"PACS", "PACS|PACS1|host-PACS1|-|on|available MR,NEW|allowed CT scanner,US"},
        {"MR", "MR|MR1|host-MR1|-|on|available CT scanner,US,NEW|allowed PACS"},
        // No access entry: details only, the lists keep their state.
        {"US", "US|US1|host-US1|-|keep|available |allowed "},
        {"nobody", "|||-|keep|available |allowed "},
    };
    for (const auto& [alias, expected] : cases) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(Shown(c.entities, alias), expected);
    }

    EXPECT_EQ(AccessModalityRow(2, 5), 2);
    EXPECT_EQ(AccessModalityRow(-1, 5), 0);
    EXPECT_EQ(AccessModalityRow(5, 5), 0); // the row is gone
    EXPECT_EQ(AccessModalityRow(0, 0), -1);
}

TEST(AccessPage, Actions)
{
    struct Case {
        const char* name;
        std::function<void(DcmConfiguration&)> act;
        std::string access; // the access list afterwards
        std::string alias;  // then shown for this alias
        std::string shown;
    };
    const Case cases[] = {
        {"'>>' appends in the order chosen, after those already allowed",
         [](DcmConfiguration& c) {
             AllowModalities(c.entities, "MR", {"US", "CT scanner"});
         },
         "CT1:all PACS1:CT scanner,US MR1:PACS,US,CT scanner", "MR",
         "MR|MR1|host-MR1|-|on|available |allowed PACS,US,CT scanner"},
        {"'>>' passes over itself, unknown aliases and those already allowed",
         [](DcmConfiguration& c) {
             AllowModalities(c.entities, "MR", {"MR", "ghost", "PACS"});
         },
         kFixtureAccess, "MR", "MR|MR1|host-MR1|-|on|available CT scanner,US|allowed PACS"},
        {"'>>' on an allow-all entry switches it off",
         [](DcmConfiguration& c) {
             ToggleAllowAll(c.entities, "CT scanner"); // off: the lists are offered
             AllowModalities(c.entities, "CT scanner", {"MR"});
         },
         "CT1:MR PACS1:CT scanner,US MR1:PACS", "CT scanner",
         "CT scanner|CT1|host-CT1|-|on|available US,PACS|allowed MR"},
        {"'<<' of every entity leaves allow-all off and the list empty",
         [](DcmConfiguration& c) {
             DisallowModalities(c.entities, "PACS", {"US", "CT scanner"});
         },
         "CT1:all PACS1: MR1:PACS", "PACS", "PACS|PACS1|host-PACS1|-|on|available CT scanner,MR,US|allowed "},
        {"allow-all on keeps the allowed list in the model, off shows it again",
         [](DcmConfiguration& c) {
             EXPECT_TRUE(ToggleAllowAll(c.entities, "PACS"));
             EXPECT_EQ(Shown(c.entities, "PACS"), "PACS|PACS1|host-PACS1|all|off|available |allowed ");
             EXPECT_TRUE(ToggleAllowAll(c.entities, "PACS"));
         },
         kFixtureAccess, "PACS", "PACS|PACS1|host-PACS1|-|on|available MR|allowed CT scanner,US"},
        {"an entity without an access entry: the actions do nothing",
         [](DcmConfiguration& c) {
             EXPECT_FALSE(ToggleAllowAll(c.entities, "US"));
             AllowModalities(c.entities, "US", {"MR"});
             DisallowModalities(c.entities, "US", {"MR"});
         },
         kFixtureAccess, "US", "US|US1|host-US1|-|keep|available |allowed "},
        {"an unknown modality: the actions do nothing",
         [](DcmConfiguration& c) {
             EXPECT_FALSE(ToggleAllowAll(c.entities, "ghost"));
             AllowModalities(c.entities, "ghost", {"MR"});
             DisallowModalities(c.entities, "ghost", {"PACS"});
         },
         kFixtureAccess, "MR", "MR|MR1|host-MR1|-|on|available CT scanner,US|allowed PACS"},
        {"an entity deleted on the Entities page leaves every list, also entries after its own",
         [](DcmConfiguration& c) {
             ASSERT_TRUE(c.RemoveEntity("PACS1"));
             EXPECT_EQ(AccessModalities(c.entities), (std::vector<std::string>{"CT scanner", "MR", "US"}));
         },
         "CT1:all MR1:", "MR", "MR|MR1|host-MR1|-|on|available CT scanner,US|allowed "},
        {"two entities with one alias: listed twice, the first one acts",
         [](DcmConfiguration& c) {
             c.entities.AddEntityWithAccess(Entity("MR2").Alias("MR").Host("host-MR2"));
             EXPECT_EQ(AccessModalities(c.entities),
                       (std::vector<std::string>{"CT scanner", "MR", "US", "PACS", "MR"}));
             EXPECT_TRUE(ToggleAllowAll(c.entities, "MR")); // MR1's entry: it allows all now
             AllowModalities(c.entities, "PACS", {"MR"});   // adds MR1, not MR2
         },
         "CT1:all PACS1:CT scanner,US,MR MR1:all+PACS MR2:all", "PACS",
         // MR2 is allowed by name (the alias), so it is no longer offered either.
         "PACS|PACS1|host-PACS1|-|on|available |allowed CT scanner,US,MR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmConfiguration configuration;
        Fill(configuration);
        c.act(configuration);
        EXPECT_EQ(AccessList(configuration.entities), c.access);
        EXPECT_EQ(Shown(configuration.entities, c.alias), c.shown);
    }
}

TEST(AccessPage, LeavingAsksForEveryEntryThatAllowsNobody)
{
    const auto question = [](const std::string& alias) {
        return "question: The modality '" + alias +
               "' has no entries in its access\nlist 'Modalities allowed'. No modality will be\nable to connect to '" +
               alias + "'. Do you want to edit the\naccess list before leaving this page?";
    };
    DcmConfiguration c;
    Fill(c);
    {
        FakeCheckPrompt prompt;
        EXPECT_TRUE(CanLeaveAccessPage(c.entities, prompt));
        EXPECT_TRUE(prompt.shown.empty());
    }

    ToggleAllowAll(c.entities, "CT scanner"); // off, with an empty list
    DisallowModalities(c.entities, "MR", {"PACS"});
    c.entities.accesslist.emplace_back("GHOST", false); // names no entity: not asked about
    struct Case {
        std::deque<bool> answers;
        bool leaves;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{false, false}, true, {question("CT scanner"), question("MR")}}, // No for each: the page goes
        {{false, true}, false, {question("CT scanner"), question("MR")}},
        {{true}, false, {question("CT scanner")}}, // Yes: stays at once
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown.size());
        FakeCheckPrompt prompt;
        prompt.answers = k.answers;
        EXPECT_EQ(CanLeaveAccessPage(c.entities, prompt), k.leaves);
        EXPECT_EQ(prompt.shown, k.shown);
    }
}
