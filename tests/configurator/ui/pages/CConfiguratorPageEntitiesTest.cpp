// The "DICOM Modalities" page on a configuration read from router.xml, with access entries and
// forward rules: the rows and their order (header clicks, kept across rebuilds), Add, Edit and
// Delete through the modality dialog keeping the access list and the forward rules in step
// (checked through a saved and re-read file), the commands that need exactly one selected row,
// the context menu's greyed items, the echo dialog's preset, and a screenshot.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "common/AppFolders.h"
#include "configurator/ui/pages/CConfiguratorPageEntities.h"
#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/dialogs/CEchoDlg.h"
#include "configurator/ui/pages/CEntityListCtrl.h"
#include "configurator/ui/dialogs/CModalityDlg.h"
#include "configurator/core/pages/EntityListCtrlLogic.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using TestSupport::Control;

// Three modalities: "CT room" is allowed to call the archive and the MR and is the destination
// of two forward rules; the archive may call the MR.
const char* const kRouterXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<vedazoriv version="3">
  <dicom aetitle="ROUTER_A" />
  <entities>
    <entitylist>
      <entity alias="mr room" aetitle="MR_AE" hostname="::1" port="2000" preferredsyntax="4" />
      <entity alias="CT room" aetitle="CT_AE" hostname="ct-01" port="11112" enableconversion="false" />
      <entity alias="archive" aetitle="PACS" hostname="pacs.example" port="104" preferredsyntax="24" />
    </entitylist>
    <accesslist>
      <access aetitle="CT_AE" allowall="true" />
      <access aetitle="PACS" allowall="false">
        <accessentries alias="CT room" />
        <accessentries alias="mr room" />
      </access>
      <access aetitle="MR_AE" allowall="false">
        <accessentries alias="archive" />
        <accessentries alias="CT room" />
      </access>
    </accesslist>
  </entities>
  <forward enable="true">
    <forwardlist>
      <action status="1" description="all to CT" type="0" priority="0" aetitle="CT_AE" listtype="0" />
      <action status="1" description="all to PACS" type="0" priority="0" aetitle="PACS" listtype="0" />
      <action status="0" description="off to CT" type="0" priority="0" aetitle="CT_AE" listtype="0" />
    </forwardlist>
  </forward>
  <attributes enable="false" />
</vedazoriv>
)";

// Collects, in stored order, the aliases listed under the access entry of the AE title `entry`. It
// returns an empty vector when that AE title has no access entry, so a removed entry and an
// emptied one compare the same here; the tests use it to read who may call whom.
std::vector<std::string> AllowedAliases(const DcmConfiguration& config, const std::string& entry)
{
    std::vector<std::string> aliases;
    if (const DcmAccess* access = config.entities.accesslist.FindAccess(entry))
        for (const DcmEntity& entity : access->entities)
            aliases.push_back(entity.alias);
    return aliases;
}

// Every test starts from a fresh temporary directory and a configuration read from kRouterXml,
// with the page built over the fake prompter, chooser and launcher. `page` is declared after
// `config` and the fakes, so it is destroyed before them; this matters because the page only holds
// a pointer to `config`.
struct CConfiguratorPageEntitiesTest : testing::Test {
    void SetUp() override
    {
        // The GUI application has to exist before any widget is built.
        TestSupport::EnsureGuiApplication();
        TestSupport::WriteFile(dir / "router.xml", kRouterXml);
        // These asserts stop the test in SetUp unless the XML gave three modalities and three
        // forward rules, so every count checked later starts from known numbers.
        ASSERT_TRUE(config.ReadXMLConfiguration((dir / "router.xml").string()));
        ASSERT_EQ(config.entities.entitylist.size(), 3u);
        ASSERT_EQ(config.forwardrules.size(), 3u);
        // The tests answer questions through `prompter.answers` and drive each dialog the page
        // executes through `prompter.onExec`; they read what was shown from `prompter.messages`
        // and `prompter.execCount`.
        page = std::make_unique<CConfiguratorPageEntities>(PageServices{prompter, chooser, launcher});
        page->resize(560, 300);
        // The configuration has to be set before enter(), which fills the list from it.
        page->SetConfiguration(&config);
        page->show();
        page->enter();
    }

