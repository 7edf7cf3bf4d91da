// The Attributes page without widgets: the rows while the rules are enabled, the enabling, the
// selection after a refill, and a delete that renumbers the rows.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "configurator/core/dialogs/AttributesDlgLogic.h"
#include "configurator/core/pages/ConfiguratorPageAttributesLogic.h"

using namespace Telvane;

namespace {

// Builds a rule named `name` with the description "`name` text", holding `conditions` SendingAE
// conditions and `actions` Delete actions. The counts are what the conditions and actions columns
// show, so Rule("first", 2, 1) gives "2" and "1".
std::unique_ptr<Dicom::DcmAttribute> Rule(const std::string& name, int conditions, int actions)
{
    auto rule = NewAttributeRule();
    rule->SetName(name);
    rule->SetDescription(name + " text");
    for (int i = 0; i < conditions; ++i)
        rule->GetConditions().push_back(std::make_unique<Dicom::DcmAttributeConditionSendingAE>());
    for (int i = 0; i < actions; ++i)
        rule->GetActions().push_back(std::make_unique<Dicom::DcmAttributeActionDelete>());
    return rule;
}

// Collects one string field from every row through a pointer to member, in row order, so each
// column can be compared as a single vector.
std::vector<std::string> Column(const std::vector<RuleRow>& rows, std::string RuleRow::*column)
{
    std::vector<std::string> cells;
    for (const RuleRow& row : rows)
        cells.push_back(row.*column);
    return cells;
}

} // namespace

TEST(ConfiguratorPageAttributesLogic, RowsWhileEnabledOnly)
{
    Dicom::DcmAttributes rules;
    rules.push_back(Rule("first", 2, 1));
    rules.push_back(Rule("second", 0, 3));
    // With the switch on there is one row per rule, numbered from "1" as text.
    const auto rows = RuleRows(rules, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Column(rows, &RuleRow::number), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(rows, &RuleRow::name), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Column(rows, &RuleRow::description), (std::vector<std::string>{"first text", "second text"}));
    EXPECT_EQ(Column(rows, &RuleRow::conditions), (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(Column(rows, &RuleRow::actions), (std::vector<std::string>{"1", "3"}));
    // The row points at the rule object in the list itself, which is why the pointer compares
    // equal to the last stored element.
    EXPECT_EQ(rows[1].rule, rules.list().back().get());

    // Switched off, no rows are made, but the list itself keeps both rules.
    EXPECT_TRUE(RuleRows(rules, false).empty());
    EXPECT_EQ(rules.size(), 2u) << "switching off keeps the rules";
}

TEST(ConfiguratorPageAttributesLogic, PageEnablingAndSelectionAfterARefill)
{
    // `states` lists what each control should be, for the switch, the row count and `one`.
    struct Case {
        bool enabled;
        int rows;
        bool one;
        RulePageStates states; // list, add, edit, delete, test
    };
    const Case cases[] = {
        {false, 3, true, {false, false, false, false, false}},
        {true, 0, false, {true, true, false, false, false}},
        {true, 3, false, {true, true, false, false, true}},
        {true, 3, true, {true, true, true, true, true}},
    };
    // As the cases show, the switch off disables everything, even with rows and `one`. Test needs
    // at least one row. Edit and delete need `one` as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.rows) + "/" + std::to_string(c.one));
        const RulePageStates s = RulePageControlStates(c.enabled, c.rows, c.one);
        EXPECT_EQ(s.list, c.states.list);
        EXPECT_EQ(s.add, c.states.add);
        EXPECT_EQ(s.edit, c.states.edit);
        EXPECT_EQ(s.remove, c.states.remove);
        EXPECT_EQ(s.test, c.states.test);
    }
    // A previous selection is kept only while it still lies inside the new row count: (2, 5) stays
    // 2, (4, 4) points past the four rows left and becomes -1.
    EXPECT_EQ(RestoredSelection(2, 5), 2);
    EXPECT_EQ(RestoredSelection(-1, 5), -1);
    EXPECT_EQ(RestoredSelection(4, 4), -1) << "the last row was deleted";
    EXPECT_EQ(RestoredSelection(0, 0), -1) << "switched off";
}

TEST(ConfiguratorPageAttributesLogic, DeletingRowThreeOfFiveRenumbers)
{
    Dicom::DcmAttributes rules;
    for (const char* name : {"a", "b", "c", "d", "e"})
        rules.push_back(Rule(name, 0, 1));
    const auto rows = RuleRows(rules, true);
    // The question shows the row index plus one, so row index 2 is asked about as '3'.
    EXPECT_EQ(DeleteQuestion("attribute", 2 + 1), "Do you really want to delete the attribute '3'?");
    // The rule is found by pointer; rows[2] points at "c".
    ASSERT_TRUE(RemoveEntry(rules, rows[2].rule));
    const auto after = RuleRows(rules, true);
    // Rows rebuilt after the removal are numbered 1 to 4 again, so a number is a position and not
    // something stored in the rule.
    EXPECT_EQ(Column(after, &RuleRow::number), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(after, &RuleRow::name), (std::vector<std::string>{"a", "b", "d", "e"}));

    // An object that is no longer in the list, and null, change nothing.
    Dicom::DcmAttribute stray;
    // A rule that was never in the list returns false and removes nothing.
    EXPECT_FALSE(RemoveEntry(rules, &stray));
    // The element type is named explicitly because a bare nullptr gives nothing to deduce it from.
    EXPECT_FALSE(RemoveEntry<Dicom::DcmAttribute>(rules, nullptr));
    EXPECT_EQ(rules.size(), 4u);
}
