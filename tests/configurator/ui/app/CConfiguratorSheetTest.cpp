// The configuration sheet on the offscreen platform with fake prompter and launcher: tabs and
// buttons, leaving a page that refuses, the save flow with its boxes, Exit and the close box,
// Help and About. router.xml lives in the test's own data folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "common/AppFolders.h"
#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/pages/CConfiguratorPageAEMapping.h"
#include "configurator/ui/pages/CConfiguratorPageAccess.h"
#include "configurator/ui/pages/CConfiguratorPageEntities.h"
#include "configurator/ui/pages/CConfiguratorPageForward.h"
#include "configurator/ui/pages/CConfiguratorPagePlugins.h"
#include "configurator/ui/pages/CEntityListCtrl.h"
#include "configurator/ui/dialogs/CForwardDlg.h"
#include "configurator/ui/dialogs/CModalityDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/TelvanePictures.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Entity;

namespace {

namespace fs = std::filesystem;
using TestSupport::Control;

// A page that refuses to be left while `accept` is false, and counts how often it was asked.
class StubbornPage : public CConfiguratorPage {
public:
    using CConfiguratorPage::CConfiguratorPage;
    bool accept = true;
    int asked = 0;

protected:
    bool OnKillActive() override
    {
        ++asked;
        return accept;
    }
};

// A router.xml with one entity that may call the router, so the checks pass.
void WriteValidConfiguration()
{
    DcmConfiguration configuration;
    const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
    configuration.entities.AddEntityWithAccess(entity);
    configuration.aetitle = "SHEET_TEST";
    ASSERT_TRUE(configuration.SaveXMLConfiguration(GetConfigurationFile().string()));
}

// router.xml (version 3) with this inside the root element.
void WriteConfigurationText(const std::string& body)
{
    TestSupport::WriteFile(GetConfigurationFile(),
                           "<?xml version=\"1.0\"?>\n<vedazoriv version=\"3\">" + body + "<attributes/></vedazoriv>\n");
}

// The row of the entity list that shows this AE title, or -1.
int RowOf(CEntityListCtrl& list, const QString& aetitle)
{
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.RowTexts(row).value(1) == aetitle)
            return row;
    return -1;
}

// How often `part` occurs in `text`.
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct CConfiguratorSheetTest : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        // Each test its own data folder, and a service manager of its own that knows no router
        // (the restart offer after a save only reads the service's state).
        for (const char* name : kEnvironment)
            if (const char* old = std::getenv(name))
                oldEnvironment[name] = old;
        setenv("PROGRAMDATA", data.path().c_str(), 1);
        setenv("QUENDRA_SERVICE_BACKEND", "supervisor", 1);
        setenv("QUENDRA_RUN_DIR", (data.path() / "run").c_str(), 1);
        setenv("QUENDRA_UNIT_DIR", (data.path() / "units").c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : kEnvironment) {
            if (oldEnvironment.count(name) != 0)
                setenv(name, oldEnvironment[name].c_str(), 1);
            else
                unsetenv(name);
        }
    }

    static constexpr const char* kEnvironment[] = {"PROGRAMDATA", "QUENDRA_SERVICE_BACKEND", "QUENDRA_RUN_DIR",
                                                   "QUENDRA_UNIT_DIR"};
    std::map<std::string, std::string> oldEnvironment;

    TestSupport::TempDir data{"quendra-sheet"};
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    PageServices services{prompter, files, launcher};
};

