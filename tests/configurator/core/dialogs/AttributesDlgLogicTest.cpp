// The attribute rule dialog without widgets: the action and condition rows, the logic, and the
// list operations on the owning lists (objects removed are destroyed once, moved ones are never
// copied). Run these under AddressSanitizer too.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "configurator/core/dialogs/AttributesDlgLogic.h"
#include "configurator/core/pages/ConfiguratorPageAttributesLogic.h"
#include "FakeCheckPrompt.h"

using namespace Telvane;
using TestSupport::FakeCheckPrompt;

namespace {

// An action that counts its destructions.
struct CountedAction : Dicom::DcmAttributeActionDelete {
    // The reference binds to a counter the test owns, so that counter must outlive every
    // CountedAction. Each destruction adds one, whether it comes through the list, through
    // RemoveEntry or from leaving scope.
    explicit CountedAction(std::string description, int& destroyed) : destroyed_(destroyed)
    {
        setDescription(std::move(description));
    }
    ~CountedAction() override { ++destroyed_; }
    int& destroyed_;
};

// Joins each row's number and description so that one vector comparison checks both the order and
// the numbering ActionRows gives. For example, after B moves up the result is {"1:B", "2:A",
// "3:C"}.
std::vector<std::string> Descriptions(Dicom::DcmAttributeActions& actions)
{
    std::vector<std::string> texts;
    for (const auto& row : ActionRows(actions))
        texts.push_back(row.number + ":" + row.description);
    return texts;
}

TEST(AttributesDlgLogic, ActionMovesAndRemovalsKeepTheObjects)
{
    int destroyed = 0;
    Dicom::DcmAttributeActions actions;
    // Raw pointers taken before ownership passes into the list. They name the entries for moves
    // and removal, and they let the test check afterwards that the rows still point at these same
    // objects.
    std::vector<Dicom::DcmAttributeAction*> objects;
    for (const char* text : {"A", "B", "C"}) {
        auto action = std::make_unique<CountedAction>(text, destroyed);
        objects.push_back(action.get());
        actions.push_back(std::move(action));
    }
    struct Step {
        const char* name;
        bool up;
        int object; // index into objects
        bool moved;
        std::vector<std::string> after;
    };
    // The steps run on one list in order, each starting from the previous result. Up on the first
    // entry and down on the last return false and change nothing. Then B goes up, comes back down,
    // and finally goes down past C, which leaves A, C, B.
    const Step steps[] = {
        {"up on the first", true, 0, false, {"1:A", "2:B", "3:C"}},
        {"down on the last", false, 2, false, {"1:A", "2:B", "3:C"}},
        {"up on the second", true, 1, true, {"1:B", "2:A", "3:C"}},
        {"down on the first", false, 1, true, {"1:A", "2:B", "3:C"}},
        {"down on the middle", false, 1, true, {"1:A", "2:C", "3:B"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The step picks an entry by object, not by position, so the same entry is followed as it
        // changes places.
        const auto* object = objects[static_cast<size_t>(s.object)];
        EXPECT_EQ(s.up ? MoveEntryUp(actions, object) : MoveEntryDown(actions, object), s.moved);
        EXPECT_EQ(Descriptions(actions), s.after);
    }
    EXPECT_EQ(destroyed, 0) << "moves copy and destroy nothing";
    // The rows still carry the very objects made above.
    const auto rows = ActionRows(actions);
    // After the steps the order is A, C, B, so row 0 must hold objects[0] (A) and row 2 must hold
    // objects[1] (B).
    EXPECT_EQ(rows[0].entry, objects[0]);
    EXPECT_EQ(rows[2].entry, objects[1]);

    // This object was never put into the list, so moving or removing it must return false. It is
    // destroyed only when the test ends, after the last count check, so it never shows in the
    // counts.
    const CountedAction stray("X", destroyed);
    EXPECT_FALSE(MoveEntryUp(actions, static_cast<const Dicom::DcmAttributeAction*>(&stray)));
    EXPECT_FALSE(RemoveEntry(actions, static_cast<const Dicom::DcmAttributeAction*>(&stray)));
    // objects[2] is C, which sits in the middle by now. Removing it destroys exactly one object
    // and renumbers B as 2.
    EXPECT_TRUE(RemoveEntry(actions, objects[2]));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Descriptions(actions), (std::vector<std::string>{"1:A", "2:B"}));
    // Clearing destroys the remaining A and B, which takes the count from 1 to 3: each of the
    // three objects was destroyed exactly once.
    actions.clear();
    EXPECT_EQ(destroyed, 3);
}

TEST(AttributesDlgLogic, NullEntriesShowEmptyRowsWithoutObject)
{
    Dicom::DcmAttributeConditions conditions;
    // A null entry still gets a row with its own number, an empty description and a null entry
    // pointer.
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
    // Removing by the null pointer of the empty row must return false and leave both entries in
    // place.
    EXPECT_FALSE(RemoveEntry(conditions, rows[0].entry));
    EXPECT_EQ(conditions.size(), 2u);
}

TEST(AttributesDlgLogic, LogicAndStore)
{
    // Only indices 0 and 1 map to a logic. Any other index, such as 2 or -1, gives nullopt.
    EXPECT_EQ(LogicIndex(0), 0);
    EXPECT_EQ(LogicIndex(1), 1);
    EXPECT_EQ(LogicIndex(2), std::nullopt);
    EXPECT_EQ(LogicIndex(-1), std::nullopt);

    FakeCheckPrompt prompt;
    // With no logic the check fails and shows exactly one error. A valid logic passes without
    // showing anything, so the shown list stays at size 1.
    EXPECT_FALSE(CheckRuleLogic(std::nullopt, prompt));
    EXPECT_EQ(prompt.shown, (std::vector<std::string>{"error: Please, select logic for the condition list."}));
    EXPECT_TRUE(CheckRuleLogic(1, prompt));
    EXPECT_EQ(prompt.shown.size(), 1u);

    // A new rule starts with list type 0. StoreRule writes the name, the description, and the
    // logic as the conditions' list type.
    auto rule = NewAttributeRule();
    EXPECT_EQ(rule->GetConditions().getListType(), 0);
    StoreRule(*rule, "", "described", 1); // an empty name is accepted
    EXPECT_EQ(rule->GetName(), "");
    EXPECT_EQ(rule->GetDescription(), "described");
    EXPECT_EQ(rule->GetConditions().getListType(), 1);
}

} // namespace
