// The forward rule dialog, the condition dialog and the forward settings dialog on the offscreen
// platform: what a new and an edited rule show, the enabling, the destination stored as an AE
// title, conditions added, edited and deleted in the dialog's copy, the condition dialog's rows
// per type and its OK messages, and the settings with the folder chooser. Screenshots of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "configurator/ui/dialogs/CForwardConditionDlg.h"
#include "configurator/ui/dialogs/CForwardDlg.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "configurator/ui/dialogs/ForwardSettingsDlg.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
using TestSupport::Entity;

using TestSupport::Click;

namespace {

// Collects the text of one column from every row, top to bottom, so a whole column can be compared
// with a vector in one expectation.
std::vector<std::string> Rows(CReportListCtrl& list, int column)
{
    std::vector<std::string> rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows.push_back(list.RowTexts(row).value(column).toStdString());
    return rows;
}

// Turns the recorded message boxes into their texts, in the order shown, so one comparison checks
// both how many there were and what each one said.
std::vector<std::string> Texts(const std::vector<TestSupport::FakePrompter::Shown>& shown)
{
    std::vector<std::string> texts;
    for (const auto& s : shown)
        texts.push_back(s.text.toStdString());
    return texts;
}

// Builds a condition of the given type with every field filled, so each type can be checked
// against the same values. The hours run 22 to 6, the days 5 to 1 (shown as Friday to Monday), and
// the tag is (0010,0020) with compare value "DOE*".
Dicom::Condition MakeCondition(int type)
{
    Dicom::Condition condition;
    condition.type = type;
    condition.aetitle = "CT*";
    condition.timestart = 22;
    condition.timeend = 6;
    condition.daystart = 5;
    condition.dayend = 1;
    condition.tagkey = DcmTagKey(0x0010, 0x0020);
    condition.tagcomparevalue = "DOE*";
    return condition;
}

// Two entities, listed by alias: destination index 0 is "CT scanner" (CT_AE) and index 1 is
// "archive" (PACS_AE). The tests choose destinations by these indexes.
struct ForwardDialogs : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        for (auto [alias, aetitle] : {std::pair{"CT scanner", "CT_AE"}, std::pair{"archive", "PACS_AE"}}) {
            entities.AddEntity(Entity(aetitle).Alias(alias));
        }
    }

    // A conditional rule to PACS_AE with a calling-AE and an hour condition.
    Dicom::Rule ConditionalRule()
    {
        // Status 1 opens with Enabled checked, type 1 is "With conditions", and list type 1
        // appears as "OR" in the logic box.
        Dicom::Rule rule;
        rule.status = 1;
        rule.type = 1;
        rule.description = "CT at night";
        rule.aetitle = "PACS_AE";
        rule.conditions->SetListType(1);
        // Types 0 and 2 give a Source AE row and a Time span row, numbered 1 and 2.
        for (int type : {0, 2}) {
            Dicom::Condition condition = MakeCondition(type);
            rule.conditions->Add(condition);
        }
        return rule;
    }

    DcmEntities entities;
    TestSupport::FakePrompter prompter;
};