TEST_F(CConfiguratorSheetTest, EightTabsInOrderAndTheButtonsOnOneLine)
{
    WriteValidConfiguration();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    QApplication::processEvents();

    EXPECT_EQ(sheet.windowTitle(), "Telvane");
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "SHEET_TEST");
    auto& tabs = Control<QTabWidget>(sheet, ControlNames::Sheet::kTabs);
    const QStringList captions{"General",       "Compression settings", "DICOM Modalities", "Access control",
                               "Forward rules", "AE title mapping",     "Attributes",       "Plugins"};
    ASSERT_EQ(tabs.count(), captions.size());
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_EQ(tabs.tabText(i), captions[i]);
        EXPECT_EQ(sheet.GetPage(i)->GetConfiguration(), sheet.GetConfiguration());
    }
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(sheet.GetPage(0)->wasShown());
    EXPECT_FALSE(sheet.GetPage(1)->wasShown());

    auto& ok = Control<QPushButton>(sheet, ControlNames::Sheet::kSave);
    auto& cancel = Control<QPushButton>(sheet, ControlNames::Sheet::kExit);
    auto& about = Control<QPushButton>(sheet, ControlNames::Sheet::kAbout);
    auto& help = Control<QPushButton>(sheet, ControlNames::Sheet::kHelp);
    EXPECT_EQ(ok.text(), "Save and Exit");
    EXPECT_EQ(cancel.text(), "Exit");
    EXPECT_EQ(about.text(), "About");
    EXPECT_EQ(help.text(), "Help");
    const QPoint tabsOrigin = tabs.mapTo(&sheet, QPoint(0, 0));
    EXPECT_EQ(about.geometry().left(), tabsOrigin.x());
    EXPECT_EQ(help.geometry().left(), about.geometry().right() + 1 + 5);
    for (QPushButton* button : {&about, &help, &cancel}) {
        EXPECT_EQ(button->geometry().top(), ok.geometry().top());
        EXPECT_EQ(button->geometry().bottom(), ok.geometry().bottom());
        EXPECT_EQ(button->width(), ok.width());
    }
    EXPECT_GT(ok.geometry().left(), help.geometry().right());
    EXPECT_GT(about.geometry().top(), tabsOrigin.y() + tabs.height() - 1);
}

TEST_F(CConfiguratorSheetTest, APageThatRefusesKeepsTheUserOnItForClicksKeysAndTheSheet)
{
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    QApplication::processEvents();
    auto& tabs = Control<QTabWidget>(sheet, ControlNames::Sheet::kTabs);

    // The General page with an emptied AE title refuses; the tab bar does not move.
    auto& aetitle = Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle);
    aetitle.setText(QString());
    QTabBar* bar = tabs.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "AE title can not be empty or greater than 16 characters.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(&tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(prompter.messages.size(), 3u);
    EXPECT_FALSE(sheet.SetActivePage(2));
    EXPECT_FALSE(sheet.GetPage(3)->wasShown());

    // Mended, the click goes through and the new page is entered.
    aetitle.setText(QStringLiteral("ROUTER"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    EXPECT_TRUE(sheet.GetPage(3)->wasShown());
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "ROUTER");
    // Page 3 has nothing to ask about here and lets the user go.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(sheet.GetActiveIndex(), 4);
}

TEST_F(CConfiguratorSheetTest, SaveAndExitChecksFirstThenThePagesThenWrites)
{
    // No modality: the check's box, the DICOM Modalities page, nothing written.
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    QString serviceTitle;
    QStringList texts;
    prompter.onExec = [&](QDialog&) {
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
        EXPECT_TRUE(sheet.isVisible());
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "There are no modalities defined.");
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        EXPECT_FALSE(fs::exists(GetConfigurationFile()));

        // With a modality the General page (shown) is asked: its AE title is stored and the
        // file written; the restart offer follows and the sheet ends.
        const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
        sheet.GetConfiguration()->entities.AddEntityWithAccess(entity);
        ASSERT_TRUE(sheet.SetActivePage(0));
        Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).setText(QStringLiteral("EDITED"));
        // After the save: the service controller with the text about the restart; closing it
        // ends the sheet.
        prompter.onExec = [&](QDialog& service) {
            serviceTitle = service.windowTitle();
            for (const QLabel* label : service.findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(fs::exists(GetConfigurationFile()));
        };
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(serviceTitle, "Quendra Service Controller");
    EXPECT_TRUE(texts.contains("The changes in the configuration were saved successfully.\n\nThe Quendra Service "
                               "Application has to be restarted in order to apply the changes."))
        << texts.join("|").toStdString();
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    EXPECT_EQ(saved.aetitle, "EDITED");
    EXPECT_TRUE(saved.entities.HasEntity("PACS"));
}