    // Column texts of every row in list order.
    std::vector<std::string> Column(int column) const
    {
        // QStringList::value returns an empty string for an index out of range, so a row without
        // that column gives "" instead of failing.
        std::vector<std::string> texts;
        for (int row = 0; row < list().rowCount(); ++row)
            texts.push_back(list().RowTexts(row).value(column).toStdString());
        return texts;
    }

    int RowOf(const std::string& aetitle) const
    {
        // Column 1 holds the AE title, as CT_AE's row shows. The search returns -1 when no row
        // matches, and Select turns that into a failure.
        for (int row = 0; row < list().rowCount(); ++row)
            if (list().RowTexts(row).value(1).toStdString() == aetitle)
                return row;
        return -1;
    }

    void Select(const std::string& aetitle)
    {
        const int row = RowOf(aetitle);
        // A failed ASSERT only returns from this helper; the streamed AE title names the modality
        // that is missing from the rows.
        ASSERT_GE(row, 0) << aetitle;
        list().SelectRow(row);
    }

    void ClickHeader(int column)
    {
        // The click lands 5 pixels inside the section's left edge and halfway down the header, so
        // it hits the wanted section whatever the column widths are. It is a real click, so the
        // header's own sort handling runs.
        QHeaderView* header = list().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    // The enabled state of the context menu's items, by name.
    std::map<std::string, bool> MenuState()
    {
        // Each call builds a fresh menu, which the unique_ptr deletes on return. Separators are
        // skipped and items are keyed by object name, so the map compares directly against the
        // expected tables.
        std::map<std::string, bool> state;
        const std::unique_ptr<QMenu> menu = page->BuildContextMenu();
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                state[action->objectName().toStdString()] = action->isEnabled();
        return state;
    }

    CEntityListCtrl& list() const { return page->List(); }
    QPushButton& button(ControlName id) { return Control<QPushButton>(*page, id); }

    TestSupport::TempDir dir{"quendra-entities-page"};
    DcmConfiguration config;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
    TestSupport::FakeLauncher launcher;
    std::unique_ptr<CConfiguratorPageEntities> page;
};

} // namespace

TEST_F(CConfiguratorPageEntitiesTest, RowsSortByTheClickedColumnAndKeepItAcrossRebuilds)
{
    // SetUp has just entered the page, so this shows the initial state: rows in name order and no
    // row selected.
    EXPECT_EQ(page->Caption(), "DICOM Modalities");
    // By name without regard to case: "archive" before "CT room".
    EXPECT_EQ(Column(0), (std::vector<std::string>{"archive", "CT room", "mr room"}));
    // CT room sets no preferred syntax and turns conversion off; its last column reads "Same as
    // received".
    EXPECT_EQ(list().RowTexts(RowOf("CT_AE")), (QStringList{"CT room", "CT_AE", "ct-01", "11112", "Same as received"}));
    EXPECT_EQ(list().RowTexts(RowOf("MR_AE")).value(4), "JPEG Baseline");
    // The pointers are compared, so each row refers to the configuration's own entity and not to a
    // copy.
    EXPECT_EQ(list().EntityAt(RowOf("PACS")), config.entities.GetEntity("PACS"));
    EXPECT_FALSE(button(ControlNames::Entities::kEdit).isEnabled());
    EXPECT_FALSE(button(ControlNames::Entities::kDelete).isEnabled());

    // The port by number (as text "11112" would come before "2000"), then turned round.
    ClickHeader(3);
    // Ascending port order: 104, 2000, 11112. The second click on the same header reverses it.
    EXPECT_EQ(Column(3), (std::vector<std::string>{"104", "2000", "11112"}));
    ClickHeader(3);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"11112", "2000", "104"}));

    // A change made elsewhere shows on the next activation, in the same order.
    DcmEntity dicomweb;
    // This entity is added and another port is changed directly in the configuration, not through
    // the page.
    dicomweb.alias = "Gateway";
    dicomweb.aetitle = "GW";
    dicomweb.port = 4242;
    config.entities.AddEntityWithAccess(dicomweb);
    // front() is "mr room", the first entity in kRouterXml, so its port 2000 becomes 1.
    config.entities.entitylist.front().port = 1;
    // A row is selected first to show that the rebuild clears the selection and greys Edit and
    // Delete again.
    list().SelectRow(0);
    ASSERT_TRUE(button(ControlNames::Entities::kDelete).isEnabled());
    // The rebuild keeps the descending port sort: the new 4242 falls between 11112 and 104, and
    // the changed 1 is last.
    page->enter();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"11112", "4242", "104", "1"}));
    EXPECT_EQ(list().GetSelectedCount(), 0);
    EXPECT_FALSE(button(ControlNames::Entities::kEdit).isEnabled());
    EXPECT_FALSE(button(ControlNames::Entities::kDelete).isEnabled());

    // The preferred-syntax column sorts by the text it shows.
    ClickHeader(4);
    // The header was last clicked on column 3, so this first click on column 4 sorts it ascending.
    EXPECT_EQ(Column(4), (std::vector<std::string>{"JPEG Baseline", "JPEG-LS Lossless", "Little Endian Explicit",
                                                   "Same as received"}));
}

