// The forward rule dialog's logic: the checks of OK in their order, and the destination shown
// by alias and stored as AE title.

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "configurator/core/dialogs/ForwardDlgLogic.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/config/DcmForwardRule.h"
#include "support/EntityBuilder.h"

using namespace Telvane;
using TestSupport::Entity;
using TestSupport::FakeCheckPrompt;

namespace {

// Two entities in a fixed order, so destination index 0 is CT_AE (alias "CT scanner") and index 1
// is PACS_AE (alias "archive"); the checks below rely on these positions.
DcmEntities TwoEntities()
{
    DcmEntities entities;
    entities.AddEntity(Entity("CT_AE").Alias("CT scanner"));
    entities.AddEntity(Entity("PACS_AE").Alias("archive"));
    return entities;
}

} // namespace

TEST(ForwardDlgLogic, ChecksOfOkInOrder)
{
    struct Case {
        const char* name;
        // The braced values follow the order enabled, description, type, destination, logic, as
        // the StoreRuleValues call below shows field by field.
        ForwardRuleValues values;
        std::string shown;
    };
    // Each case fills one more field than the one before it, so the single message shows the order
    // of the checks: type, then destination, then logic. Type 0 passes with logic -1, while type 1
    // with logic -1 does not.
    const Case cases[] = {
        {"nothing chosen", {true, "", -1, -1, -1}, "error: Please, select a type."},
        {"no destination", {true, "", 1, -1, -1}, "error: Please, select a destination."},
        {"no logic", {true, "", 1, 0, -1}, "error: Please, select logic for the condition list."},
        {"always without logic", {true, "", 0, 1, -1}, ""},
        {"with conditions", {false, "", 1, 1, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheckPrompt prompt;
        EXPECT_EQ(CheckRuleValues(c.values, prompt), c.shown.empty());
        EXPECT_EQ(prompt.shown.empty() ? "" : prompt.shown.front(), c.shown);
        // A failed check stops at its first message, so no more than one is recorded.
        EXPECT_LE(prompt.shown.size(), 1u);
    }
}

TEST(ForwardDlgLogic, DestinationShownByAliasStoredAsAETitle)
{
    const DcmEntities entities = TwoEntities();
    EXPECT_EQ(DestinationAliases(entities), (std::vector<std::string>{"CT scanner", "archive"}));

    const Dicom::Rule fresh;
    const ForwardRuleValues opened = LoadRuleValues(fresh, entities);
    EXPECT_TRUE(opened.enabled) << "a new rule opens enabled";
    EXPECT_EQ(opened.type, -1);
    EXPECT_EQ(opened.destination, -1);
    EXPECT_EQ(opened.logic, 0);

    Dicom::Rule rule;
    rule.status = 1;
    rule.type = 0;
    // The destination is matched by AE title, not by alias: PACS_AE is the second entity, so the
    // destination loads as 1.
    rule.aetitle = "PACS_AE";
    Dicom::Condition kept;
    rule.conditions->Add(kept);
    EXPECT_EQ(LoadRuleValues(rule, entities).destination, 1);
    rule.status = 0;
    EXPECT_FALSE(LoadRuleValues(rule, entities).enabled);
    rule.aetitle = "GONE_AE";
    EXPECT_EQ(LoadRuleValues(rule, entities).destination, -1) << "a destination no entity has";

    // Type 0 with logic -1 stores list type -1 and empties the condition added above, and
    // destination 0 becomes CT_AE.
    StoreRuleValues({true, "to the CT", 0, 0, -1}, entities, rule);
    EXPECT_EQ(rule.status, 1);
    EXPECT_EQ(rule.description, "to the CT");
    EXPECT_EQ(rule.type, 0);
    EXPECT_EQ(rule.aetitle, "CT_AE");
    EXPECT_EQ(rule.conditions->GetListType(), -1);
    EXPECT_TRUE(rule.conditions->empty()) << "an 'Always' rule keeps no (unshown) conditions";
    // Destination 7 lies past both entities, so the AE title keeps CT_AE while the status and the
    // list type still change.
    StoreRuleValues({false, "", 1, 7, 1}, entities, rule);
    EXPECT_EQ(rule.status, 0);
    EXPECT_EQ(rule.aetitle, "CT_AE") << "no entity at that position: unchanged";
    EXPECT_EQ(rule.conditions->GetListType(), 1);
}