TEST_F(ForwardDialogs, NewRuleOpensEnabledWithoutTypeOrDestination)
{
    CForwardDlg dialog(prompter, entities);
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Add/Edit Forward Rules");
        EXPECT_TRUE(Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).isChecked());
        // No type is preset, so the first OK has to ask for one.
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::ForwardRule::kType).currentIndex(), -1);
        auto& destination = Control<QComboBox>(d, ControlNames::ForwardRule::kDestination);
        EXPECT_EQ(destination.currentIndex(), -1);
        ASSERT_EQ(destination.count(), 2);
        EXPECT_EQ(destination.itemText(0), "CT scanner");
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::ForwardRule::kLogic).currentText(), "AND");
        // Without a type the condition list and Add stay disabled.
        EXPECT_FALSE(Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions).isEnabled()) << "no type yet";
        EXPECT_FALSE(Control<QPushButton>(d, ControlNames::ForwardRule::kAdd).isEnabled());

        // OK with no type shows a single critical message and leaves the dialog open.
        Click(d, ControlNames::kOk);
        EXPECT_EQ(Texts(prompter.messages), std::vector<std::string>{"Please, select a type."});
        EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Critical);
        // Index 1 picks "With conditions". The next OK then fails on the missing destination,
        // which makes the second message.
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(1);
        Click(d, ControlNames::kOk);
        EXPECT_EQ(prompter.messages.back().text, "Please, select a destination.");
        // Index 1 is "archive"; the rule stores its AE title, PACS_AE, not the alias shown.
        Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).setCurrentIndex(1);
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("all to the archive");
        Click(d, ControlNames::kOk);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    // Two messages in all, because the third OK passes.
    EXPECT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(dialog.rule.status, 1);
    EXPECT_EQ(dialog.rule.type, 1);
    EXPECT_EQ(dialog.rule.aetitle, "PACS_AE") << "chosen by alias, stored as the AE title";
    EXPECT_EQ(dialog.rule.description, "all to the archive");
    // A new rule keeps list type 0, which matches the "AND" shown in the logic box.
    EXPECT_EQ(dialog.rule.conditions->GetListType(), 0);
}

TEST_F(ForwardDialogs, EditedRuleShowsItsValuesAndEnabling)
{
    CForwardDlg dialog(prompter, entities);
    dialog.rule = ConditionalRule();
    prompter.onExec = [&](QDialog& d) {
        auto& list = Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions);
        // Column 0 holds the numbers, column 1 the type names and column 2 the texts. The hour
        // window 22 to 6 reads "22:00:00 - 6:59:59", with the end hour running to its last second.
        EXPECT_EQ(Rows(list, 0), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"Source AE", "Time span"}));
        EXPECT_EQ(Rows(list, 2), (std::vector<std::string>{"SourceAE = CT*", "22:00:00 - 6:59:59"}));
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).currentText(), "archive");
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::ForwardRule::kLogic).currentText(), "OR");
        EXPECT_TRUE(list.isEnabled());
        EXPECT_TRUE(Control<QPushButton>(d, ControlNames::ForwardRule::kAdd).isEnabled());
        // Edit and Delete need a selected row.
        EXPECT_FALSE(Control<QPushButton>(d, ControlNames::ForwardRule::kEdit).isEnabled()) << "no condition selected";
        list.SelectRow(1);
        EXPECT_TRUE(Control<QPushButton>(d, ControlNames::ForwardRule::kEdit).isEnabled());
        EXPECT_TRUE(Control<QPushButton>(d, ControlNames::ForwardRule::kDelete).isEnabled());

        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(0); // "Always"
        // Under "Always" the list, the logic box and Delete are disabled, even with a row
        // selected.
        EXPECT_FALSE(list.isEnabled());
        EXPECT_FALSE(Control<QComboBox>(d, ControlNames::ForwardRule::kLogic).isEnabled());
        EXPECT_FALSE(Control<QPushButton>(d, ControlNames::ForwardRule::kDelete).isEnabled());
        TestSupport::SaveScreenshot(d, "configurator-forward-rule-always");
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(1);
        // Clearing Enabled disables every other control, including those the type would enable.
        Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).setChecked(false);
        namespace Names = ControlNames::ForwardRule;
        for (ControlName id : {Names::kDescription, Names::kType, Names::kDestination, Names::kConditions,
                               Names::kLogic, Names::kAdd, Names::kEdit, Names::kDelete})
            EXPECT_FALSE(Control<QWidget>(d, id).isEnabled()) << id.name;
        // Checked again before OK, so the rule is saved as enabled and no message appears.
        Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).setChecked(true);
        TestSupport::SaveScreenshot(d, "configurator-forward-rule");
        Click(d, ControlNames::kOk);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(dialog.rule.aetitle, "PACS_AE");
    // The type went to "Always" and back to "With conditions" before OK, so both conditions are
    // kept.
    EXPECT_EQ(dialog.rule.conditions->size(), 2u);

    // A rule that was switched off opens with "Enabled:" clear; a destination that no entity has
    // shows none, and OK then asks for one.
    CForwardDlg other(prompter, entities);
    other.rule = ConditionalRule();
    other.rule.status = 0;
    other.rule.aetitle = "GONE_AE";
    prompter.onExec = [&](QDialog& d) {
        EXPECT_FALSE(Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).isChecked());
        // No entity has GONE_AE, so no destination is shown.
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).currentIndex(), -1);
        Click(d, ControlNames::kOk);
        EXPECT_EQ(prompter.messages.back().text, "Please, select a destination.");
        // Cancel after the failed OK, which makes DoModal return Rejected.
        Click(d, ControlNames::kCancel);
    };
    EXPECT_EQ(other.DoModal(), QDialog::Rejected);
}