// General is shown first and stored when the user goes to Plugins; a plug-in's dialog then
// changes the AE title. Save and Exit must write the plug-in's title, not General's stale field.
TEST_F(CConfiguratorSheetTest, APluginsChangeIsSavedWithEverythingElse)
{
    WriteValidConfiguration();
    const fs::path plugins = data.path() / "plugins";
    fs::create_directory(plugins);
    fs::permissions(plugins, fs::perms(0755));
    fs::copy_file(fs::path(PAGE_PLUGIN_DIR) / "withdialog.so", plugins / "withdialog.so");
    fs::permissions(plugins / "withdialog.so", fs::perms(0755));

    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    static_cast<CConfiguratorPagePlugins*>(sheet.GetPage(7))->SetPluginsFolder(plugins);
    QString shownInGeneral;
    prompter.onExec = [&](QDialog&) {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        ASSERT_TRUE(sheet.SetActivePage(7));
        QWidget& page = *sheet.GetPage(7);
        auto& list = Control<QTreeWidget>(page, ControlNames::Plugins::kList);
        ASSERT_EQ(list.topLevelItemCount(), 1);
        list.topLevelItem(0)->setSelected(true);
        // The plug-in's own modal dialog: a new AE title, OK.
        auto* timer = new QTimer(&sheet);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal->objectName() != "pluginDialog")
                return;
            timer->stop();
            modal->findChild<QLineEdit*>("aetitle")->setText(QStringLiteral("FROM_PLUGIN"));
            static_cast<QDialog*>(modal)->accept();
        });
        timer->start();
        Control<QPushButton>(page, ControlNames::Plugins::kOptions).click();
        EXPECT_EQ(sheet.GetConfiguration()->aetitle, "FROM_PLUGIN");
        prompter.onExec = [](QDialog&) {}; // the restart offer
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
        shownInGeneral = Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).text();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    EXPECT_EQ(shownInGeneral, "FROM_PLUGIN");
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    EXPECT_EQ(saved.aetitle, "FROM_PLUGIN");
    EXPECT_TRUE(saved.entities.HasEntity("PACS"));
}

// A title left in the access list without its modality (XA1, allow all) must not become
// Archive's when Archive is renamed to it: the rename asks, the leftover goes, Archive keeps its
// own entry (only CT may call it), and the file holds one entry for XA1.
TEST_F(CConfiguratorSheetTest, ARenameNeverChangesWhoMayCall)
{
    WriteConfigurationText(R"(<dicom aetitle="ROUTER"/><entities><entitylist>
        <entity alias="Archive" aetitle="ARCHIVE" hostname="127.0.0.1" port="104"/>
        <entity alias="CT" aetitle="CT1" hostname="127.0.0.1" port="104"/>
        <entity alias="MR" aetitle="MR1" hostname="127.0.0.1" port="104"/>
      </entitylist><accesslist>
        <access aetitle="XA1" allowall="true"/>
        <access aetitle="ARCHIVE" allowall="false"><accessentries alias="CT"/></access>
        <access aetitle="CT1" allowall="true"/><access aetitle="MR1" allowall="true"/>
      </accesslist></entities>)");
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    prompter.onExec = [&](QDialog&) {
        ASSERT_TRUE(sheet.SetActivePage(2));
        auto& page = static_cast<CConfiguratorPageEntities&>(*sheet.GetPage(2));
        auto& list = Control<CEntityListCtrl>(page, ControlNames::Entities::kList);
        list.SelectRow(RowOf(list, "ARCHIVE"));
        QString question;
        prompter.onExec = [&](QDialog& dialog) {
            Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).setText(QStringLiteral("XA1"));
            prompter.answers = {Prompter::Answer::No};
            Control<QPushButton>(dialog, ControlNames::kOk).click();
            question = prompter.messages.back().text;
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << "No keeps the dialog open";
            prompter.answers = {Prompter::Answer::Yes};
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        page.OnEdit();
        EXPECT_EQ(question.toStdString(),
                  "The AE title 'XA1' still has an access entry from an earlier modality: it lets every configured "
                  "modality call 'XA1'.\n\n'Archive' keeps its own access rights under the new AE title, and that "
                  "entry is removed.\n\nDo you want to change the AE title?");
        // The Access page shows Archive as it was: only CT allowed.
        ASSERT_TRUE(sheet.SetActivePage(3));
        EXPECT_FALSE(Control<QCheckBox>(*sheet.GetPage(3), ControlNames::Access::kAllowAll).isChecked());
        prompter.onExec = [](QDialog&) {};
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);

    const std::string text = TestSupport::ReadFile(GetConfigurationFile());
    EXPECT_EQ(Count(text, "aetitle=\"XA1\""), 2) << "the entity and one access entry\n" << text;
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    EXPECT_EQ(saved.entities.accesslist.size(), 3u);
    EXPECT_TRUE(saved.entities.IsAccessAllowed("XA1", "CT1"));
    EXPECT_FALSE(saved.entities.IsAccessAllowed("XA1", "MR1"));
}

