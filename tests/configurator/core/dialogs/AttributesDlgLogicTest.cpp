// The Attributes page and the rule dialog without widgets: the rows, the enabling, the delete
// question, the logic, and the list operations on the owning lists (objects removed are
// destroyed once, moved ones are never copied). Run these under AddressSanitizer too.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/actions/DcmAttributeActionDelete.h"
#include "attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "dialogs/AttributesDlgLogic.h"
#include "FakeCheckPrompt.h"

using namespace telvane;
using testsupport::FakeCheckPrompt;

namespace {

// An action that counts its destructions.
struct CountedAction : Dicom::DcmAttributeActionDelete {
    explicit CountedAction(std::string description, int& destroyed) : destroyed_(destroyed)
    {
        setDescription(std::move(description));
    }
    ~CountedAction() override { ++destroyed_; }
    int& destroyed_;
};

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

std::vector<std::string> Column(const std::vector<RuleRow>& rows, std::string RuleRow::*column)
{
    std::vector<std::string> cells;
    for (const RuleRow& row : rows)
        cells.push_back(row.*column);
    return cells;
}

std::vector<std::string> Descriptions(Dicom::DcmAttributeActions& actions)
{
    std::vector<std::string> texts;
    for (const auto& row : ActionRows(actions))
        texts.push_back(row.number + ":" + row.description);
    return texts;
}

TEST(AttributeRuleListTest, RowsWhileEnabledOnly)
{
    Dicom::DcmAttributes rules;
    rules.push_back(Rule("first", 2, 1));
    rules.push_back(Rule("second", 0, 3));
    const auto rows = RuleRows(rules, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Column(rows, &RuleRow::number), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(rows, &RuleRow::name), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Column(rows, &RuleRow::description), (std::vector<std::string>{"first text", "second text"}));
    EXPECT_EQ(Column(rows, &RuleRow::conditions), (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(Column(rows, &RuleRow::actions), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(rows[1].rule, rules.list().back().get());

    EXPECT_TRUE(RuleRows(rules, false).empty());
    EXPECT_EQ(rules.size(), 2u) << "switching off keeps the rules";
}

TEST(AttributeRuleListTest, PageEnablingAndSelectionAfterARefill)
{
    struct Case {
        bool enabled;
        int rows;
        bool one;
        RulePageStates states;  // list, add, edit, delete, test
    };
    const Case cases[] = {
        {false, 3, true, {false, false, false, false, false}},
        {true, 0, false, {true, true, false, false, false}},
        {true, 3, false, {true, true, false, false, true}},
        {true, 3, true, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.rows) + "/" + std::to_string(c.one));
        const RulePageStates s = RulePageControlStates(c.enabled, c.rows, c.one);
        EXPECT_EQ(s.list, c.states.list);
        EXPECT_EQ(s.add, c.states.add);
        EXPECT_EQ(s.edit, c.states.edit);
        EXPECT_EQ(s.remove, c.states.remove);
        EXPECT_EQ(s.test, c.states.test);
    }
    EXPECT_EQ(RestoredSelection(2, 5), 2);
    EXPECT_EQ(RestoredSelection(-1, 5), -1);
    EXPECT_EQ(RestoredSelection(4, 4), -1) << "the last row was deleted";
    EXPECT_EQ(RestoredSelection(0, 0), -1) << "switched off";
}

TEST(AttributeRuleListTest, DeletingRowThreeOfFiveRenumbers)
{
    Dicom::DcmAttributes rules;
    for (const char* name : {"a", "b", "c", "d", "e"})
        rules.push_back(Rule(name, 0, 1));
    const auto rows = RuleRows(rules, true);
    EXPECT_EQ(DeleteQuestion("attribute", 2 + 1), "Do you really want to delete the attribute '3'?");
    ASSERT_TRUE(RemoveEntry(rules, rows[2].rule));
    const auto after = RuleRows(rules, true);
    EXPECT_EQ(Column(after, &RuleRow::number), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(after, &RuleRow::name), (std::vector<std::string>{"a", "b", "d", "e"}));

    // An object that is no longer in the list, and null, change nothing.
    Dicom::DcmAttribute stray;
    EXPECT_FALSE(RemoveEntry(rules, &stray));
    EXPECT_FALSE(RemoveEntry<Dicom::DcmAttribute>(rules, nullptr));
    EXPECT_EQ(rules.size(), 4u);
}

TEST(AttributeRuleListTest, ActionMovesAndRemovalsKeepTheObjects)
{
    int destroyed = 0;
    Dicom::DcmAttributeActions actions;
    std::vector<Dicom::DcmAttributeAction*> objects;
    for (const char* text : {"A", "B", "C"}) {
        auto action = std::make_unique<CountedAction>(text, destroyed);
        objects.push_back(action.get());
        actions.push_back(std::move(action));
    }
    struct Step {
        const char* name;
        bool up;
        int object;  // index into objects
        bool moved;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"up on the first", true, 0, false, {"1:A", "2:B", "3:C"}},
        {"down on the last", false, 2, false, {"1:A", "2:B", "3:C"}},
        {"up on the second", true, 1, true, {"1:B", "2:A", "3:C"}},
        {"down on the first", false, 1, true, {"1:A", "2:B", "3:C"}},
        {"down on the middle", false, 1, true, {"1:A", "2:C", "3:B"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const auto* object = objects[static_cast<size_t>(s.object)];
        EXPECT_EQ(s.up ? MoveEntryUp(actions, object) : MoveEntryDown(actions, object), s.moved);
        EXPECT_EQ(Descriptions(actions), s.after);
    }
    EXPECT_EQ(destroyed, 0) << "moves copy and destroy nothing";
    // The rows still carry the very objects made above.
    const auto rows = ActionRows(actions);
    EXPECT_EQ(rows[0].entry, objects[0]);
    EXPECT_EQ(rows[2].entry, objects[1]);

    const CountedAction stray("X", destroyed);
    EXPECT_FALSE(MoveEntryUp(actions, static_cast<const Dicom::DcmAttributeAction*>(&stray)));
    EXPECT_FALSE(RemoveEntry(actions, static_cast<const Dicom::DcmAttributeAction*>(&stray)));
    EXPECT_TRUE(RemoveEntry(actions, objects[2]));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Descriptions(actions), (std::vector<std::string>{"1:A", "2:B"}));
    actions.clear();
    EXPECT_EQ(destroyed, 3);
}

TEST(AttributeRuleListTest, NullEntriesShowEmptyRowsWithoutObject)
{
    Dicom::DcmAttributeConditions conditions;
    conditions.push_back(nullptr);
    auto sending = std::make_unique<Dicom::DcmAttributeConditionSendingAE>();
    sending->setDescription("from the CT");
    conditions.push_back(std::move(sending));
    const auto rows = ConditionRows(conditions);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(rows[0].description, "");
    EXPECT_EQ(rows[0].entry, nullptr);
    EXPECT_EQ(rows[1].number, "2");
    EXPECT_EQ(rows[1].description, "from the CT");
    EXPECT_FALSE(RemoveEntry(conditions, rows[0].entry));
    EXPECT_EQ(conditions.size(), 2u);
}

TEST(AttributeRuleListTest, LogicAndStore)
{
    EXPECT_EQ(LogicIndex(0), 0);
    EXPECT_EQ(LogicIndex(1), 1);
    EXPECT_EQ(LogicIndex(2), std::nullopt);
    EXPECT_EQ(LogicIndex(-1), std::nullopt);

    FakeCheckPrompt prompt;
    EXPECT_FALSE(CheckRuleLogic(std::nullopt, prompt));
    EXPECT_EQ(prompt.shown, (std::vector<std::string>{"error: Please, select logic for the condition list."}));
    EXPECT_TRUE(CheckRuleLogic(1, prompt));
    EXPECT_EQ(prompt.shown.size(), 1u);

    auto rule = NewAttributeRule();
    EXPECT_EQ(rule->GetConditions().getListType(), 0);
    StoreRule(*rule, "", "described", 1);  // an empty name is accepted
    EXPECT_EQ(rule->GetName(), "");
    EXPECT_EQ(rule->GetDescription(), "described");
    EXPECT_EQ(rule->GetConditions().getListType(), 1);
}

} // namespace