TEST_F(ForwardDialogs, ConditionsChangeOnlyTheDialogsCopy)
{
    // Const original; the dialog gets an assigned copy, and the checks at the end show that edits
    // reach only that copy.
    const Dicom::Rule original = ConditionalRule();
    CForwardDlg dialog(prompter, entities);
    dialog.rule = original;
    prompter.onExec = [&](QDialog& d) {
        auto& list = Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions);
        // Add: a tag-value condition.
        prompter.onExec = [&](QDialog& c) {
            // Index 5 is the tag compare. "10,20" is shown padded as (0010,0020).
            Control<QComboBox>(c, ControlNames::ForwardCondition::kType).setCurrentIndex(5);
            Control<QLineEdit>(c, ControlNames::ForwardCondition::kFirst).setText("10,20");
            Control<QLineEdit>(c, ControlNames::ForwardCondition::kSecond).setText("*");
            Click(c, ControlNames::kOk);
        };
        Click(d, ControlNames::ForwardRule::kAdd);
        // The added condition becomes the third row.
        EXPECT_EQ(Rows(list, 2).back(), "(0010,0020) = *");
        // Edit the hour window: "To" emptied gives one hour.
        list.SelectRow(1);
        // First shows the hour condition's start, 22. Clearing To makes the window the single hour
        // 22, and clearing IsTrue adds "NOT".
        prompter.onExec = [&](QDialog& c) {
            EXPECT_EQ(Control<QLineEdit>(c, ControlNames::ForwardCondition::kFirst).text(), "22");
            Control<QLineEdit>(c, ControlNames::ForwardCondition::kSecond).clear();
            Control<QCheckBox>(c, ControlNames::ForwardCondition::kIsTrue).setChecked(false);
            Click(c, ControlNames::kOk);
        };
        Click(d, ControlNames::ForwardRule::kEdit);
        EXPECT_EQ(Rows(list, 2)[1], "NOT 22:00:00 - 22:59:59");
        // Delete the first; No keeps it, Yes removes it.
        list.SelectRow(0);
        // No answer is queued, so the delete question gets No and all three rows remain.
        Click(d, ControlNames::ForwardRule::kDelete);
        EXPECT_EQ(list.rowCount(), 3);
        prompter.answers = {Prompter::Answer::Yes};
        Click(d, ControlNames::ForwardRule::kDelete);
        // Once the Source AE row is removed, the two rows left are numbered 1 and 2 again.
        EXPECT_EQ(Rows(list, 0), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Rows(list, 2), (std::vector<std::string>{"NOT 22:00:00 - 22:59:59", "(0010,0020) = *"}));
        EXPECT_EQ(prompter.messages.back().text, "Do you really want to delete the condition?");
        EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Question);
        // Cancel, yet dialog.rule already holds the edits: three rows minus one deleted leaves
        // two.
        Click(d, ControlNames::kCancel);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dialog.rule.conditions->size(), 2u) << "the dialog's own copy changed";
    ASSERT_EQ(original.conditions->size(), 2u);
    // The original's hour condition still ends at 6, not at the 22 set in the dialog.
    EXPECT_EQ(original.conditions->back().timeend, 6);
    EXPECT_EQ(dialog.rule.conditions->counter, 2) << "the copy numbers on from the original's counter";
}

