// The forward rules page on the offscreen platform: the switch fills or empties the list (the
// rules stay), a row's check box sets the rule's status at once, Add, Edit (on a copy) and
// Delete, the selection kept over a refill, and the context menu with its greyed items.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "configurator/ui/pages/CConfiguratorPageForward.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
using TestSupport::Entity;

namespace {

std::vector<std::string> Row(CReportListCtrl& list, int row)
{
    // These are the row's texts as std::string, so whole rows compare against plain vectors.
    std::vector<std::string> texts;
    for (const QString& text : list.RowTexts(row))
        texts.push_back(text.toStdString());
    return texts;
}

Qt::CheckState Check(CReportListCtrl& list, int row)
{
    // Column 0 carries each rule's check box.
    return list.item(row, 0)->checkState();
}

// A mouse click on the check box of a row, where the user would click it.
void ClickCheckBox(CReportListCtrl& list, int row)
{
    // The check indicator's rectangle is worked out through the list's style, as the view would
    // paint it. The click then goes through the view's own handling instead of a setCheckState
    // call.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(list.item(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
}

// The application exists before the page member is built.
struct GuiApplication {
    // `application` is declared before `page`, so this constructor runs before the page is built
    // in its member initializer. A call in SetUp would be too late.
    GuiApplication() { TestSupport::EnsureGuiApplication(); }
};

struct ForwardPage : testing::Test {
    void SetUp() override
    {
        // Both entities are added without access entries. Destinations are picked by alias and
        // stored as AE titles.
        for (auto [alias, aetitle] : {std::pair{"CT scanner", "CT_AE"}, std::pair{"archive", "PACS_AE"}}) {
            configuration.entities.AddEntity(Entity(aetitle).Alias(alias));
        }
        // Rule 0 is enabled, has no conditions and shows as "Always". Rule 1 is disabled, has type
        // 1 and two conditions, and shows as "With conditions".
        AddRule(1, "all to the archive", 0, "PACS_AE");
        AddRule(0, "CT at night", 1, "CT_AE", 2);
        configuration.enableforward = true;
        page.SetConfiguration(&configuration);
        page.resize(620, 420);
        page.show();
    }

    void AddRule(int status, const char* description, int type, const char* aetitle, int conditions = 0)
    {
        // Each condition gets type 2 with timestart 22 and timeend 6; `conditions` is reached
        // through ->.
        Dicom::Rule rule;
        rule.status = status;
        rule.description = description;
        rule.type = type;
        rule.aetitle = aetitle;
        for (int i = 0; i < conditions; ++i) {
            Dicom::Condition condition;
            condition.type = 2;
            condition.timestart = 22;
            condition.timeend = 6;
            rule.conditions->Add(condition);
        }
        configuration.forwardrules.Add(rule);
    }

    // std::next walks the iterator, so this works on forwardrules without random access. There is
    // no range check.
    Dicom::Rule& RuleAt(int position) { return *std::next(configuration.forwardrules.begin(), position); }
    CReportListCtrl& List() { return Control<CReportListCtrl>(page, ControlNames::Forward::kList); }
    QPushButton& Button(ControlName id) { return Control<QPushButton>(page, id); }