TEST_F(CConfiguratorPageEntitiesTest, DeleteAsksThenRemovesTheModalityFromEveryEntryAndItsRules)
{
    Select("CT_AE");
    ASSERT_TRUE(button(ControlNames::Entities::kDelete).isEnabled());

    // The first question is answered No, and nothing is removed.
    prompter.answers = {Prompter::Answer::No};
    QTest::mouseClick(&button(ControlNames::Entities::kDelete), Qt::LeftButton);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].question);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    // The count 2 comes from the two actions with aetitle CT_AE in kRouterXml; the one with status
    // 0 counts as well.
    EXPECT_EQ(prompter.messages[0].text,
              "Do you really want to delete the modality 'CT room' (AE: CT_AE)?\n\n"
              "It is the destination of 2 forward rules. The rules will be deleted with it.");
    EXPECT_EQ(config.entities.entitylist.size(), 3u);
    EXPECT_EQ(config.forwardrules.size(), 3u);

    prompter.answers = {Prompter::Answer::Yes};
    // With Yes, CT_AE loses its entity and its own access entry, its alias leaves the PACS and
    // MR_AE entries, and both rules to it go. That leaves 3 - 2 = 1 rule, "all to PACS".
    QTest::mouseClick(&button(ControlNames::Entities::kDelete), Qt::LeftButton);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"PACS", "MR_AE"}));
    EXPECT_FALSE(config.entities.HasEntity("CT_AE"));
    EXPECT_EQ(config.entities.accesslist.FindAccess("CT_AE"), nullptr);
    EXPECT_EQ(AllowedAliases(config, "PACS"), (std::vector<std::string>{"mr room"}));
    EXPECT_EQ(AllowedAliases(config, "MR_AE"), (std::vector<std::string>{"archive"}));
    EXPECT_EQ(config.CountForwardRulesTo("CT_AE"), 0);
    EXPECT_EQ(config.forwardrules.size(), 1u);

    // Saved and read back: nothing refers to the deleted modality, the other rule stays.
    ASSERT_TRUE(config.SaveXMLConfiguration((dir / "saved.xml").string()));
    // The configuration is written and read back, so the removal is checked in what gets saved as
    // well as in memory.
    DcmConfiguration read;
    ASSERT_TRUE(read.ReadXMLConfiguration((dir / "saved.xml").string()));
    EXPECT_EQ(read.entities.entitylist.size(), 2u);
    EXPECT_EQ(AllowedAliases(read, "MR_AE"), (std::vector<std::string>{"archive"}));
    ASSERT_EQ(read.forwardrules.size(), 1u);
    EXPECT_EQ(read.forwardrules.front().aetitle, "PACS");

    // A modality that no rule sends to is asked about plainly.
    Select("MR_AE");
    // OnDelete is the handler behind the button. MR_AE is the destination of no rule, so the
    // question has no second paragraph.
    prompter.answers = {Prompter::Answer::Yes};
    page->OnDelete();
    EXPECT_EQ(prompter.messages.back().text, "Do you really want to delete the modality 'mr room' (AE: MR_AE)?");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"PACS"}));
}