// Two modalities named alike (a file from elsewhere): a forward rule to the second one goes to
// the second one.
TEST_F(CConfiguratorSheetTest, AForwardRuleGoesToTheModalityChosenNotToItsNamesake)
{
    WriteConfigurationText(R"(<dicom aetitle="ROUTER"/><entities><entitylist>
        <entity alias="CT" aetitle="CTA" hostname="127.0.0.1" port="104"/>
        <entity alias="CT" aetitle="CTB" hostname="127.0.0.2" port="104"/>
      </entitylist><accesslist><access aetitle="CTA"/><access aetitle="CTB"/></accesslist></entities>)");
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    prompter.onExec = [&](QDialog&) {
        ASSERT_TRUE(sheet.SetActivePage(4));
        auto& page = static_cast<CConfiguratorPageForward&>(*sheet.GetPage(4));
        Control<QCheckBox>(page, ControlNames::Forward::kEnable).click();
        prompter.onExec = [](QDialog& dialog) {
            Control<QComboBox>(dialog, ControlNames::ForwardRule::kType).setCurrentIndex(0);
            auto& destination = Control<QComboBox>(dialog, ControlNames::ForwardRule::kDestination);
            ASSERT_EQ(destination.count(), 2);
            EXPECT_EQ(destination.itemText(1), "CT");
            destination.setCurrentIndex(1);
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        page.OnAdd();
        prompter.onExec = [](QDialog&) {};
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    ASSERT_EQ(saved.forwardrules.size(), 1u);
    EXPECT_EQ(saved.forwardrules.front().aetitle, "CTB");
}

// A router.xml that is there but cannot be read is named with the reason, and a save over it asks
// first and keeps it beside under a name of its own (an older router.xml.bak stays). What cannot
// be copied (a folder, a pipe) cannot be replaced: the box says so at once, and the save keeps
// saying so until the user has moved it away. A missing file is the quiet first start.
TEST_F(CConfiguratorSheetTest, AnUnreadableFileIsNamedAndOnlyReplacedWhenTheUserSaysSo)
{
    std::string deep = "<vedazoriv version=\"3\">";
    for (int i = 0; i < 60000; ++i)
        deep += "<dicom>";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<vedazoriv version=\"3\"/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string file = GetConfigurationFile().string();
    const std::string olderCopy = "an older copy of 1,500 bytes";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;      // in the box; null: any reason
        const char* notCopyable; // why no copy can be kept; null: it can
    } cases[] = {
        {"billion laughs",
         [&] {
             TestSupport::WriteFile(file, "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
                                          "\"&lol;&lol;&lol;&lol;\">]><lolz>&lol2;</lolz>");
         },
         nullptr, nullptr},
        {"external entity",
         [&] {
             TestSupport::WriteFile(file,
                                    "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                    "<x>&e;</x>");
         },
         nullptr, nullptr},
        {"duplicate attribute", [&] { TestSupport::WriteFile(file, "<vedazoriv version=\"3\" version=\"3\"/>"); },
         nullptr, nullptr},
        {"UTF-16", [&] { TestSupport::WriteFile(file, utf16); }, nullptr, nullptr},
        {"empty", [&] { TestSupport::WriteFile(file, ""); }, "Error document empty.", nullptr},
        {"60,000 deep", [&] { TestSupport::WriteFile(file, deep); }, "elements nested deeper than 64 levels", nullptr},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "a named pipe (FIFO), not a regular file",
         "it is a named pipe (FIFO)"},
        {"a folder", [&] { fs::create_directory(file); }, "a folder, not a file", "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        fs::remove(file + ".1.bak");
        TestSupport::WriteFile(file + ".bak", olderCopy);
        c.make();
        const bool regular = fs::is_regular_file(file);
        const std::string before = regular ? TestSupport::ReadFile(file) : std::string();
        prompter.messages.clear();

        CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
        ASSERT_EQ(prompter.messages.size(), 1u);
        const std::string box = prompter.messages[0].text.toStdString();
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
        EXPECT_EQ(box.rfind("The configuration file\n\n" + file + "\n\ncould not be read: ", 0), 0u) << box;
        if (c.reason != nullptr) {
            EXPECT_NE(box.find(c.reason), std::string::npos) << box;
        }
        if (c.notCopyable == nullptr) {
            EXPECT_NE(box.find("kept as " + file + ".1.bak."), std::string::npos) << box;
        } else {
            EXPECT_NE(box.find(std::string("It cannot replace this file, since it cannot keep a copy of it (") +
                               c.notCopyable + "): move it away (rename or remove it) before you save"),
                      std::string::npos)
                << box;
        }

        const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
        sheet.GetConfiguration()->entities.AddEntityWithAccess(entity);
        sheet.OnInitDialog();
        prompter.onExec = [](QDialog&) {}; // the restart offer
        if (c.notCopyable != nullptr) {
            // Refused at once, without a question, until it is moved away; then a new file.
            Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
            ASSERT_EQ(prompter.messages.size(), 2u);
            EXPECT_FALSE(prompter.messages[1].question);
            EXPECT_EQ(prompter.messages[1].text.toStdString(),
                      "The configuration file " + file + " cannot be replaced: Telvane cannot keep a copy of it (" +
                          c.notCopyable + "). Move it away (rename or remove it), then save again.");
            EXPECT_NE(sheet.result(), QDialog::Accepted);
            fs::rename(file, file + ".moved");
            Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_TRUE(fs::is_regular_file(file));
            EXPECT_FALSE(fs::exists(file + ".1.bak"));
            fs::remove_all(file + ".moved");
        } else {
            // No: nothing is written, the sheet stays.
            prompter.answers = {Prompter::Answer::No};
            Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
            ASSERT_EQ(prompter.messages.size(), 2u);
            EXPECT_TRUE(prompter.messages[1].question);
            EXPECT_NE(prompter.messages[1].text.toStdString().find("could not be read when Telvane started"),
                      std::string::npos);
            EXPECT_NE(prompter.messages[1].text.toStdString().find("the old file is kept as " + file + ".1.bak."),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(file + ".1.bak"));
            EXPECT_EQ(TestSupport::ReadFile(file), before);
            // Yes: the old file is kept beside, then replaced; the older copy stays.
            prompter.answers = {Prompter::Answer::Yes};
            Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_EQ(TestSupport::ReadFile(file + ".1.bak"), before);
            DcmConfiguration saved;
            EXPECT_TRUE(saved.ReadXMLConfiguration(file));
            EXPECT_TRUE(saved.entities.HasEntity("PACS"));
        }
        EXPECT_EQ(TestSupport::ReadFile(file + ".bak"), olderCopy);
        prompter.onExec = nullptr;
    }
    fs::remove_all(file);
    fs::remove(file + ".bak");
    fs::remove(file + ".1.bak");

    // No file: no box, and the save asks nothing.
    prompter.messages.clear();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    EXPECT_TRUE(prompter.messages.empty());
}

// A hand-written router.xml with two modalities of one AE title: the second is dropped on reading
// (the first is the one the router uses too). It is named in a box before anything can be saved,
// with a warning in config.log, and the save leaves it out of the file, as the box said.
TEST_F(CConfiguratorSheetTest, ADroppedModalityIsShownBeforeASaveRemovesIt)
{
    const std::string file = GetConfigurationFile().string();
    TestSupport::WriteFile(file, "<vedazoriv version=\"3\"><entities><entitylist>"
                                 "<entity alias=\"Archive one\" aetitle=\"PACS\" hostname=\"pacs1\" port=\"104\"/>"
                                 "<entity alias=\"Archive two\" aetitle=\"PACS\" hostname=\"pacs2\" port=\"105\"/>"
                                 "</entitylist><accesslist><access aetitle=\"PACS\" allowall=\"true\"/></accesslist>"
                                 "</entities></vedazoriv>");
    prompter.messages.clear();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Warning);
    const std::string dropped = "'Archive two' (AE title PACS, host pacs2, port 105), whose AE title is that of "
                                "'Archive one'";
    EXPECT_EQ(prompter.messages[0].text.toStdString(),
              "The configuration file\n\n" + file +
                  "\n\nholds modalities whose AE title an earlier modality has. AE titles must be unique: only the "
                  "first is used, and these are not shown:\n\n\t" +
                  dropped +
                  "\n\n\"Save and Exit\" leaves them out of the file. To keep one, add it again with an AE title of "
                  "its own.");
    const std::string log = TestSupport::ReadFile(GetConfiguratorLogFile());
    EXPECT_NE(log.find("WARN  Modality " + dropped + " is dropped from " + file +
                       " (AE titles must be unique); a save leaves it out of the file"),
              std::string::npos)
        << log;

    sheet.OnInitDialog();
    prompter.onExec = [](QDialog&) {};
    Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    prompter.onExec = nullptr;
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    const std::string saved = TestSupport::ReadFile(file);
    EXPECT_NE(saved.find("Archive one"), std::string::npos);
    EXPECT_EQ(saved.find("Archive two"), std::string::npos);
}

// An AE title that is not UTF-8 shows what can be shown, and stays as it is unless it is typed
// anew.
TEST_F(CConfiguratorSheetTest, AnAETitleThatIsNotUtf8ShowsAndIsKept)
{
    WriteConfigurationText("<dicom aetitle=\"ROUTER\"/><entities><entitylist>"
                           "<entity alias=\"Archive\" aetitle=\"AR\xE9"
                           "CH\" hostname=\"127.0.0.1\" port=\"104\"/>"
                           "</entitylist><accesslist><access aetitle=\"AR\xE9"
                           "CH\"/></accesslist></entities>");
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    prompter.onExec = [&](QDialog&) {
        ASSERT_TRUE(sheet.SetActivePage(2));
        auto& page = static_cast<CConfiguratorPageEntities&>(*sheet.GetPage(2));
        auto& list = Control<CEntityListCtrl>(page, ControlNames::Entities::kList);
        const QString shown = QStringLiteral("AR\uFFFD"
                                             "CH");
        ASSERT_EQ(RowOf(list, shown), 0);
        list.SelectRow(0);
        prompter.onExec = [&](QDialog& dialog) {
            EXPECT_EQ(Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).text(), shown);
            TestSupport::SaveScreenshot(dialog, "configurator-modality-unreadable-ae-title");
            // Changed but still unreadable: refused; unchanged: kept as it was.
            Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).setText(QStringLiteral("X\uFFFD"));
            Control<QPushButton>(dialog, ControlNames::kOk).click();
            EXPECT_EQ(prompter.messages.back().text.toStdString(),
                      "The AE title holds characters that could not be read (shown as \xEF\xBF\xBD). Type the AE "
                      "title again.");
            Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).setText(shown);
            Control<CEditEx>(dialog, ControlNames::Modality::kIpAddress).setText(QStringLiteral("127.0.0.2"));
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        page.OnEdit();
        prompter.onExec = [](QDialog&) {};
        Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    DcmConfiguration saved;
    ASSERT_TRUE(saved.ReadXMLConfiguration(GetConfigurationFile().string()));
    ASSERT_TRUE(saved.entities.HasEntity("AR\xE9"
                                         "CH"));
    EXPECT_EQ(saved.entities
                  .GetEntity("AR\xE9"
                             "CH")
                  ->hostname,
              "127.0.0.2");
    EXPECT_NE(saved.entities.accesslist.FindAccess("AR\xE9"
                                                   "CH"),
              nullptr);
}

