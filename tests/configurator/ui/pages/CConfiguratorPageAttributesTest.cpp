// The Attributes page on the offscreen platform: the enable box empties and refills the list
// while the rules stay in the configuration, the enabling after each event, Add keeping a rule
// only on OK, Edit and Delete on the selected rule with the marked row kept across a refill,
// the context menu, the rule test dialog, and a screenshot.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "common/AppFolders.h"
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "configurator/ui/dialogs/CAttributeTestDlg.h"
#include "configurator/ui/dialogs/CAttributesDlg.h"
#include "configurator/ui/pages/CConfiguratorPageAttributes.h"
#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using Answer = Prompter::Answer;
using TestSupport::Control;

using TestSupport::Click;

using TestSupport::Entity;

namespace {

// A rule named name with the given numbers of Delete actions and sending-AE conditions.
std::unique_ptr<Dicom::DcmAttribute> Rule(const std::string& name, int actions, int conditions)
{
    auto rule = std::make_unique<Dicom::DcmAttribute>();
    rule->SetName(name);
    rule->SetDescription("about " + name);
    for (int i = 0; i < actions; ++i) {
        auto action = std::make_unique<Dicom::DcmAttributeActionDelete>();
        action->setDescription("remove " + std::to_string(i + 1));
        action->setTagKey(DCM_PatientBirthDate);
        rule->GetActions().push_back(std::move(action));
    }
    for (int i = 0; i < conditions; ++i) {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionSendingAE>();
        condition->setDescription("from CT");
        condition->setMatch("CT*");
        rule->GetConditions().push_back(std::move(condition));
    }
    return rule;
}

std::vector<std::string> Names(const DcmConfiguration& configuration)
{
    std::vector<std::string> names;
    for (const auto& rule : configuration.attributes)
        names.push_back(rule->GetName());
    return names;
}

// The rows of the rule list, cells joined with '|'.
std::vector<std::string> Rows(QWidget& page)
{
    auto& list = Control<CReportListCtrl>(page, ControlNames::Attributes::kList);
    std::vector<std::string> rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows.push_back(list.RowTexts(row).join('|').toStdString());
    return rows;
}

// The enabled state of the list, Add, Edit, Delete and "Test rules" as 0/1.
std::string States(QWidget& page)
{
    std::string s;
    for (ControlName id :
         {ControlNames::Attributes::kList, ControlNames::Attributes::kAdd, ControlNames::Attributes::kEdit,
          ControlNames::Attributes::kDelete, ControlNames::Attributes::kTest})
        s += Control<QWidget>(page, id).isEnabled() ? '1' : '0';
    return s;
}

std::string MenuStates(QMenu& menu)
{
    std::string s;
    for (QAction* item : menu.actions())
        s += item->isEnabled() ? '1' : '0';
    return s;
}

// Fills the action dialog with an "Add tag" action on (0010,0030) and presses OK.
void AddTagAction(QDialog& action)
{
    Control<CEditEx>(action, ControlNames::TagAddress::kTagGroup).setText("0010");
    Control<CEditEx>(action, ControlNames::TagAddress::kTagElement).setText("0030");
    Control<CEditEx>(Control<QWidget>(action, ControlNames::Action::kAddForm), ControlNames::Action::kAddValue)
        .setText("19700101");
    Click(action, ControlNames::kOk);
}

struct CConfiguratorPageAttributesTest : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        // The dialogs shown through the prompter run the scripts in order.
        prompter.onExec = [this](QDialog& dialog) {
            ASSERT_FALSE(scripts.empty()) << "unexpected dialog " << dialog.windowTitle().toStdString();
            auto script = std::move(scripts.front());
            scripts.pop_front();
            script(dialog);
        };
    }
    // A page on configuration holding the rules "R1" to "Rn" (rule i with i actions and one
    // condition), shown and entered.
    std::unique_ptr<CConfiguratorPageAttributes> Page(int rules, bool enabled)
    {
        for (int i = 1; i <= rules; ++i)
            configuration.attributes.push_back(Rule("R" + std::to_string(i), i, 1));
        configuration.enableattributes = enabled;
        auto page = std::make_unique<CConfiguratorPageAttributes>(services);
        page->SetConfiguration(&configuration);
        page->resize(700, 480);
        page->show();
        page->enter();
        return page;
    }
    QPoint OverList(QWidget& page)
    {
        auto& list = Control<QWidget>(page, ControlNames::Attributes::kList);
        return list.mapToGlobal(list.rect().center());
    }

    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    PageServices services{prompter, files, launcher};
    DcmConfiguration configuration;
    std::deque<std::function<void(QDialog&)>> scripts;
};

