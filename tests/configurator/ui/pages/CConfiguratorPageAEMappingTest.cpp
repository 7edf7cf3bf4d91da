// The "AE title mapping" page on the offscreen platform: the switch that empties and fills the
// list while the entries stay, the buttons' and the menu's enabling, sorting by either column
// case-insensitively and keeping the chosen order after changes, add, edit and delete through
// the entry dialog and the question, and storing the switch on leaving; a screenshot for review.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "configurator/ui/pages/CConfiguratorPageAEMapping.h"
#include "configurator/ui/pages/CMappingListCtrl.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
using TestSupport::Entity;

namespace {

struct CConfiguratorPageAEMappingTest : testing::Test {
    void SetUp() override
    {
        for (const char* title : {"ct_b", "CT_A", "MR", "US", "XA"})
            configuration.entities.AddEntity(Entity(title));
        configuration.enableaemapping = true;
        configuration.aemapping.AddEntry("ct_b", "Zeta");
        configuration.aemapping.AddEntry("CT_A", "alpha");
        configuration.aemapping.AddEntry("MR", "MR_OUT");
        page.SetConfiguration(&configuration);
        page.resize(520, 320);
        page.show();
        page.enter();
    }

    CMappingListCtrl& List() { return Control<CMappingListCtrl>(page, ControlNames::AEMapping::kList); }
    QCheckBox& Enable() { return Control<QCheckBox>(page, ControlNames::AEMapping::kEnable); }
    QPushButton& Button(ControlName id) { return Control<QPushButton>(page, id); }

    // Column 0 of every row, in list order.
    QStringList Incoming()
    {
        QStringList titles;
        for (int row = 0; row < List().rowCount(); ++row)
            titles << List().RowTexts(row).value(0);
        return titles;
    }
    void Select(const QString& incoming) { List().SelectRow(static_cast<int>(Incoming().indexOf(incoming))); }
    // "add edit delete" of the buttons: a letter when enabled, "-" when not.
    QString Buttons()
    {
        return QString(Button(ControlNames::AEMapping::kAdd).isEnabled() ? "A" : "-") +
               (Button(ControlNames::AEMapping::kEdit).isEnabled() ? "E" : "-") +
               (Button(ControlNames::AEMapping::kDelete).isEnabled() ? "D" : "-");
    }
    // Answers the entry dialog: chooses the incoming title (unless empty), types the outgoing one
    // and clicks Ok (or Cancel); records the titles offered.
    void AnswerDialog(const QString& incoming, const QString& outgoing, bool ok = true)
    {
        prompter.onExec = [=, this](QDialog& dialog) {
            auto& list = Control<QComboBox>(dialog, ControlNames::Mapping::kIncoming);
            offered.clear();
            for (int row = 0; row < list.count(); ++row)
                offered << list.itemText(row);
            preselected = list.currentText();
            if (!incoming.isEmpty())
                list.setCurrentIndex(list.findText(incoming));
            Control<QLineEdit>(dialog, ControlNames::Mapping::kOutgoing).setText(outgoing);
            Control<QPushButton>(dialog, ok ? ControlNames::kOk : ControlNames::kCancel).click();
        };
    }

    // The application comes before the page below.
    struct Application {
        Application() { TestSupport::EnsureGuiApplication(); }
    } application;
    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    CConfiguratorPageAEMapping page{PageServices{prompter, files, launcher}};
    QStringList offered;
    QString preselected;
};

} // namespace