    GuiApplication application;
    // `configuration` and the fakes are declared before `page`, so they outlive it; the page holds
    // the configuration's address.
    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    CConfiguratorPageForward page{PageServices{prompter, files, launcher}};
};

TEST_F(ForwardPage, SwitchFillsOrEmptiesTheListAndTheRulesStay)
{
    // Forwarding is switched off before enter(), so the page opens with the list and its buttons
    // disabled.
    configuration.enableforward = false;
    page.enter();
    auto& enable = Control<QCheckBox>(page, ControlNames::Forward::kEnable);
    auto& list = List();
    EXPECT_EQ(page.Caption(), "Forward rules");
    EXPECT_EQ(enable.text(), " Enable Forwarding (Image Distribution)");
    EXPECT_FALSE(enable.isChecked());
    EXPECT_EQ(list.rowCount(), 0);
    for (ControlName id : {ControlNames::Forward::kList, ControlNames::Forward::kAdd, ControlNames::Forward::kEdit,
                           ControlNames::Forward::kDelete})
        EXPECT_FALSE(Control<QWidget>(page, id).isEnabled()) << id.name;
    EXPECT_TRUE(Button(ControlNames::Forward::kSettings).isEnabled()) << "the settings stay reachable";
    // With forwarding off, no menu is built even for a point inside the list.
    EXPECT_EQ(page.MakeContextMenu(list.mapToGlobal(list.rect().center())), nullptr);

    // Clicking the switch writes enableforward at once and fills the list from the rules.
    enable.click();
    EXPECT_TRUE(configuration.enableforward) << "switched at once";
    ASSERT_EQ(list.rowCount(), 2);
    // The first column's text is empty; it shows only the check box.
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"", "all to the archive", "Always", "PACS_AE"}));
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"", "CT at night", "With conditions", "CT_AE"}));
    EXPECT_EQ(Check(list, 0), Qt::Checked);
    EXPECT_EQ(Check(list, 1), Qt::Unchecked);
    EXPECT_TRUE(list.isEnabled());
    EXPECT_TRUE(Button(ControlNames::Forward::kAdd).isEnabled());
    EXPECT_FALSE(Button(ControlNames::Forward::kEdit).isEnabled()) << "no row selected";
    list.SelectRow(1);
    EXPECT_TRUE(Button(ControlNames::Forward::kEdit).isEnabled());
    EXPECT_TRUE(Button(ControlNames::Forward::kDelete).isEnabled());
    TestSupport::SaveScreenshot(page, "configurator-page-forward");

    // Switching off empties the list, but the two rules stay in the configuration.
    enable.click();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(Button(ControlNames::Forward::kEdit).isEnabled());
    EXPECT_EQ(configuration.forwardrules.size(), 2u) << "switched off, the rules stay";
    TestSupport::SaveScreenshot(page, "configurator-page-forward-off");

    // Leaving stores the switch; coming back shows the configuration's.
    enable.setChecked(true);
    // The box is checked and the configuration set back to false. leave() copies the box into the
    // configuration and returns true, and enter() then reads the configuration back into the box.
    configuration.enableforward = false;
    EXPECT_TRUE(page.leave());
    EXPECT_TRUE(configuration.enableforward);
    configuration.enableforward = false;
    page.enter();
    EXPECT_FALSE(enable.isChecked());
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ForwardPage, TickingARowSetsTheStatusAtOnce)
{
    page.enter();
    auto& list = List();
    // Row 0's status goes from 1 to 0. Row 1 goes from 0 to 1 and back, and each click writes the
    // status straight away.
    ClickCheckBox(list, 0);
    EXPECT_EQ(Check(list, 0), Qt::Unchecked);
    EXPECT_EQ(RuleAt(0).status, 0);
    ClickCheckBox(list, 1);
    EXPECT_EQ(RuleAt(1).status, 1);
    ClickCheckBox(list, 1);
    EXPECT_EQ(RuleAt(1).status, 0);
    EXPECT_EQ(RuleAt(0).description, "all to the archive") << "only the status changes";

    // The rule dialog then opens with "Enabled:" clear.
    list.SelectRow(0);
    // The dialog's "Enabled:" box mirrors the status that the click just cleared.
    bool opened = false;
    prompter.onExec = [&](QDialog& d) {
        opened = true;
        EXPECT_FALSE(Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).isChecked());
        d.reject();
    };
    Button(ControlNames::Forward::kEdit).click();
    EXPECT_TRUE(opened);
    // A refill shows the statuses, and building the rows changes none.
    page.enter();
    // After the refill both statuses are still 0, so building the check items writes nothing back.
    EXPECT_EQ(Check(list, 0), Qt::Unchecked);
    EXPECT_EQ(RuleAt(0).status, 0);
    EXPECT_EQ(RuleAt(1).status, 0);
}

TEST_F(ForwardPage, AddNeedsAnEntityAndAppendsTheDialogsRule)
{
    // This configuration has no entities. Add then shows a critical message and no dialog.
    DcmConfiguration empty;
    empty.enableforward = true;
    page.SetConfiguration(&empty);
    page.enter();
    Button(ControlNames::Forward::kAdd).click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "No modalities defined. Please, define at least one modality before setting up any forward rules.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(prompter.execCount, 0) << "no dialog without entities";

    page.SetConfiguration(&configuration);
    page.enter();
    // The destination is chosen by the alias "CT scanner" and stored as CT_AE. The new rule is
    // enabled and gets index 2, its position after the two existing rules.
    prompter.onExec = [&](QDialog& d) {
        Control<QComboBox>(d, ControlNames::ForwardRule::kType).setCurrentIndex(0);
        Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).setCurrentText("CT scanner");
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("back to the scanner");
        Control<QPushButton>(d, ControlNames::kOk).click();
    };
    Button(ControlNames::Forward::kAdd).click();
    ASSERT_EQ(configuration.forwardrules.size(), 3u);
    EXPECT_EQ(RuleAt(2).index, 2);
    EXPECT_EQ(RuleAt(2).aetitle, "CT_AE");
    EXPECT_EQ(RuleAt(2).status, 1);
    EXPECT_EQ(Row(List(), 2), (std::vector<std::string>{"", "back to the scanner", "Always", "CT_AE"}));
    EXPECT_EQ(Check(List(), 2), Qt::Checked);

    // Cancel adds nothing.
    prompter.onExec = nullptr;
    // Without onExec the dialog is not accepted, and nothing is appended.
    Button(ControlNames::Forward::kAdd).click();
    EXPECT_EQ(configuration.forwardrules.size(), 3u);
}