TEST_F(CConfiguratorPageEntitiesTest, EditCarriesANewNameAndAETitleIntoAccessEntriesAndRules)
{
    Select("PACS");
    std::string opened;
    // The dynamic_cast to a reference throws if the page opens any other dialog, which fails the
    // test. An ASSERT inside the lambda only leaves the lambda.
    prompter.onExec = [&](QDialog& dialog) {
        auto& modality = dynamic_cast<CModalityDlg&>(dialog);
        opened = modality.entity.aetitle;
        // Another modality's AE title is refused and the dialog stays open.
        Control<QLineEdit>(dialog, ControlNames::Modality::kAETitle).setText("CT_AE");
        // The first OK clashes with CT room's AE title: one message, and the dialog stays open for
        // the second try.
        QTest::mouseClick(&Control<QPushButton>(dialog, ControlNames::kOk), Qt::LeftButton);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Modality with the AE title 'CT_AE' is already existing (can not change)");
        Control<QLineEdit>(dialog, ControlNames::Modality::kName).setText("long-term archive");
        Control<QLineEdit>(dialog, ControlNames::Modality::kAETitle).setText("ARCHIVE");
        QTest::mouseClick(&Control<QPushButton>(dialog, ControlNames::kOk), Qt::LeftButton);
    };
    // A single click on the cell's centre and then a double click there. The double click opens
    // the dialog once, on the clicked row's entity.
    const QPoint cell = list().visualRect(list().model()->index(RowOf("PACS"), 0)).center();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    ASSERT_EQ(prompter.execCount, 1);
    EXPECT_EQ(opened, "PACS");
    // The rows stay in name order without regard to case: "CT room", "long-term archive", "mr
    // room". That makes ARCHIVE the second row, between CT_AE and MR_AE.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"CT_AE", "ARCHIVE", "MR_AE"}));
    // The host name was not touched in the dialog and keeps its value.
    EXPECT_EQ(list().RowTexts(1).value(2), "pacs.example");

    ASSERT_TRUE(config.SaveXMLConfiguration((dir / "saved.xml").string()));
    DcmConfiguration read;
    ASSERT_TRUE(read.ReadXMLConfiguration((dir / "saved.xml").string()));
    ASSERT_EQ(read.entities.entitylist.size(), 3u);
    EXPECT_FALSE(read.entities.HasEntity("PACS"));
    ASSERT_NE(read.entities.GetEntity("ARCHIVE"), nullptr);
    EXPECT_EQ(read.entities.GetEntity("ARCHIVE")->alias, "long-term archive");
    // The preferred syntax 24 from kRouterXml survives the rename.
    EXPECT_EQ(read.entities.GetEntity("ARCHIVE")->preferredsyntax, 24);
    // Its own access entry under the new title, with the same callers; its copy elsewhere renamed.
    EXPECT_EQ(read.entities.accesslist.FindAccess("PACS"), nullptr);
    ASSERT_NE(read.entities.accesslist.FindAccess("ARCHIVE"), nullptr);
    EXPECT_FALSE(read.entities.accesslist.FindAccess("ARCHIVE")->allowall);
    EXPECT_EQ(AllowedAliases(read, "ARCHIVE"), (std::vector<std::string>{"CT room", "mr room"}));
    // The renamed alias keeps its place in MR_AE's list, first where "archive" was.
    EXPECT_EQ(AllowedAliases(read, "MR_AE"), (std::vector<std::string>{"long-term archive", "CT room"}));
    EXPECT_TRUE(read.entities.IsAccessAllowed("MR_AE", "ARCHIVE"));
    // The forward rule goes to the new title.
    ASSERT_EQ(read.forwardrules.size(), 3u);
    // "all to PACS" now goes to ARCHIVE; the total stays at 3.
    EXPECT_EQ(read.CountForwardRulesTo("ARCHIVE"), 1);

    // Keeping the name and AE title is no clash with itself; Cancel changes nothing.
    Select("MR_AE");
    // Pressing OK on unchanged values adds no message, so the count stays at the 1 left from the
    // clash above.
    prompter.onExec = [](QDialog& dialog) {
        QTest::mouseClick(&Control<QPushButton>(dialog, ControlNames::kOk), Qt::LeftButton);
    };
    page->OnEdit();
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(config.entities.entitylist.size(), 3u);
    // MR_AE is selected again, so this edit acts on it whatever the previous edit left selected.
    Select("MR_AE");
    prompter.onExec = [](QDialog& dialog) {
        Control<QLineEdit>(dialog, ControlNames::Modality::kAETitle).setText("OTHER");
        // reject() closes the dialog like Cancel, and the changed AE title is dropped.
        dialog.reject();
    };
    page->OnEdit();
    EXPECT_TRUE(config.entities.HasEntity("MR_AE"));
    EXPECT_FALSE(config.entities.HasEntity("OTHER"));
}