// Conditions show only under "With conditions"; a rule stored as "Always" keeps none, so
// choosing "With conditions" again later shows (and saves) an empty list.
TEST_F(ForwardDialogs, WhatTheDialogShowsIsWhatIsSaved)
{
    CForwardDlg dialog(prompter, entities);
    dialog.rule = ConditionalRule();
    prompter.onExec = [&](QDialog& d) {
        auto& list = Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions);
        auto& type = Control<QComboBox>(d, ControlNames::ForwardRule::kType);
        ASSERT_EQ(list.rowCount(), 2);
        // Switching to "Always" hides the rows but keeps them while the dialog is open.
        type.setCurrentIndex(0);
        EXPECT_EQ(list.rowCount(), 0) << "hidden under \"Always\"";
        type.setCurrentIndex(1);
        EXPECT_EQ(list.rowCount(), 2) << "back while the dialog is open";
        type.setCurrentIndex(0);
        // OK under "Always" saves the rule with no conditions.
        Click(d, ControlNames::kOk);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.rule.type, 0);
    EXPECT_TRUE(dialog.rule.conditions->empty());

    // Edited again: "With conditions" shows nothing, and nothing is saved.
    prompter.onExec = [&](QDialog& d) {
        // The conditions were dropped on save, so "With conditions" now shows an empty list and
        // saves it empty.
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(1);
        EXPECT_EQ(Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions).rowCount(), 0);
        Click(d, ControlNames::kOk);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.rule.type, 1);
    EXPECT_TRUE(dialog.rule.conditions->empty());
}

// Two entities with one name: the destination is kept by the entity chosen, not by its text.
TEST_F(ForwardDialogs, TheDestinationIsTheEntityChosenNotItsName)
{
    // Two more entities, both with the alias "CT", land at destination indexes 2 and 3.
    for (const char* aetitle : {"CTA", "CTB"})
        entities.AddEntity(Entity(aetitle).Alias("CT"));
    CForwardDlg dialog(prompter, entities);
    dialog.rule.aetitle = "CTB";
    prompter.onExec = [&](QDialog& d) {
        auto& destination = Control<QComboBox>(d, ControlNames::ForwardRule::kDestination);
        // The rule's AE title CTB selects index 3, even though indexes 2 and 3 show the same text.
        EXPECT_EQ(destination.currentIndex(), 3) << "the second \"CT\" is shown";
        // OK needs some type, and "Always" needs no conditions.
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(0);
        destination.setCurrentIndex(2);
        // After moving to the other "CT" and back, only the index can tell the two apart; CTB is
        // saved.
        destination.setCurrentIndex(3);
        Click(d, ControlNames::kOk);
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.rule.aetitle, "CTB");
}

