// The attribute rule dialog on the offscreen platform: what a rule shows, the enabling after
// each event, adding, editing, deleting and moving actions and conditions through their dialogs
// (the lists change at once and stay changed after Cancel), the logic check of OK, the context
// menus, and a screenshot.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "Dicom/attributes/DcmAttributes.h"
#include "configurator/ui/dialogs/CAttributeActionDlg.h"
#include "configurator/ui/dialogs/CAttributeConditionDlg.h"
#include "configurator/ui/dialogs/CAttributesDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using Answer = Prompter::Answer;

using TestSupport::FindControl;

using TestSupport::Click;

namespace {

// The rows of a list as "#:description".
std::vector<std::string> Rows(QWidget& dialog, ControlName id)
{
    // Column 0 holds the row number and column 1 the description. QStringList::value gives an
    // empty string for a missing column.
    std::vector<std::string> rows;
    auto* list = FindControl<CReportListCtrl>(dialog, id);
    for (int row = 0; row < list->rowCount(); ++row) {
        const QStringList texts = list->RowTexts(row);
        rows.push_back((texts.value(0) + ":" + texts.value(1)).toStdString());
    }
    return rows;
}

// The enabled state of the action Edit, Delete, Up, Down, then condition Edit, Delete; as 0/1.
std::string Buttons(QWidget& d)
{
    std::string s;
    namespace Names = ControlNames::Rule;
    // The order of the ids fixes the digits. In "111100", for example, the four action buttons are
    // on and the two condition buttons are off.
    for (ControlName id : {Names::kEditAction, Names::kDeleteAction, Names::kActionUp, Names::kActionDown,
                           Names::kEditCondition, Names::kDeleteCondition})
        s += FindControl<QPushButton>(d, id)->isEnabled() ? '1' : '0';
    return s;
}

std::vector<std::string> ActionTexts(const Dicom::DcmAttribute& rule)
{
    // Reads the rule itself, not the list, so the tests can show that the model and the rows
    // agree.
    std::vector<std::string> texts;
    for (const auto& action : rule.GetActions())
        texts.push_back(action->getDescription());
    return texts;
}

std::vector<std::string> ConditionTexts(const Dicom::DcmAttribute& rule)
{
    std::vector<std::string> texts;
    for (const auto& condition : rule.GetConditions())
        texts.push_back(condition->getDescription());
    return texts;
}

// A rule with three Delete actions "A", "B", "C" and two conditions "from CT", "from MR" (OR).
std::unique_ptr<Dicom::DcmAttribute> SampleRule()
{
    auto rule = std::make_unique<Dicom::DcmAttribute>();
    rule->SetName("Anonymise");
    rule->SetDescription("Removes identifying elements");
    for (const char* text : {"A", "B", "C"}) {
        auto action = std::make_unique<Dicom::DcmAttributeActionDelete>();
        action->setDescription(text);
        action->setTagKey(DCM_PatientBirthDate);
        rule->GetActions().push_back(std::move(action));
    }
    for (const char* text : {"from CT", "from MR"}) {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionSendingAE>();
        condition->setDescription(text);
        // text + 5 skips "from ", so the matches are "CT*" and "MR*".
        condition->setMatch(std::string(text + 5) + "*");
        rule->GetConditions().push_back(std::move(condition));
    }
    // List type 1 is shown as "OR", index 1 of the logic combo.
    rule->GetConditions().setListType(1);
    return rule;
}

struct CAttributesDlgTest : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        // The sub-dialogs shown through the prompter run the scripts in order.
        prompter.onExec = [this](QDialog& dialog) {
            ASSERT_FALSE(scripts.empty()) << "unexpected dialog " << dialog.windowTitle().toStdString();
            auto script = std::move(scripts.front());
            scripts.pop_front();
            script(dialog);
        };
    }
    TestSupport::FakePrompter prompter;
    std::deque<std::function<void(QDialog&)>> scripts;
};