TEST_F(CConfiguratorPageEntitiesTest, AddAppendsTheModalityWithAnAccessEntryForIt)
{
    prompter.onExec = [&](QDialog& dialog) {
        // The dialog checks against the configured modalities.
        Control<QLineEdit>(dialog, ControlNames::Modality::kName).setText("CT room");
        // The AE title is new, but the name is taken by CT room; the first OK is refused on the
        // name alone.
        Control<QLineEdit>(dialog, ControlNames::Modality::kAETitle).setText("NEW_AE");
        Control<QLineEdit>(dialog, ControlNames::Modality::kHostName).setText("pacs-02");
        QTest::mouseClick(&Control<QPushButton>(dialog, ControlNames::kOk), Qt::LeftButton);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Modality with the name 'CT room' is already existing (can not add)");
        Control<QLineEdit>(dialog, ControlNames::Modality::kName).setText("New room");
        QTest::mouseClick(&Control<QPushButton>(dialog, ControlNames::kOk), Qt::LeftButton);
    };
    QTest::mouseClick(&button(ControlNames::Entities::kAdd), Qt::LeftButton);
    ASSERT_EQ(config.entities.entitylist.size(), 4u);
    const DcmEntity& added = config.entities.entitylist.back();
    EXPECT_EQ(added.alias, "New room");
    EXPECT_EQ(added.hostname, "pacs-02");
    // The port was never typed in the dialog and comes out as 104.
    EXPECT_EQ(added.port, 104);
    const DcmAccess* access = config.entities.accesslist.FindAccess("NEW_AE");
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->allowall);
    // "New room" sorts after "mr room" without regard to case, because 'm' comes before 'n'.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"archive", "CT room", "mr room", "New room"}));

    // Without onExec the dialog is not accepted. Neither the modality list nor the access list
    // grows past 4.
    prompter.onExec = nullptr; // cancelled
    page->OnAdd();
    EXPECT_EQ(config.entities.entitylist.size(), 4u);
    EXPECT_EQ(config.entities.accesslist.size(), 4u);
}