TEST_F(ForwardDialogs, ConditionMenuOnlyForConditionalRules)
{
    CForwardDlg dialog(prompter, entities);
    dialog.rule = ConditionalRule();
    prompter.onExec = [&](QDialog& d) {
        // Resized and shown so the list has real geometry, which lets mapToGlobal give one point
        // inside it and one outside.
        d.resize(500, 440);
        d.show();
        auto& list = Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions);
        const QPoint inside = list.mapToGlobal(list.rect().center());
        const QPoint outside = list.mapToGlobal(QPoint(-5, -5));
        // A point outside the list gets no menu.
        EXPECT_EQ(dialog.MakeContextMenu(outside), nullptr);
        auto menu = dialog.MakeContextMenu(inside);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        // The menu holds Add, then two actions that stay disabled until a row is selected.
        ASSERT_EQ(actions.size(), 3);
        EXPECT_EQ(actions[0]->text(), "&Add");
        EXPECT_TRUE(actions[0]->isEnabled());
        EXPECT_FALSE(actions[1]->isEnabled());
        EXPECT_FALSE(actions[2]->isEnabled());
        list.SelectRow(0);
        menu = dialog.MakeContextMenu(inside);
        EXPECT_TRUE(menu->actions()[1]->isEnabled());
        EXPECT_TRUE(menu->actions()[2]->isEnabled());
        // Yes is queued, so the delete action removes the row and leaves one.
        prompter.answers = {Prompter::Answer::Yes};
        menu->actions()[2]->trigger();
        EXPECT_EQ(list.rowCount(), 1);
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(0);
        EXPECT_EQ(dialog.MakeContextMenu(inside), nullptr) << "not for an 'Always' rule";
        Click(d, ControlNames::kCancel);
    };
    dialog.DoModal();
}