TEST_F(CConfiguratorSheetTest, AFailedSaveShowsItsBoxAndKeepsTheSheetAndEveryEdit)
{
    WriteValidConfiguration();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    // A folder in place of router.xml, after it was read.
    fs::remove(GetConfigurationFile());
    fs::create_directory(GetConfigurationFile());
    sheet.OnInitDialog();
    sheet.show();
    Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).setText(QStringLiteral("KEPT"));
    const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
    sheet.GetConfiguration()->entities.AddEntityWithAccess(entity);

    Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "The changes in the configuration could not be saved. Refer to the log files for further information.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).text(), "KEPT");
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "KEPT");

    // The conf folder itself cannot be made at save time: the same box, no exception.
    fs::remove_all(data.path() / "Quendra");
    TestSupport::WriteFile(data.path() / "Quendra", "a file where the data folder belongs");
    Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, prompter.messages[0].text);
}

TEST_F(CConfiguratorSheetTest, ExitAndTheCloseBoxAskFirstAndNeverWrite)
{
    WriteValidConfiguration();
    const std::string before = TestSupport::ReadFile(GetConfigurationFile());
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    int asked = 0;
    prompter.onExec = [&](QDialog&) {
        auto& aetitle = Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle);
        aetitle.setText(QStringLiteral("UNSAVED"));
        // No: everything stays.
        prompter.answers = {Prompter::Answer::No};
        Control<QPushButton>(sheet, ControlNames::Sheet::kExit).click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(aetitle.text(), "UNSAVED");
        // The close box asks the same; No again.
        prompter.answers = {Prompter::Answer::No};
        sheet.close();
        EXPECT_TRUE(sheet.isVisible());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_TRUE(sheet.isVisible());
        asked = static_cast<int>(prompter.messages.size());
        // Yes ends the sheet.
        prompter.answers = {Prompter::Answer::Yes};
        sheet.close();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Rejected);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(prompter.messages.size(), 4u);
    for (const auto& shown : prompter.messages) {
        EXPECT_TRUE(shown.question);
        EXPECT_EQ(shown.icon, Prompter::Icon::Warning);
        EXPECT_EQ(shown.text, "Changes made will not be saved. Do you really want to close?\n");
    }
    EXPECT_EQ(TestSupport::ReadFile(GetConfigurationFile()), before);
}