TEST_F(CAttributesDlgTest, ShowsTheRuleAndEnablesBySelection)
{
    auto rule = SampleRule();
    // The dialog edits the rule through this pointer. rule is declared first, so it is destroyed
    // after the dialog.
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Add/Edit a attribute rule");
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Rule::kName)->text(), "Anonymise");
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Rule::kName)->maxLength(), 64);
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Rule::kDescription)->text(), "Removes identifying elements");
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Rule::kDescription)->maxLength(), 256);
    auto* logic = FindControl<QComboBox>(dialog, ControlNames::Rule::kLogic);
    ASSERT_EQ(logic->count(), 2);
    EXPECT_EQ(logic->itemText(0), "AND");
    EXPECT_EQ(logic->itemText(1), "OR");
    EXPECT_EQ(logic->currentIndex(), 1);
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kActions), (std::vector<std::string>{"1:A", "2:B", "3:C"}));
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kConditions), (std::vector<std::string>{"1:from CT", "2:from MR"}));

    // With nothing selected every Edit, Delete, Up and Down button is off; the two Add buttons
    // stay on.
    EXPECT_EQ(Buttons(dialog), "000000");
    EXPECT_TRUE(FindControl<QPushButton>(dialog, ControlNames::Rule::kAddAction)->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(dialog, ControlNames::Rule::kAddCondition)->isEnabled());
    // Each list enables only its own buttons, and a selection in one list does not clear the
    // other.
    FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions)->SelectRow(1);
    EXPECT_EQ(Buttons(dialog), "111100");
    FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kConditions)->SelectRow(0);
    EXPECT_EQ(Buttons(dialog), "111111");
    FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions)->clearSelection();
    EXPECT_EQ(Buttons(dialog), "000011");
}

