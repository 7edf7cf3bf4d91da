// The forward rules page's logic: the rows follow the switch and each rule's status.

#include <gtest/gtest.h>

#include "configurator/core/pages/ConfiguratorPageForwardLogic.h"
#include "Dicom/config/DcmForwardRule.h"

using namespace Telvane;

TEST(ConfiguratorPageForwardLogic, RowsFollowTheSwitchAndTheStatus)
{
    Dicom::RuleList rules;
    Dicom::Rule on;
    on.status = 1;
    on.type = 1;
    on.description = "CT only";
    on.aetitle = "PACS_AE";
    Dicom::Rule off; // status -1, as read without a status attribute
    off.type = 7;
    rules.Add(on);
    rules.Add(off);

    // With the switch off no rows are made, whatever the list holds.
    EXPECT_TRUE(ForwardRuleRows(false, rules).empty());
    const auto rows = ForwardRuleRows(true, rules);
    ASSERT_EQ(rows.size(), 2u);
    // `checked` follows the status: 1 is checked, while the -1 read without a status attribute is
    // not.
    EXPECT_TRUE(rows[0].checked);
    EXPECT_EQ(rows[0].description, "CT only");
    // Type 1 shows as "With conditions"; an unknown type such as 7 falls back to "{UNKNOWN}".
    EXPECT_EQ(rows[0].type, "With conditions");
    EXPECT_EQ(rows[0].destination, "PACS_AE");
    EXPECT_FALSE(rows[1].checked);
    EXPECT_EQ(rows[1].type, "{UNKNOWN}");
    EXPECT_EQ(rows[1].rule, rules.Find(1));
    EXPECT_EQ(RuleIndexOf(rules, rows[1].rule), 1);

    // Works by index, writing status 1 or 0; an index past the end, such as 5 of 2, returns false.
    EXPECT_TRUE(SetRuleChecked(rules, 1, true));
    EXPECT_EQ(rules.Find(1)->status, 1);
    EXPECT_TRUE(SetRuleChecked(rules, 0, false));
    EXPECT_EQ(rules.Find(0)->status, 0);
    EXPECT_FALSE(SetRuleChecked(rules, 5, true));
    const void* removed = rows[0].rule;
    rules.Remove(0);
    // The row's stored pointer is compared against the live rules, so it yields -1 once its rule
    // is removed.
    EXPECT_EQ(RuleIndexOf(rules, removed), -1) << "a row whose rule is gone";
    // Index 1 is shown to the user as rule '2'.
    EXPECT_EQ(DeleteRuleQuestion(1), "Do you really want to delete the forward rule '2' and its subrules?");
}