TEST_F(ForwardPage, EditWorksOnACopyAndTheSelectionSurvives)
{
    page.enter();
    auto& list = List();
    list.SelectRow(1);
    // Cancel after adding a condition and changing the description: rule and conditions as before.
    prompter.onExec = [&](QDialog& d) {
        // The rule dialog's own Add opens a condition dialog through the same prompter. onExec is
        // replaced inside this handler to fill in that inner dialog, and it then has 2 + 1 = 3
        // condition rows.
        Control<QCheckBox>(d, ControlNames::ForwardRule::kEnabled).setChecked(true); // the rule is switched off
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("changed");
        prompter.onExec = [&](QDialog& c) {
            Control<QComboBox>(c, ControlNames::ForwardCondition::kType).setCurrentIndex(0);
            Control<QLineEdit>(c, ControlNames::ForwardCondition::kFirst).setText("MR*");
            Control<QPushButton>(c, ControlNames::kOk).click();
        };
        Control<QPushButton>(d, ControlNames::ForwardRule::kAdd).click();
        EXPECT_EQ(Control<CReportListCtrl>(d, ControlNames::ForwardRule::kConditions).rowCount(), 3);
        Control<QPushButton>(d, ControlNames::kCancel).click();
    };
    Button(ControlNames::Forward::kEdit).click();
    // After Cancel the rule keeps its description, status, two conditions and counter; the edit
    // worked on a copy.
    EXPECT_EQ(RuleAt(1).description, "CT at night");
    EXPECT_EQ(RuleAt(1).status, 0);
    EXPECT_EQ(RuleAt(1).conditions->size(), 2u);
    EXPECT_EQ(RuleAt(1).conditions->counter, 1);
    EXPECT_EQ(list.SelectedRow(), 1) << "kept over the refill";

    // OK assigns the edited copy to the rule in the list, the new destination as its AE title.
    prompter.onExec = [&](QDialog& d) {
        // OK copies the edited rule back. Choosing "archive" stores PACS_AE, and the index stays
        // 1.
        Control<QComboBox>(d, ControlNames::ForwardRule::kDestination).setCurrentText("archive");
        Control<QPushButton>(d, ControlNames::kOk).click();
    };
    Button(ControlNames::Forward::kEdit).click();
    EXPECT_EQ(RuleAt(1).aetitle, "PACS_AE");
    EXPECT_EQ(RuleAt(1).index, 1);
    EXPECT_EQ(RuleAt(1).conditions->size(), 2u);
    EXPECT_EQ(Row(list, 1)[3], "PACS_AE");
    EXPECT_EQ(list.SelectedRow(), 1);
}

TEST_F(ForwardPage, DeleteAsksAndRemovesTheRowsRule)
{
    page.enter();
    auto& list = List();
    list.SelectRow(1);
    // No answer is queued, so the question is answered No and the rule stays.
    Button(ControlNames::Forward::kDelete).click(); // answered No
    ASSERT_EQ(prompter.messages.size(), 1u);
    // Row 1's rule is named '2' in the question.
    EXPECT_EQ(prompter.messages[0].text, "Do you really want to delete the forward rule '2' and its subrules?");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    EXPECT_TRUE(prompter.messages[0].question);
    EXPECT_EQ(configuration.forwardrules.size(), 2u);

    list.SelectRow(0);
    prompter.answers = {Prompter::Answer::Yes};
    Button(ControlNames::Forward::kDelete).click();
    ASSERT_EQ(configuration.forwardrules.size(), 1u);
    EXPECT_EQ(RuleAt(0).description, "CT at night");
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(Row(list, 0)[1], "CT at night");

    // A row whose rule left the list meanwhile: Yes removes nothing.
    configuration.forwardrules.Remove(1);
    // The remaining rule is removed from the configuration directly, so row 0 now shows a rule
    // that is no longer in the list. The page still asks (3 messages in all), but nothing is
    // removed and the list is not refilled.
    list.SelectRow(0);
    prompter.answers = {Prompter::Answer::Yes};
    Button(ControlNames::Forward::kDelete).click();
    EXPECT_EQ(prompter.messages.size(), 3u);
    EXPECT_TRUE(configuration.forwardrules.empty());
    EXPECT_EQ(list.rowCount(), 1) << "no refill when nothing was removed";
}