TEST_F(CAttributesDlgTest, UpAndDownMoveWithinTheList)
{
    auto rule = SampleRule();
    // Raw pointers to the three actions, kept so the moves can be shown to reorder the same
    // objects.
    std::vector<const Dicom::DcmAttributeAction*> objects;
    for (const auto& action : rule->GetActions())
        objects.push_back(action.get());
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    auto* actions = FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions);
    struct Step {
        const char* name;
        int row;
        ControlName button;
        std::vector<std::string> after;
    };
    // The steps add up. The first two do nothing at the edges. "Up on the second" gives B, A, C,
    // and then the second row, now A, goes down to give B, C, A.
    const Step steps[] = {
        {"up on the first", 0, ControlNames::Rule::kActionUp, {"A", "B", "C"}},
        {"down on the last", 2, ControlNames::Rule::kActionDown, {"A", "B", "C"}},
        {"up on the second", 1, ControlNames::Rule::kActionUp, {"B", "A", "C"}},
        {"down on the second", 1, ControlNames::Rule::kActionDown, {"B", "C", "A"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        actions->SelectRow(s.row);
        Click(dialog, s.button);
        EXPECT_EQ(ActionTexts(*rule), s.after);
        EXPECT_EQ(Rows(dialog, ControlNames::Rule::kActions),
                  (std::vector<std::string>{"1:" + s.after[0], "2:" + s.after[1], "3:" + s.after[2]}));
    }
    EXPECT_EQ(Buttons(dialog), "000000") << "no row is selected after a move";
    // The same objects, only in another order.
    const auto& list = rule->GetActions().list();
    // After B, C, A the front is B (objects[1]) and the back is A (objects[0]).
    EXPECT_EQ(list.front().get(), objects[1]);
    EXPECT_EQ(list.back().get(), objects[0]);
}

TEST_F(CAttributesDlgTest, AddEditAndDeleteThroughTheirDialogs)
{
    auto rule = SampleRule();
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();

    // Add an action: cancelled first, then OK with an "Add tag" action.
    scripts.push_back([](QDialog& d) { d.reject(); });
    scripts.push_back([](QDialog& d) {
        ASSERT_NE(dynamic_cast<CAttributeActionDlg*>(&d), nullptr);
        FindControl<CEditEx>(d, ControlNames::Action::kDescription)->setText("set the station");
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagGroup)->setText("0008");
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagElement)->setText("1010");
        // The value edit is looked up inside the add form rather than in the whole dialog.
        d.findChild<QWidget*>(ControlNames::Action::kAddForm.name)
            ->findChild<CEditEx*>(ControlNames::Action::kAddValue.name)
            ->setText("ROUTED");
        Click(d, ControlNames::kOk);
    });
    Click(dialog, ControlNames::Rule::kAddAction);
    EXPECT_EQ(rule->GetActions().size(), 3u);
    Click(dialog, ControlNames::Rule::kAddAction);
    ASSERT_EQ(rule->GetActions().size(), 4u);
    // The new action is appended at the end as an Add action; the typed tag 0008,1010 is
    // DCM_StationName.
    const auto* added = dynamic_cast<const Dicom::DcmAttributeActionAdd*>(rule->GetActions().list().back().get());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getTagKey(), DCM_StationName);
    EXPECT_EQ(added->getTagValue(), "ROUTED");
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kActions).back(), "4:set the station");

    // Add a condition.
    scripts.push_back([](QDialog& d) {
        ASSERT_NE(dynamic_cast<CAttributeConditionDlg*>(&d), nullptr);
        // Index 1 is "Tag matches", which creates a Compare condition.
        FindControl<QComboBox>(d, ControlNames::Condition::kType)->setCurrentIndex(1);
        FindControl<CEditEx>(d, ControlNames::Condition::kDescription)->setText("CT only");
        FindControl<CEditEx>(d, ControlNames::Condition::kPattern)->setText("CT");
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagGroup)->setText("0008");
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagElement)->setText("0060");
        Click(d, ControlNames::kOk);
    });
    Click(dialog, ControlNames::Rule::kAddCondition);
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kConditions),
              (std::vector<std::string>{"1:from CT", "2:from MR", "3:CT only"}));
    const auto* compare =
        dynamic_cast<const Dicom::DcmAttributeConditionCompare*>(rule->GetConditions().list().back().get());
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->getTagKey(), DCM_Modality);

    // Edit by double-click: the dialog shows the selected object; the rows follow its OK.
    auto* conditions = FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kConditions);
    conditions->SelectRow(1);
    scripts.push_back([](QDialog& d) {
        EXPECT_EQ(FindControl<CEditEx>(d, ControlNames::Condition::kPattern)->text(), "MR*");
        FindControl<CEditEx>(d, ControlNames::Condition::kDescription)->setText("from an MR");
        Click(d, ControlNames::kOk);
    });
    // A click selects row 1 first. The double-click then opens the edit dialog on that object,
    // whose pattern "MR*" comes from SampleRule.
    const QRect cell = conditions->visualItemRect(conditions->item(1, 1));
    QTest::mouseClick(conditions->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(conditions->viewport(), Qt::LeftButton, {}, cell.center());
    // An empty queue shows that exactly one dialog was opened.
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(ConditionTexts(*rule), (std::vector<std::string>{"from CT", "from an MR", "CT only"}));
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kConditions)[1], "2:from an MR");

    // Delete: the question names the row; No keeps, Yes removes and renumbers.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        prompter.messages.clear();
        prompter.answers = {answer};
        FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions)->SelectRow(1);
        Click(dialog, ControlNames::Rule::kDeleteAction);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Do you really want to delete the action '2'?");
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    }
    EXPECT_EQ(ActionTexts(*rule), (std::vector<std::string>{"A", "C", "set the station"}));
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kActions),
              (std::vector<std::string>{"1:A", "2:C", "3:set the station"}));
    prompter.messages.clear();
    prompter.answers = {Answer::Yes};
    conditions->SelectRow(0);
    Click(dialog, ControlNames::Rule::kDeleteCondition);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Do you really want to delete the condition '1'?");
    EXPECT_EQ(Rows(dialog, ControlNames::Rule::kConditions), (std::vector<std::string>{"1:from an MR", "2:CT only"}));
    // After a delete no row is selected in either list.
    EXPECT_EQ(Buttons(dialog), "000000");
}