TEST_F(CConfiguratorSheetTest, HelpOpensTheGuideBesideTheProgramAndNamesAFailure)
{
    // The build put the guide beside the programs, made from README.md and docs/configuration.md.
    const std::filesystem::path guide = GetExecutableFolder() / "doc" / "AdminGuide.html";
    EXPECT_EQ(CConfiguratorSheet::AdminGuidePath(), guide);
    const std::string html = TestSupport::ReadFile(guide);
    for (const char* part :
         {"<h2>The configuration program</h2>", "<h2>The Router program</h2>",
          "<h2>Configuring the router: <code>router.xml</code></h2>", "<table>", "<a href=\"#configuration\">"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    for (const char* part : {"<h2>Tests</h2>", "<h2>Code map</h2>", "href=\"docs/configuration.md\""})
        EXPECT_EQ(html.find(part), std::string::npos) << part;

    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    Control<QPushButton>(sheet, ControlNames::Sheet::kHelp).click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toStdString(), guide.string());
    EXPECT_TRUE(prompter.messages.empty());

    // A guide that cannot be opened: the file and the reason in an error box.
    launcher.error = QStringLiteral("No such file or directory");
    Control<QPushButton>(sheet, ControlNames::Sheet::kHelp).click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("The administrator's guide cannot be opened:\n\n%1\n\n"
                                                        "No such file or directory")
                                             .arg(QString::fromStdString(guide.string())));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);

    // The real launcher's reason for a missing file.
    QtLauncher real;
    QString error;
    EXPECT_FALSE(real.Open(QString::fromStdString((guide.parent_path() / "Missing.html").string()), error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST_F(CConfiguratorSheetTest, AboutClosesOnAnyKeyOrMouseButton)
{
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    const std::function<void(QWidget*)> presses[] = {
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_A); },
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QWidget* box) { QTest::mouseClick(box, Qt::LeftButton); },
        [](QWidget* box) { QTest::mouseClick(box, Qt::RightButton); },
        [](QWidget* box) { QTest::mouseClick(box, Qt::MiddleButton); },
    };
    for (const auto& press : presses) {
        bool closed = false;
        prompter.onExec = [&](QDialog& box) {
            EXPECT_EQ(box.objectName(), ControlNames::kAboutBox.name);
            EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
            box.setResult(QDialog::Accepted);
            press(&box);
            closed = QTest::qWaitFor([&] { return box.result() == QDialog::Rejected; }, 2000);
        };
        Control<QPushButton>(sheet, ControlNames::Sheet::kAbout).click();
        EXPECT_TRUE(closed);
    }
}