TEST_F(CConfiguratorPageEntitiesTest, SelectionCommandsActOnExactlyOneRow)
{
    // Without a selection only Add is usable; with any selection every item is.
    const std::map<std::string, bool> greyed = {{ControlNames::EntitiesMenu::kAdd.name, true},
                                                {ControlNames::EntitiesMenu::kEdit.name, false},
                                                {ControlNames::EntitiesMenu::kDelete.name, false},
                                                {ControlNames::EntitiesMenu::kPing.name, false},
                                                {ControlNames::EntitiesMenu::kEcho.name, false}};
    const std::map<std::string, bool> enabled = {{ControlNames::EntitiesMenu::kAdd.name, true},
                                                 {ControlNames::EntitiesMenu::kEdit.name, true},
                                                 {ControlNames::EntitiesMenu::kDelete.name, true},
                                                 {ControlNames::EntitiesMenu::kPing.name, true},
                                                 {ControlNames::EntitiesMenu::kEcho.name, true}};
    EXPECT_EQ(MenuState(), greyed);

    // Several rows: the menu and buttons are enabled, but no command acts.
    list().selectAll();
    // All three rows are selected. The menu items and buttons are enabled for this, but the
    // handlers act only on exactly one row.
    ASSERT_EQ(list().GetSelectedCount(), 3);
    EXPECT_EQ(MenuState(), enabled);
    EXPECT_TRUE(button(ControlNames::Entities::kEdit).isEnabled());
    // Yes is queued, so a delete that asked would go through. Having no message at all shows it
    // never asked.
    prompter.answers = {Prompter::Answer::Yes};
    for (ControlName id : {ControlNames::EntitiesMenu::kEdit, ControlNames::EntitiesMenu::kDelete,
                           ControlNames::EntitiesMenu::kPing, ControlNames::EntitiesMenu::kEcho}) {
        // Each action comes from a menu of its own, which is deleted at the end of each pass.
        const std::unique_ptr<QMenu> menu = page->BuildContextMenu();
        menu->findChild<QAction*>(QString::fromLatin1(id.name))->trigger();
    }
    QTest::mouseClick(&button(ControlNames::Entities::kEdit), Qt::LeftButton);
    QTest::mouseClick(&button(ControlNames::Entities::kDelete), Qt::LeftButton);
    EXPECT_EQ(prompter.execCount, 0);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(config.entities.entitylist.size(), 3u);

    // One row: Network Ping pings the row's host (no ping for IPv6: it fails at once).
    Select("MR_AE");
    // The temporary menu lives until the end of the full expression, so trigger() runs on a menu
    // that still exists. MR_AE's host is "::1", which shows up in the failure text.
    EXPECT_EQ(MenuState(), enabled);
    page->BuildContextMenu()->findChild<QAction*>(ControlNames::EntitiesMenu::kPing.name)->trigger();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "FAILED!\n\nPing to '::1' failed.");

    // The menu's DICOM Echo opens the echo dialog preset to that modality.
    Select("CT_AE");
    // The remote AE title, host and port come from CT room's row. The local AE title is the
    // aetitle of the dicom element in kRouterXml.
    bool echo = false;
    prompter.onExec = [&](QDialog& dialog) {
        auto* dlg = dynamic_cast<CEchoDlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        echo = true;
        EXPECT_EQ(dlg->remoteAETitle, "CT_AE");
        EXPECT_EQ(dlg->address, "ct-01");
        EXPECT_EQ(dlg->port, 11112);
        EXPECT_EQ(dlg->localAETitle, "ROUTER_A");
        EXPECT_EQ(dlg->callingChoice, 0);
    };
    page->BuildContextMenu()->findChild<QAction*>(ControlNames::EntitiesMenu::kEcho.name)->trigger();
    EXPECT_TRUE(echo);

    // An empty configuration: no rows, everything on the selection greyed and idle.
    DcmConfiguration empty;
    // The page is switched to an empty configuration. Every handler finds no selected row and does
    // nothing, so the counts stay at 1 from the echo dialog and the ping message.
    page->SetConfiguration(&empty);
    page->enter();
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(MenuState(), greyed);
    page->OnEdit();
    page->OnDelete();
    page->OnEcho();
    page->OnPing();
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST_F(CConfiguratorPageEntitiesTest, PortsAndHostNamesShowWholeAndCutTextsInTooltips)
{
    DcmEntity typical;
    typical.alias = "reading room";
    typical.aetitle = "READ_AE";
    typical.hostname = "pacs01.radiology.example";
    // 65535 is the highest port and the widest text this column can hold.
    typical.port = 65535;
    config.entities.AddEntityWithAccess(typical);
    page->enter();
    // Pending events are processed so the list lays out and sizes its columns before anything is
    // measured.
    QApplication::processEvents();
    ASSERT_EQ(list().rowCount(), 4);
    // No header was clicked in this test, so the rows are in name order (archive, CT room, mr
    // room, reading room) and the ports read 104, 11112, 2000, 65535, which is not numeric order.
    EXPECT_EQ(Column(Telvane::kEntityColumnPort), (std::vector<std::string>{"104", "11112", "2000", "65535"}));
    // The page at its size in the sheet and narrower: port and host name stay whole.
    for (const int width : {560, 440}) {
        SCOPED_TRACE(width);
        page->resize(width, 300);
        QApplication::processEvents();
        // CutCells is limited to the host-name and port columns; an empty result means none of
        // their cells is elided.
        EXPECT_EQ(TestSupport::CutCells(list(), {Telvane::kEntityColumnHostName, Telvane::kEntityColumnPort}),
                  std::vector<std::string>());
        // Every cell's tooltip equals its own full text, whether it is cut or not.
        for (int row = 0; row < list().rowCount(); ++row)
            for (int column = 0; column < Telvane::kEntityColumnCount; ++column)
                EXPECT_EQ(list().item(row, column)->toolTip(), list().item(row, column)->text());
    }
    TestSupport::SaveScreenshot(*page, "configurator-entities-page-narrow");
}