TEST_F(ForwardDialogs, ConditionRowsPerType)
{
    struct Case {
        int type;
        const char* first;
        const char* second;
        bool editsShown;
        bool secondEnabled;
        const char* firstText;
        const char* secondText;
        const char* screenshot;
    };
    // Expected rows for each type. Only type 3 hides the line edits in favour of the day boxes,
    // and Second is enabled only for hours and tag compare. A null screenshot name skips the
    // image.
    const Case cases[] = {
        {0, "Source AE Title (supports wildcards)", "Field not used", true, false, "CT*", "", "ae"},
        {1, "Destination AE Title (supports wildcards)", "Field not used", true, false, "CT*", "", nullptr},
        {2, "From (0-23)", "To (0-23)", true, true, "22", "6", "hours"},
        {3, "Day of the week - Start", "Day of the week - End", false, false, "", "", "days"},
        {4, "DICOM Tag (Format: gggg,eeee)", "Field not used", true, false, "0010,0020", "", nullptr},
        {5, "DICOM Tag (Format: gggg,eeee)", "Compare value (supports wildcards)", true, true, "0010,0020", "DOE*",
         "tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Dicom::Condition condition = MakeCondition(c.type);
        // The dialog takes the condition by pointer and fills its controls from it.
        CForwardConditionDlg dialog(prompter, &condition);
        dialog.show();
        EXPECT_EQ(Control<QComboBox>(dialog, ControlNames::ForwardCondition::kType).currentIndex(), c.type);
        EXPECT_EQ(Control<QLabel>(dialog, ControlNames::ForwardCondition::kFirstLabel).text(), c.first);
        EXPECT_EQ(Control<QLabel>(dialog, ControlNames::ForwardCondition::kSecondLabel).text(), c.second);
        auto& first = Control<QLineEdit>(dialog, ControlNames::ForwardCondition::kFirst);
        auto& second = Control<QLineEdit>(dialog, ControlNames::ForwardCondition::kSecond);
        EXPECT_EQ(first.isVisible(), c.editsShown);
        EXPECT_EQ(second.isVisible(), c.editsShown);
        // The day box is visible exactly when the line edits are hidden.
        EXPECT_EQ(Control<QComboBox>(dialog, ControlNames::ForwardCondition::kFirstDay).isVisible(), !c.editsShown);
        EXPECT_EQ(second.isEnabled(), c.secondEnabled);
        if (c.editsShown) {
            EXPECT_EQ(first.text(), c.firstText);
            EXPECT_EQ(second.text(), c.secondText);
        } else {
            EXPECT_EQ(Control<QComboBox>(dialog, ControlNames::ForwardCondition::kFirstDay).currentText(), "Friday");
            EXPECT_EQ(Control<QComboBox>(dialog, ControlNames::ForwardCondition::kSecondDay).currentText(), "Monday");
        }
        if (c.screenshot != nullptr)
            TestSupport::SaveScreenshot(dialog, std::string("configurator-forward-condition-") + c.screenshot);
        // OnOK is called directly. An unchanged condition of any type passes and leaves no
        // message, as checked after the loop.
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "an unchanged condition passes";
        Dicom::Condition stored;
        dialog.GetCondition(stored);
        EXPECT_EQ(stored.type, c.type);
    }
    EXPECT_TRUE(prompter.messages.empty());

    // Without a condition: no type and no day selected, IsTrue checked, and First disabled under
    // "Field not used".
    CForwardConditionDlg fresh(prompter);
    EXPECT_EQ(Control<QComboBox>(fresh, ControlNames::ForwardCondition::kType).currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(fresh, ControlNames::ForwardCondition::kFirstDay).currentIndex(), -1);
    EXPECT_TRUE(Control<QCheckBox>(fresh, ControlNames::ForwardCondition::kIsTrue).isChecked());
    EXPECT_EQ(Control<QLabel>(fresh, ControlNames::ForwardCondition::kFirstLabel).text(), "Field not used");
    EXPECT_FALSE(Control<QLineEdit>(fresh, ControlNames::ForwardCondition::kFirst).isEnabled());
    TestSupport::SaveScreenshot(fresh, "configurator-forward-condition-new");
}

TEST_F(ForwardDialogs, ConditionOkKeepsTheDialogOpenOnWrongInput)
{
    CForwardConditionDlg dialog(prompter);
    dialog.show();
    auto& type = Control<QComboBox>(dialog, ControlNames::ForwardCondition::kType);
    auto& first = Control<QLineEdit>(dialog, ControlNames::ForwardCondition::kFirst);
    // Messages pile up, so after the first failure this returns the latest text. The list is
    // cleared before the final check for "accepted".
    auto ok = [&] {
        dialog.OnOK();
        return prompter.messages.empty() ? std::string("accepted") : prompter.messages.back().text.toStdString();
    };
    EXPECT_EQ(ok(), "Select a type");
    type.setCurrentIndex(2);
    first.setText("-1");
    // -1 is outside 0 to 23.
    EXPECT_EQ(ok(), "Please, enter a value into 'From' between 0 and 23.");
    type.setCurrentIndex(4);
    // Five digits in the group, where gggg allows four.
    first.setText("12345,10");
    EXPECT_EQ(ok(), "The DICOM tag '12345,10' has a wrong format. (Correct format 'gggg,eeee' and g and e are "
                    "hexadecimal digits)");
    type.setCurrentIndex(3);
    // A day condition with no day selected.
    EXPECT_EQ(ok(), "Please, select a day.");
    type.setCurrentIndex(0);
    first.setText("ABCDEFGHIJKLMNOPQ");
    // Seventeen letters, one over the limit of 16.
    EXPECT_EQ(ok(), "AE title string is limited to 16 characters.");
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Critical);
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A weekday window without its end is one day.
    type.setCurrentIndex(3);
    Control<QComboBox>(dialog, ControlNames::ForwardCondition::kFirstDay).setCurrentIndex(2);
    prompter.messages.clear();
    EXPECT_EQ(ok(), "accepted");
    Dicom::Condition condition;
    dialog.GetCondition(condition);
    EXPECT_EQ(condition.type, 3);
    EXPECT_EQ(condition.daystart, 2);
    // The missing end takes the start day, 2.
    EXPECT_EQ(condition.dayend, 2);
    // For a day condition the AE title stays "UNKNOWN" and ignores the seventeen letters still in
    // First.
    EXPECT_EQ(condition.aetitle, "UNKNOWN") << "not the text typed for another type";
}