TEST_F(CConfiguratorSheetTest, AboutClosesOnAPressOutsideIt)
{
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto& exit = Control<QPushButton>(sheet, ControlNames::Sheet::kExit);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        int result = -1;
        prompter.onExec = [&](QDialog& box) {
            // Modal, as the program runs it: the sheet's window is blocked while the box is up.
            box.hide();
            QTimer::singleShot(50, &sheet, [&] {
                // On the sheet's "Exit", outside the box, through the sheet's window as the window
                // system delivers a press: the box closes and "Exit" does not see it.
                const QPoint onExit = exit.mapToGlobal(exit.rect().center());
                EXPECT_FALSE(box.frameGeometry().contains(onExit));
                QTest::mouseClick(sheet.windowHandle(), button, {}, exit.mapTo(&sheet, exit.rect().center()));
            });
            QTimer::singleShot(3000, &box, [&] { box.done(42); }); // not closed: the test goes on
            result = box.exec();
            box.setResult(result);
        };
        Control<QPushButton>(sheet, ControlNames::Sheet::kAbout).click();
        EXPECT_EQ(result, QDialog::Rejected) << button;
        EXPECT_TRUE(prompter.messages.empty()) << "the press went to Exit";
        EXPECT_TRUE(sheet.isVisible());
    }
}

TEST_F(CConfiguratorSheetTest, AConfigurationFolderThatCannotBeMadeIsNamedAndDefaultsApply)
{
    TestSupport::WriteFile(data.path() / "Quendra", "a file where the data folder belongs");
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    // The configuration folder's box, then the log folder's own.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_NE(prompter.messages[0].text.indexOf((data.path() / "Quendra" / "conf").c_str()), -1)
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(prompter.messages[0].text.indexOf("/log"), -1);
    EXPECT_EQ(sheet.GetLog() != nullptr, true);
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "VEDAZORIV");
    EXPECT_EQ(Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).text(), "VEDAZORIV");
}