// The picture: the three modalities by name, the archive selected with Edit and Delete usable,
// every cell whole.
TEST_F(CConfiguratorPageEntitiesTest, Screenshot)
{
    // "archive" sorts first, so PACS is row 0.
    Select("PACS");
    QApplication::processEvents(); // the columns fit
    EXPECT_EQ(Column(Telvane::kEntityColumnName), (std::vector<std::string>{"archive", "CT room", "mr room"}));
    EXPECT_EQ(list().SelectedRow(), 0);
    EXPECT_TRUE(button(ControlNames::Entities::kAdd).isEnabled());
    EXPECT_TRUE(button(ControlNames::Entities::kEdit).isEnabled());
    EXPECT_TRUE(button(ControlNames::Entities::kDelete).isEnabled());
    EXPECT_EQ(TestSupport::CutCells(list()), std::vector<std::string>());
    TestSupport::SaveScreenshot(*page, "configurator-entities-page");
}

// In the sheet: the third tab, showing the modalities of the configuration the sheet read.
TEST(CConfiguratorPageEntitiesInSheet, IsTheThirdTabOverTheSheetsConfiguration)
{
    TestSupport::EnsureGuiApplication();
    TestSupport::TempDir data{"quendra-entities-sheet"};
    // The old PROGRAMDATA value is kept, and the variable is pointed at the temporary directory.
    // If it was unset it comes back as an empty value, not unset.
    const std::string oldProgramData = std::getenv("PROGRAMDATA") ? std::getenv("PROGRAMDATA") : "";
    setenv("PROGRAMDATA", data.path().c_str(), 1);
    {
        // The block ends before PROGRAMDATA is restored, so the sheet and its fakes are destroyed
        // first.
        DcmConfiguration written;
        written.entities.AddEntityWithAccess(TestSupport::Entity("PACS").Alias("pacs").Host("127.0.0.1"));
        // The configuration is written to GetConfigurationFile() while PROGRAMDATA points at the
        // temporary directory; the sheet's one row shows that it read this file.
        ASSERT_TRUE(written.SaveXMLConfiguration(GetConfigurationFile().string()));

        TestSupport::FakePrompter prompter;
        TestSupport::FakeFileChooser files;
        TestSupport::FakeLauncher launcher;
        CConfiguratorSheet sheet(QStringLiteral("Telvane"), PageServices{prompter, files, launcher});
        // OnInitDialog runs before show. Page index 2 is the third tab.
        sheet.OnInitDialog();
        sheet.show();
        auto* page = dynamic_cast<CConfiguratorPageEntities*>(sheet.GetPage(2));
        ASSERT_NE(page, nullptr);
        // The list is checked only after the page has been activated through the sheet.
        ASSERT_TRUE(sheet.SetActivePage(2));
        ASSERT_EQ(page->List().rowCount(), 1);
        // The pointers are compared, so the row holds the sheet's own configuration entity.
        EXPECT_EQ(page->List().EntityAt(0), sheet.GetConfiguration()->entities.GetEntity("PACS"));
        TestSupport::SaveScreenshot(sheet, "configurator-sheet-modalities");
    }
    setenv("PROGRAMDATA", oldProgramData.c_str(), 1);
}