TEST_F(CAttributesDlgTest, ListChangesSurviveCancelNameAndLogicWaitForOk)
{
    auto rule = SampleRule();
    // 5 is neither AND nor OR, so the combo shows no choice.
    rule->GetConditions().setListType(5); // neither AND nor OR
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    EXPECT_EQ(FindControl<QComboBox>(dialog, ControlNames::Rule::kLogic)->currentIndex(), -1);
    FindControl<CEditEx>(dialog, ControlNames::Rule::kName)->setText("renamed");
    scripts.push_back([](QDialog& d) {
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagGroup)->setText("0010");
        FindControl<CEditEx>(d, ControlNames::TagAddress::kTagElement)->setText("0020");
        d.findChild<QWidget*>(ControlNames::Action::kAddForm.name)
            ->findChild<CEditEx*>(ControlNames::Action::kAddValue.name)
            ->setText("ID");
        Click(d, ControlNames::kOk);
    });
    // The action is added straight into the rule, while the new name waits for OK. Cancel
    // therefore keeps the action but drops the name and the logic.
    Click(dialog, ControlNames::Rule::kAddAction);
    Click(dialog, ControlNames::kCancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(rule->GetActions().size(), 4u) << "the added action stays";
    EXPECT_EQ(rule->GetName(), "Anonymise");
    EXPECT_EQ(rule->GetConditions().getListType(), 5);

    // OK without a logic is refused; an empty name is accepted.
    CAttributesDlg again(prompter, rule.get());
    again.show();
    FindControl<CEditEx>(again, ControlNames::Rule::kName)->setText("");
    FindControl<CEditEx>(again, ControlNames::Rule::kDescription)->setText("Änderung");
    Click(again, ControlNames::kOk);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, select logic for the condition list.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(rule->GetName(), "Anonymise");
    // Index 0, "AND", is stored as list type 0.
    FindControl<QComboBox>(again, ControlNames::Rule::kLogic)->setCurrentIndex(0);
    Click(again, ControlNames::kOk);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(rule->GetName(), "");
    EXPECT_EQ(rule->GetDescription(), "Änderung");
    EXPECT_EQ(rule->GetConditions().getListType(), 0);
}

TEST_F(CAttributesDlgTest, ContextMenusFollowTheSelection)
{
    auto rule = SampleRule();
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    auto* actions = FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions);
    auto* conditions = FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kConditions);
    // Separators are shown as '-' and other entries as 1 or 0, by their enabled state.
    const auto enabled = [](QMenu& menu) {
        std::string s;
        for (QAction* item : menu.actions())
            s += item->isSeparator() ? '-' : item->isEnabled() ? '1' : '0';
        return s;
    };
    // ContextMenuAt takes a global position, so the list centres are mapped out of widget
    // coordinates.
    const QPoint overActions = actions->mapToGlobal(actions->rect().center());
    const QPoint overConditions = conditions->mapToGlobal(conditions->rect().center());

    auto menu = dialog.ContextMenuAt(overActions);
    ASSERT_NE(menu, nullptr);
    // With no action selected only the first entry is enabled. Index 3 is the separator, so index
    // 5 is Down.
    EXPECT_EQ(enabled(*menu), "100-00");
    EXPECT_EQ(menu->actions()[5]->text(), "Do&wn");
    actions->SelectRow(0);
    menu = dialog.ContextMenuAt(overActions);
    EXPECT_EQ(enabled(*menu), "111-11");
    // Row 0 (A) moves down below B.
    menu->actions()[5]->trigger(); // Down
    EXPECT_EQ(ActionTexts(*rule), (std::vector<std::string>{"B", "A", "C"}));

    menu = dialog.ContextMenuAt(overConditions);
    ASSERT_NE(menu, nullptr);
    // The condition menu has three entries and no separator; the third is Delete.
    EXPECT_EQ(enabled(*menu), "100");
    conditions->SelectRow(1);
    menu = dialog.ContextMenuAt(overConditions);
    EXPECT_EQ(enabled(*menu), "111");
    prompter.answers = {Answer::Yes};
    // Delete asks first, and the queued Yes removes "from MR" from row 1.
    menu->actions()[2]->trigger(); // Delete
    EXPECT_EQ(ConditionTexts(*rule), (std::vector<std::string>{"from CT"}));

    const QWidget* name = FindControl<QWidget>(dialog, ControlNames::Rule::kName);
    // A point over a widget that is not one of the two lists gives no menu.
    EXPECT_EQ(dialog.ContextMenuAt(name->mapToGlobal(name->rect().center())), nullptr);
}

TEST_F(CAttributesDlgTest, Screenshot)
{
    auto rule = SampleRule();
    CAttributesDlg dialog(prompter, rule.get());
    dialog.show();
    // A selected row makes the screenshot show the action buttons enabled.
    FindControl<CReportListCtrl>(dialog, ControlNames::Rule::kActions)->SelectRow(1);
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(dialog, "configurator-attribute-rule")));
}

} // namespace