TEST_F(CConfiguratorPageAttributesTest, EnableBoxEmptiesAndRefillsTheListWhileTheRulesStay)
{
    auto page = Page(2, false);
    EXPECT_EQ(page->Caption(), "Attributes");
    auto& enable = Control<QCheckBox>(*page, ControlNames::Attributes::kEnable);
    EXPECT_EQ(enable.text(), "Enable Attribute Rules");
    EXPECT_FALSE(enable.isChecked());
    EXPECT_TRUE(Rows(*page).empty());
    EXPECT_EQ(States(*page), "00000");
    EXPECT_EQ(page->ContextMenuAt(OverList(*page)), nullptr) << "no menu while switched off";

    enable.click();
    EXPECT_TRUE(configuration.enableattributes);
    auto& list = Control<CReportListCtrl>(*page, ControlNames::Attributes::kList);
    QStringList titles;
    for (int column = 0; column < list.columnCount(); ++column)
        titles << list.horizontalHeaderItem(column)->text();
    EXPECT_EQ(titles, (QStringList{"#", "Name", "Description", "Conditions", "Actions"}));
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"1|R1|about R1|1|1", "2|R2|about R2|1|2"}));
    EXPECT_EQ(States(*page), "11001");

    // Edit and Delete follow the selection, in the buttons and in the context menu.
    auto menu = page->ContextMenuAt(OverList(*page));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuStates(*menu), "100");
    list.SelectRow(1);
    EXPECT_EQ(States(*page), "11111");
    menu = page->ContextMenuAt(OverList(*page));
    EXPECT_EQ(MenuStates(*menu), "111");
    const QWidget& enableBox = enable;
    EXPECT_EQ(page->ContextMenuAt(enableBox.mapToGlobal(enableBox.rect().center())), nullptr) << "only over the list";

    // Switched off again: the rows go, the rules stay; on again, the marked row is back.
    enable.click();
    EXPECT_FALSE(configuration.enableattributes);
    EXPECT_TRUE(Rows(*page).empty());
    EXPECT_EQ(States(*page), "00000");
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1", "R2"}));
    enable.click();
    EXPECT_EQ(Rows(*page).size(), 2u);

    // Leaving stores the box; a new activation shows what the configuration holds.
    enable.setChecked(false);
    EXPECT_TRUE(page->leave());
    EXPECT_FALSE(configuration.enableattributes);
    configuration.enableattributes = true;
    page->enter();
    EXPECT_TRUE(enable.isChecked());
    EXPECT_EQ(Rows(*page).size(), 2u);
}

TEST_F(CConfiguratorPageAttributesTest, TestRulesNeedsRowsAndOpensTheTestDialogOnTheConfiguration)
{
    auto page = Page(0, true);
    EXPECT_EQ(States(*page), "11000") << "no rows: no test";
    configuration.attributes.push_back(Rule("R1", 1, 0));
    page->enter();
    EXPECT_EQ(States(*page), "11001");
    scripts.push_back([](QDialog& d) {
        EXPECT_NE(dynamic_cast<CAttributeTestDlg*>(&d), nullptr);
        d.reject();
    });
    Click(*page, ControlNames::Attributes::kTest);
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1"}));
}

TEST_F(CConfiguratorPageAttributesTest, AddKeepsTheNewRuleOnlyOnOk)
{
    auto page = Page(1, true);
    // Cancelled after an action and a condition were added inside: nothing reaches the
    // configuration (the rule and its lists are destroyed).
    scripts.push_back([this](QDialog& d) {
        auto* dialog = dynamic_cast<CAttributesDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        scripts.push_front(AddTagAction);
        Click(d, ControlNames::Rule::kAddAction);
        Control<CEditEx>(d, ControlNames::Rule::kName).setText("dropped");
        Click(d, ControlNames::kCancel);
    });
    Click(*page, ControlNames::Attributes::kAdd);
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(Rows(*page).size(), 1u);

    // OK: appended at the end, shown as the last row; an empty name is accepted.
    scripts.push_back([](QDialog& d) {
        Control<CEditEx>(d, ControlNames::Rule::kDescription).setText("no name");
        Click(d, ControlNames::kOk);
    });
    Click(*page, ControlNames::Attributes::kAdd);
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1", ""}));
    EXPECT_EQ(configuration.attributes.list().back()->GetConditions().getListType(), 0);
    EXPECT_EQ(Rows(*page).back(), "2||no name|0|0");
}