TEST_F(ForwardDialogs, SettingsDialog)
{
    // A real temporary folder for the chooser to return.
    TestSupport::TempDir dir;
    DcmConfiguration configuration;
    configuration.storefolder = "/var/spool/quendra";
    ForwardSettingsDlg dialog(prompter, configuration);
    EXPECT_EQ(dialog.windowTitle(), "Forward Settings");
    EXPECT_TRUE(Control<QCheckBox>(dialog, ControlNames::ForwardSettings::kAsynchron).isChecked());
    EXPECT_EQ(Control<QCheckBox>(dialog, ControlNames::ForwardSettings::kAsynchron).text(),
              "Asynchronous (parallel) forwards:");
    auto& retries = Control<QLineEdit>(dialog, ControlNames::ForwardSettings::kRetries);
    auto& wait = Control<QLineEdit>(dialog, ControlNames::ForwardSettings::kWaitTime);
    auto& folder = Control<QLineEdit>(dialog, ControlNames::ForwardSettings::kStoreFolder);
    // The initial texts come from the default configuration: 3 retries, 180 to wait, and
    // asynchronous on.
    EXPECT_EQ(retries.text(), "3");
    EXPECT_EQ(wait.text(), "180");
    EXPECT_EQ(folder.text(), "/var/spool/quendra");
    dialog.show();
    TestSupport::SaveScreenshot(dialog, "configurator-forward-settings");

    // Browse opens a CPathDialog through the prompter; the callback enters the temporary folder
    // and confirms it.
    prompter.onExec = [&](QDialog& d) {
        ASSERT_NE(dynamic_cast<CPathDialog*>(&d), nullptr);
        EXPECT_EQ(d.windowTitle(), "Select a folder");
        EXPECT_NE(d.findChild<QLabel*>()->text().indexOf("Forward cache directory"), -1);
        Control<QLineEdit>(d, ControlNames::PathDialog::kPath).setText(QString::fromStdString(dir.path().string()));
        Click(d, ControlNames::kOk);
    };
    Click(dialog, ControlNames::ForwardSettings::kBrowse);
    EXPECT_EQ(folder.text().toStdString(), dir.path().string());

    // With both fields empty, only the wait time is reported, since an empty retry count is
    // accepted.
    wait.clear();
    retries.clear();
    Control<QCheckBox>(dialog, ControlNames::ForwardSettings::kAsynchron).setChecked(false);
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(
        Texts(prompter.messages),
        std::vector<std::string>{"Please, enter a value into the 'Waittime before retry' field between 1 and 65535."});
    // A failed OK stores nothing; the wait time is still 180.
    EXPECT_EQ(configuration.waittime, 180) << "nothing stored";
    wait.setText("0");
    // The field refuses 0, so its text stays empty.
    EXPECT_EQ(wait.text(), "") << "the field refuses 0";
    wait.setText("30");
    Click(dialog, ControlNames::kOk);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(configuration.asynchron);
    // An empty retry count is stored as 0.
    EXPECT_EQ(configuration.retries, 0) << "an empty count is no retries";
    EXPECT_EQ(configuration.waittime, 30);
    EXPECT_EQ(configuration.storefolder, dir.path().string());
}

} // namespace

TEST_F(ForwardDialogs, ConditionListFitsItsTexts)
{
    CForwardDlg dialog(prompter, entities);
    dialog.rule = ConditionalRule();
    // Types 4 and 5 are added as the third and fourth rows.
    for (int type : {4, 5}) {
        Dicom::Condition condition = MakeCondition(type);
        dialog.rule.conditions->Add(condition);
    }
    prompter.onExec = [&](QDialog& d) {
        QApplication::processEvents(); // the columns fit
        auto& list = Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions);
        // The fourth row is the type-5 condition, whose name is the longest type text.
        EXPECT_EQ(Rows(list, 1)[3], "DICOM tag value matches");
        // An empty result means no cell text is cut off in the fitted columns.
        EXPECT_EQ(TestSupport::CutCells(list), std::vector<std::string>());
        TestSupport::SaveScreenshot(d, "configurator-forward-rule-tag-conditions");
        Click(d, ControlNames::kCancel);
    };
    dialog.DoModal();
}