TEST_F(CConfiguratorPageAEMappingTest, SwitchSortAndEnabling)
{
    EXPECT_EQ(page.Caption(), "AE title mapping");
    EXPECT_EQ(List().horizontalHeaderItem(0)->text(), "Incoming AE Title");
    EXPECT_EQ(List().horizontalHeaderItem(1)->text(), "Outgoing AE Title");
    EXPECT_TRUE(Enable().isChecked());
    // First shown by the incoming title, case-insensitively ("_" after the letters).
    EXPECT_EQ(Incoming(), (QStringList{"CT_A", "ct_b", "MR"}));
    EXPECT_EQ(Buttons(), "A--");
    Select("MR");
    EXPECT_EQ(Buttons(), "AED");
    TestSupport::SaveScreenshot(page, "configurator-page-ae-mapping");

    // Clicking the outgoing column's header sorts by it; a second click reverses.
    List().horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Incoming(), (QStringList{"CT_A", "MR", "ct_b"})); // alpha, MR_OUT, Zeta
    EXPECT_EQ(List().RowTexts(List().SelectedRow()).value(0), "MR") << "the selection follows its row";
    List().horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Incoming(), (QStringList{"ct_b", "MR", "CT_A"}));
    EXPECT_EQ(List().horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(List().horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Off: the list is empty and only the menu's "&Add" is left; the entries stay.
    Enable().click();
    EXPECT_FALSE(configuration.enableaemapping);
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_EQ(Buttons(), "---");
    const QPoint inside = List().mapToGlobal(List().rect().center());
    auto menu = page.MakeContextMenu(inside);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "&Add");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_EQ(page.MakeContextMenu(List().mapToGlobal(QPoint(-5, -5))), nullptr) << "outside the list";
    EXPECT_EQ(configuration.aemapping.Entries().size(), 3u);

    // On again: the old entries, still in the order chosen.
    Enable().click();
    EXPECT_EQ(Incoming(), (QStringList{"ct_b", "MR", "CT_A"}));
    EXPECT_EQ(Buttons(), "A--");

    // The switch goes into the configuration on leaving as well; the page is always left.
    Enable().setChecked(false);
    EXPECT_TRUE(page.leave());
    EXPECT_FALSE(configuration.enableaemapping);
}

TEST_F(CConfiguratorPageAEMappingTest, AddEditAndDelete)
{
    // Add offers only the unmapped titles; the new row takes its place in the order.
    AnswerDialog("US", "us_out");
    Button(ControlNames::AEMapping::kAdd).click();
    EXPECT_EQ(offered, (QStringList{"US", "XA"}));
    EXPECT_EQ(configuration.aemapping.GetEntry("US"), "us_out");
    EXPECT_EQ(Incoming(), (QStringList{"CT_A", "ct_b", "MR", "US"}));

    // Cancel changes nothing.
    AnswerDialog("XA", "XA_OUT", false);
    Button(ControlNames::AEMapping::kAdd).click();
    EXPECT_EQ(configuration.aemapping.Entries().size(), 4u);

    // Edit (double click) offers every title with the entry's preselected and moves the entry.
    Select("MR");
    AnswerDialog("XA", "XA_OUT");
    emit List().rowActivated();
    EXPECT_EQ(offered, (QStringList{"ct_b", "CT_A", "MR", "US", "XA"}));
    EXPECT_EQ(preselected, "MR");
    EXPECT_FALSE(configuration.aemapping.EntryExists("MR"));
    EXPECT_EQ(configuration.aemapping.GetEntry("XA"), "XA_OUT");
    EXPECT_EQ(Incoming(), (QStringList{"CT_A", "ct_b", "US", "XA"}));
    EXPECT_EQ(Buttons(), "A--");

    // Another entry's incoming title is refused in the dialog, which stays open; that entry and
    // the edited one are both kept.
    Select("US");
    prompter.onExec = [&](QDialog& dialog) {
        Control<QComboBox>(dialog, ControlNames::Mapping::kIncoming).setCurrentText("CT_A");
        Control<QPushButton>(dialog, ControlNames::kOk).click();
        EXPECT_EQ(prompter.messages.back().text, "The incoming AE title 'CT_A' is already mapped.");
        EXPECT_TRUE(dialog.isVisible());
        Control<QPushButton>(dialog, ControlNames::kCancel).click();
    };
    Button(ControlNames::AEMapping::kEdit).click();
    EXPECT_EQ(configuration.aemapping.GetEntry("US"), "us_out");
    EXPECT_EQ(configuration.aemapping.GetEntry("CT_A"), "alpha");

    // Delete asks with the entry's incoming title; No keeps it, Yes (from the menu) removes it.
    Select("ct_b");
    prompter.messages.clear();
    prompter.answers = {Prompter::Answer::No};
    Button(ControlNames::AEMapping::kDelete).click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Do you really want to delete the mapping entry for 'ct_b'?");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    EXPECT_TRUE(configuration.aemapping.EntryExists("ct_b"));
    Select("ct_b");
    auto menu = page.MakeContextMenu(List().mapToGlobal(List().rect().center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    prompter.answers = {Prompter::Answer::Yes};
    menu->actions()[2]->trigger();
    EXPECT_FALSE(configuration.aemapping.EntryExists("ct_b"));
    EXPECT_EQ(Incoming(), (QStringList{"CT_A", "US", "XA"}));
}