TEST_F(ForwardPage, ContextMenuGreysEditAndDeleteWithoutASelection)
{
    page.enter();
    auto& list = List();
    // A point over the Settings button is outside the list and gets no menu; a point in the list
    // gets the three items.
    const QPoint inside = list.mapToGlobal(list.rect().center());
    EXPECT_EQ(
        page.MakeContextMenu(Control<QPushButton>(page, ControlNames::Forward::kSettings).mapToGlobal(QPoint(2, 2))),
        nullptr)
        << "outside the list";
    auto menu = page.MakeContextMenu(inside);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "&Add forward");
    EXPECT_EQ(actions[1]->text(), "&Edit forward");
    EXPECT_EQ(actions[2]->text(), "&Delete forward");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());

    list.SelectRow(0);
    menu = page.MakeContextMenu(inside);
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    prompter.answers = {Prompter::Answer::Yes};
    // Triggering the menu's Delete with Yes queued removes one of the two rules.
    menu->actions()[2]->trigger();
    EXPECT_EQ(configuration.forwardrules.size(), 1u);

    // The settings dialog opens on the configuration; Cancel changes nothing.
    const int retries = configuration.retries;
    // `retries` is kept, so the test can check that Cancel on the settings dialog leaves it
    // unchanged.
    bool opened = false;
    prompter.onExec = [&](QDialog& d) {
        opened = d.windowTitle() == "Forward Settings";
        d.reject();
    };
    Button(ControlNames::Forward::kSettings).click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(configuration.retries, retries);
}

} // namespace

TEST_F(ForwardPage, DoubleClickOnARuleOpensEdit)
{
    page.enter();
    auto& list = List();
    QString description;
    prompter.onExec = [&](QDialog& d) {
        description = Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).text();
        Control<QLineEdit>(d, ControlNames::ForwardRule::kDescription).setText("CT by night");
        Control<QPushButton>(d, ControlNames::kOk).click();
    };
    // Events are processed so the rows are laid out before a cell's rectangle is read.
    QApplication::processEvents();
    // A click and a double click on row 1's description cell. The dialog opens once with that
    // rule's text, and OK writes the new text to the rule and to the row.
    const QPoint cell = list.visualItemRect(list.item(1, 1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(description, "CT at night");
    EXPECT_EQ(RuleAt(1).description, "CT by night");
    EXPECT_EQ(Row(list, 1)[1], "CT by night");
}

TEST_F(ForwardPage, ColumnsFitTheirTextsAndACutTextShowsInItsTooltip)
{
    // This rule's description is far wider than the other cells; at 900 pixels nothing is cut.
    AddRule(1, "Every CT series of the night shift to the archive in building B", 0, "PACS_AE");
    page.resize(900, 420);
    page.enter();
    auto& list = List();
    QApplication::processEvents();
    EXPECT_EQ(TestSupport::CutCells(list), std::vector<std::string>()) << "wide enough for all";
    // The Destination column is at least as wide as its header needs.
    EXPECT_GE(list.columnWidth(3), list.horizontalHeader()->sectionSizeHint(3)) << "Destination";
    TestSupport::SaveScreenshot(page, "configurator-page-forward-long-description");

    // Narrower than the texts: the description is cut before any room is left unused, and its
    // tooltip holds it whole.
    page.resize(420, 420);
    // At 420 pixels some cells must be cut.
    QApplication::processEvents();
    const std::vector<std::string> cut = TestSupport::CutCells(list);
    EXPECT_FALSE(cut.empty());
    // For each column except the last, a column with no cut cell may be no wider than its widest
    // cell or its header's hint, plus 1 pixel. Any room it doesn't need goes to the column being
    // cut.
    for (int c = 0; c < list.columnCount(); ++c) {
        bool anyCut = false;
        int widest = 0;
        for (int r = 0; r < list.rowCount(); ++r) {
            const int need = list.sizeHintForIndex(list.model()->index(r, c)).width();
            anyCut = anyCut || need > list.columnWidth(c);
            widest = std::max(widest, need);
        }
        if (!anyCut && c + 1 < list.columnCount()) {
            EXPECT_LE(list.columnWidth(c), std::max(widest, list.horizontalHeader()->sectionSizeHint(c)) + 1)
                << "column " << c << " keeps room while another is cut";
        }
    }
    // The cut description in row 2 keeps its whole text in the tooltip.
    EXPECT_EQ(list.item(2, 1)->toolTip(), "Every CT series of the night shift to the archive in building B");
    TestSupport::SaveScreenshot(page, "configurator-page-forward-narrow");
}