TEST_F(CConfiguratorSheetTest, TheSheetsLinesGoIntoConfigLogAtTheConfiguredLevel)
{
    // The default level (WARN): the error of a missing router.xml, none of the debug lines.
    {
        CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
        sheet.OnInitDialog();
    }
    std::vector<std::string> lines = TestSupport::ReadLines(GetConfiguratorLogFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" ERROR  Failed to initialize configuration")) << lines[0];

    // DEBUG: loading and saving are logged in their order.
    fs::remove(GetConfiguratorLogFile());
    {
        DcmConfiguration configuration;
        const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
        configuration.entities.AddEntityWithAccess(entity);
        configuration.loglevel = 10000;
        ASSERT_TRUE(configuration.SaveXMLConfiguration(GetConfigurationFile().string()));
    }
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    Control<QPushButton>(sheet, ControlNames::Sheet::kSave).click();
    const std::string path = GetConfigurationFile().string();
    const std::vector<std::string> expected{"Logging initialized", "Load configuration from: " + path,
                                            "Configuration loaded", "Save configuration to: " + path,
                                            "Configuration saved"};
    lines = TestSupport::ReadLines(GetConfiguratorLogFile());
    std::vector<std::string> sheetLines;
    for (const std::string& line : lines) {
        const auto at = line.find(" DEBUG  ");
        // The shared configuration code logs into the same file under its own prefix.
        if (at != std::string::npos && line.compare(at + 8, 8, "Config: ") != 0)
            sheetLines.push_back(line.substr(at + 8));
    }
    EXPECT_EQ(sheetLines, expected) << TestSupport::ReadFile(GetConfiguratorLogFile());
}

// The pictures: the sheet on its General page with the configuration read, every tab caption
// whole, the four buttons below; the About box showing its picture and nothing else.
TEST_F(CConfiguratorSheetTest, Screenshot)
{
    WriteValidConfiguration();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    QApplication::processEvents();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(Control<CEditEx>(*sheet.GetPage(0), ControlNames::General::kAETitle).text(), "SHEET_TEST");
    auto& tabs = Control<QTabWidget>(sheet, ControlNames::Sheet::kTabs);
    EXPECT_LE(tabs.tabBar()->sizeHint().width(), tabs.tabBar()->width()) << "a tab caption is cut";
    namespace Names = ControlNames::Sheet;
    for (const auto& [name, text] : {std::pair{Names::kAbout, "About"},
                                     {Names::kHelp, "Help"},
                                     {Names::kSave, "Save and Exit"},
                                     {Names::kExit, "Exit"}}) {
        EXPECT_TRUE(Control<QPushButton>(sheet, name).isVisible()) << name.name;
        EXPECT_EQ(Control<QPushButton>(sheet, name).text(), text);
    }
    TestSupport::SaveScreenshot(sheet, "telvane-sheet-general");

    CSheetAboutDlg about;
    about.show();
    QApplication::processEvents();
    const QImage picture = SheetAboutPicture().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(about.size(), picture.size());
    EXPECT_EQ(about.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
    TestSupport::SaveScreenshot(about, "telvane-about");
    about.hide();
}

} // namespace

TEST_F(CConfiguratorSheetTest, AccessAndMappingPagesEditTheSheetsConfiguration)
{
    WriteValidConfiguration();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    ASSERT_NE(dynamic_cast<CConfiguratorPageAccess*>(sheet.GetPage(3)), nullptr);
    ASSERT_NE(dynamic_cast<CConfiguratorPageAEMapping*>(sheet.GetPage(5)), nullptr);

    // "pacs" allows nobody once "Allow all:" is off: leaving asks, Yes keeps the Access page.
    ASSERT_TRUE(sheet.SetActivePage(3));
    Control<QCheckBox>(*sheet.GetPage(3), ControlNames::Access::kAllowAll).click();
    EXPECT_FALSE(sheet.GetConfiguration()->entities.accesslist.FindAccess("PACS")->allowall);
    prompter.answers = {Prompter::Answer::Yes};
    EXPECT_FALSE(sheet.SetActivePage(5));
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith("The modality 'pacs' has no entries"));
    prompter.answers = {Prompter::Answer::No};
    ASSERT_TRUE(sheet.SetActivePage(5));

    Control<QCheckBox>(*sheet.GetPage(5), ControlNames::AEMapping::kEnable).click();
    EXPECT_TRUE(sheet.GetConfiguration()->enableaemapping);
    EXPECT_TRUE(Control<QPushButton>(*sheet.GetPage(5), ControlNames::AEMapping::kAdd).isEnabled());
}