TEST_F(CConfiguratorPageAttributesTest, EditShowsTheSelectedRuleAndRefreshesOnOk)
{
    auto page = Page(3, true);
    auto& list = Control<CReportListCtrl>(*page, ControlNames::Attributes::kList);
    Click(*page, ControlNames::Attributes::kEdit); // nothing selected: no dialog
    // Double-click on the second row; an action added and the dialog cancelled: the action
    // stays in the rule, the row's counts wait for the next refresh.
    scripts.push_back([this](QDialog& d) {
        EXPECT_EQ(Control<CEditEx>(d, ControlNames::Rule::kName).text(), "R2");
        scripts.push_front(AddTagAction);
        Click(d, ControlNames::Rule::kAddAction);
        Click(d, ControlNames::kCancel);
    });
    const QRect cell = list.visualItemRect(list.item(1, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(scripts.empty());
    const auto& second = *std::next(configuration.attributes.list().begin());
    EXPECT_EQ(second->GetActions().size(), 3u);
    EXPECT_EQ(Rows(*page)[1], "2|R2|about R2|1|2");

    // OK renames; the marked row survives the refill.
    scripts.push_back([](QDialog& d) {
        Control<CEditEx>(d, ControlNames::Rule::kName).setText("Zwei");
        Click(d, ControlNames::kOk);
    });
    Click(*page, ControlNames::Attributes::kEdit);
    EXPECT_EQ(Rows(*page)[1], "2|Zwei|about R2|1|3");
    EXPECT_EQ(list.SelectedRow(), 1);
    EXPECT_EQ(States(*page), "11111");
}

TEST_F(CConfiguratorPageAttributesTest, DeleteAsksWithThePositionAndRenumbers)
{
    auto page = Page(5, true);
    auto& list = Control<CReportListCtrl>(*page, ControlNames::Attributes::kList);
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        prompter.messages.clear();
        prompter.answers = {answer};
        list.SelectRow(2);
        Click(*page, ControlNames::Attributes::kDelete);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Do you really want to delete the attribute '3'?");
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
        EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::YesNo);
    }
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1", "R2", "R4", "R5"}));
    const auto rows = Rows(*page);
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)].substr(0, 2), std::to_string(i + 1) + "|");
    EXPECT_EQ(list.SelectedRow(), 2) << "the mark stays on the third row";

    // Deleting the last row leaves the mark beyond the end: nothing is selected.
    prompter.answers = {Answer::Yes};
    list.SelectRow(3);
    Click(*page, ControlNames::Attributes::kDelete);
    EXPECT_EQ(Names(configuration), (std::vector<std::string>{"R1", "R2", "R4"}));
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(States(*page), "11001");
}

TEST_F(CConfiguratorPageAttributesTest, WithoutConfigurationTheCommandsDoNothing)
{
    CConfiguratorPageAttributes page(services);
    page.show();
    page.enter();
    Control<QWidget>(page, ControlNames::Attributes::kAdd).setEnabled(true);
    Click(page, ControlNames::Attributes::kAdd);
    Click(page, ControlNames::Attributes::kEnable);
    EXPECT_EQ(prompter.execCount, 0);
    EXPECT_EQ(page.ContextMenuAt(OverList(page)), nullptr);
    EXPECT_TRUE(page.leave());
}

// In the sheet: rules switched on with none defined are refused on "Save and Exit" and the sheet
// turns to this page; a rule added there is saved with the flag and read back.
TEST_F(CConfiguratorPageAttributesTest, InTheSheetARuleAddedHereIsSaved)
{
    // router.xml in a data folder of the test's own.
    struct DataFolder {
        TestSupport::TempDir data{"quendra-attributes-page"};
        std::string old = std::getenv("PROGRAMDATA") ? std::getenv("PROGRAMDATA") : "";
        DataFolder() { setenv("PROGRAMDATA", data.path().c_str(), 1); }
        ~DataFolder() { setenv("PROGRAMDATA", old.c_str(), 1); }
    } folder;
    {
        DcmConfiguration start;
        const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
        start.entities.AddEntityWithAccess(entity);
        ASSERT_TRUE(start.SaveXMLConfiguration(GetConfigurationFile().string()));
    }
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    scripts.push_back([&](QDialog&) {
        auto* page = dynamic_cast<CConfiguratorPageAttributes*>(sheet.GetPage(6));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(sheet.SetActivePage(6));
        Click(*page, ControlNames::Attributes::kEnable);
        Click(sheet, ControlNames::Sheet::kSave);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Attribute modifications are enabled but there are no rules defined.");
        EXPECT_EQ(sheet.GetActiveIndex(), 6);

        scripts.push_back([this](QDialog& d) {
            Control<CEditEx>(d, ControlNames::Rule::kName).setText("Stamp");
            scripts.push_front(AddTagAction);
            Click(d, ControlNames::Rule::kAddAction);
            Click(d, ControlNames::kOk);
        });
        Click(*page, ControlNames::Attributes::kAdd);
        EXPECT_EQ(Rows(*page), (std::vector<std::string>{"1|Stamp||0|1"}));
        // After the save the service controller offers the restart; it is closed.
        scripts.push_back([](QDialog& service) { EXPECT_EQ(service.windowTitle(), "Quendra Service Controller"); });
        Click(sheet, ControlNames::Sheet::kSave);
    });
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    EXPECT_TRUE(saved.enableattributes);
    EXPECT_EQ(Names(saved), (std::vector<std::string>{"Stamp"}));
    ASSERT_EQ(saved.attributes.size(), 1u);
    EXPECT_EQ(saved.attributes.list().front()->GetActions().size(), 1u);
}

TEST_F(CConfiguratorPageAttributesTest, Screenshot)
{
    auto page = Page(3, true);
    Control<CReportListCtrl>(*page, ControlNames::Attributes::kList).SelectRow(1);
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(*page, "configurator-page-attributes")));
}

} // namespace
