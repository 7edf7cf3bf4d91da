// The configuration sheet on the offscreen platform with fake prompter and launcher: tabs and
// buttons, leaving a page that refuses, the save flow with its boxes, Exit and the close box,
// Help and About. router.xml lives in the test's own data folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "AppFolders.h"
#include "CConfiguratorSheet.h"
#include "CConfiguratorPageAEMapping.h"
#include "CConfiguratorPageAccess.h"
#include "CEditEx.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "config/DcmConfiguration.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Control;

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
    DcmEntity entity;
    entity.aetitle = "PACS";
    entity.alias = "pacs";
    entity.hostname = "127.0.0.1";
    configuration.entities.AddEntityWithAccess(entity);
    configuration.aetitle = "SHEET_TEST";
    ASSERT_TRUE(configuration.SaveXMLConfiguration(GetConfigurationFile().string()));
}

struct CConfiguratorSheetTest : testing::Test {
    void SetUp() override
    {
        testsupport::EnsureGuiApplication();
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

    testsupport::TempDir data{"quendra-sheet"};
    testsupport::FakePrompter prompter;
    testsupport::FakeFileChooser files;
    testsupport::FakeLauncher launcher;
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
    auto& tabs = Control<QTabWidget>(sheet, "tabs");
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

    auto& ok = Control<QPushButton>(sheet, "IDOK");
    auto& cancel = Control<QPushButton>(sheet, "IDCANCEL");
    auto& about = Control<QPushButton>(sheet, "3001");
    auto& help = Control<QPushButton>(sheet, "3000");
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
    auto& tabs = Control<QTabWidget>(sheet, "tabs");

    // The General page with an emptied AE title refuses; the tab bar does not move.
    auto& aetitle = Control<CEditEx>(*sheet.GetPage(0), "1015");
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
        Control<QPushButton>(sheet, "IDOK").click();
        EXPECT_TRUE(sheet.isVisible());
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "There are no modalities defined.");
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        EXPECT_FALSE(fs::exists(GetConfigurationFile()));

        // With a modality the General page (shown) is asked: its AE title is stored and the
        // file written; the restart offer follows and the sheet ends.
        DcmEntity entity;
        entity.aetitle = "PACS";
        entity.alias = "pacs";
        entity.hostname = "127.0.0.1";
        sheet.GetConfiguration()->entities.AddEntityWithAccess(entity);
        ASSERT_TRUE(sheet.SetActivePage(0));
        Control<CEditEx>(*sheet.GetPage(0), "1015").setText(QStringLiteral("EDITED"));
        // After the save: the service controller with the text about the restart; closing it
        // ends the sheet.
        prompter.onExec = [&](QDialog& service) {
            serviceTitle = service.windowTitle();
            for (const QLabel* label : service.findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(fs::exists(GetConfigurationFile()));
        };
        Control<QPushButton>(sheet, "IDOK").click();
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

TEST_F(CConfiguratorSheetTest, AFailedSaveShowsItsBoxAndKeepsTheSheetAndEveryEdit)
{
    WriteValidConfiguration();
    // A folder in place of router.xml.
    fs::remove(GetConfigurationFile());
    fs::create_directory(GetConfigurationFile());
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    Control<CEditEx>(*sheet.GetPage(0), "1015").setText(QStringLiteral("KEPT"));
    DcmEntity entity;
    entity.aetitle = "PACS";
    entity.alias = "pacs";
    entity.hostname = "127.0.0.1";
    sheet.GetConfiguration()->entities.AddEntityWithAccess(entity);

    Control<QPushButton>(sheet, "IDOK").click();
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "The changes in the configuration could not be saved. Refer to the log files for further information.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(Control<CEditEx>(*sheet.GetPage(0), "1015").text(), "KEPT");
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "KEPT");

    // The conf folder itself cannot be made at save time: the same box, no exception.
    fs::remove_all(data.path() / "Quendra");
    testsupport::WriteFile(data.path() / "Quendra", "a file where the data folder belongs");
    Control<QPushButton>(sheet, "IDOK").click();
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, prompter.messages[0].text);
}

TEST_F(CConfiguratorSheetTest, ExitAndTheCloseBoxAskFirstAndNeverWrite)
{
    WriteValidConfiguration();
    const std::string before = testsupport::ReadFile(GetConfigurationFile());
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    int asked = 0;
    prompter.onExec = [&](QDialog&) {
        auto& aetitle = Control<CEditEx>(*sheet.GetPage(0), "1015");
        aetitle.setText(QStringLiteral("UNSAVED"));
        // No: everything stays.
        prompter.answers = {Prompter::Answer::No};
        Control<QPushButton>(sheet, "IDCANCEL").click();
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
    EXPECT_EQ(testsupport::ReadFile(GetConfigurationFile()), before);
}

TEST_F(CConfiguratorSheetTest, HelpOpensTheGuideBesideTheProgramAndNamesAFailure)
{
    // The build put the guide beside the programs, made from README.md and docs/configuration.md.
    const std::filesystem::path guide = GetExecutableFolder() / "doc" / "AdminGuide.html";
    EXPECT_EQ(CConfiguratorSheet::AdminGuidePath(), guide);
    const std::string html = testsupport::ReadFile(guide);
    for (const char* part : {"<h2>The configuration program</h2>", "<h2>The Router program</h2>",
                             "<h2>Configuring the router: <code>router.xml</code></h2>", "<table>",
                             "<a href=\"#configuration\">"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    for (const char* part : {"<h2>Tests</h2>", "<h2>Code map</h2>", "href=\"docs/configuration.md\""})
        EXPECT_EQ(html.find(part), std::string::npos) << part;

    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    Control<QPushButton>(sheet, "3000").click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toStdString(), guide.string());
    EXPECT_TRUE(prompter.messages.empty());

    // A guide that cannot be opened: the file and the reason in an error box.
    launcher.error = QStringLiteral("No such file or directory");
    Control<QPushButton>(sheet, "3000").click();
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
            EXPECT_EQ(box.objectName(), "100");
            EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
            box.setResult(QDialog::Accepted);
            press(&box);
            closed = QTest::qWaitFor([&] { return box.result() == QDialog::Rejected; }, 2000);
        };
        Control<QPushButton>(sheet, "3001").click();
        EXPECT_TRUE(closed);
    }
}

TEST_F(CConfiguratorSheetTest, AboutClosesOnAPressOutsideIt)
{
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto& exit = Control<QPushButton>(sheet, "IDCANCEL");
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
        Control<QPushButton>(sheet, "3001").click();
        EXPECT_EQ(result, QDialog::Rejected) << button;
        EXPECT_TRUE(prompter.messages.empty()) << "the press went to Exit";
        EXPECT_TRUE(sheet.isVisible());
    }
}

TEST_F(CConfiguratorSheetTest, AConfigurationFolderThatCannotBeMadeIsNamedAndDefaultsApply)
{
    testsupport::WriteFile(data.path() / "Quendra", "a file where the data folder belongs");
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    // The configuration folder's box, then the log folder's own.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_NE(prompter.messages[0].text.indexOf((data.path() / "Quendra" / "conf").c_str()), -1)
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(prompter.messages[0].text.indexOf("/log"), -1);
    EXPECT_EQ(sheet.GetLog() != nullptr, true);
    EXPECT_EQ(sheet.GetConfiguration()->aetitle, "VEDAZORIV");
    EXPECT_EQ(Control<CEditEx>(*sheet.GetPage(0), "1015").text(), "VEDAZORIV");
}

TEST_F(CConfiguratorSheetTest, TheSheetsLinesGoIntoConfigLogAtTheConfiguredLevel)
{
    // The default level (WARN): the error of a missing router.xml, none of the debug lines.
    {
        CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
        sheet.OnInitDialog();
    }
    std::vector<std::string> lines = testsupport::ReadLines(GetConfiguratorLogFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" ERROR  Failed to initialize configuration")) << lines[0];

    // DEBUG: loading and saving are logged in their order.
    fs::remove(GetConfiguratorLogFile());
    {
        DcmConfiguration configuration;
        DcmEntity entity;
        entity.aetitle = "PACS";
        entity.alias = "pacs";
        entity.hostname = "127.0.0.1";
        configuration.entities.AddEntityWithAccess(entity);
        configuration.loglevel = 10000;
        ASSERT_TRUE(configuration.SaveXMLConfiguration(GetConfigurationFile().string()));
    }
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    Control<QPushButton>(sheet, "IDOK").click();
    const std::string path = GetConfigurationFile().string();
    const std::vector<std::string> expected{"Logging initialized", "Load configuration from: " + path,
                                            "Configuration loaded", "Save configuration to: " + path,
                                            "Configuration saved"};
    lines = testsupport::ReadLines(GetConfiguratorLogFile());
    std::vector<std::string> sheetLines;
    for (const std::string& line : lines) {
        const auto at = line.find(" DEBUG  ");
        // The shared configuration code logs into the same file under its own prefix.
        if (at != std::string::npos && line.compare(at + 8, 8, "Config: ") != 0)
            sheetLines.push_back(line.substr(at + 8));
    }
    EXPECT_EQ(sheetLines, expected) << testsupport::ReadFile(GetConfiguratorLogFile());
}

TEST_F(CConfiguratorSheetTest, Screenshot)
{
    WriteValidConfiguration();
    CConfiguratorSheet sheet(QStringLiteral("Telvane"), services);
    sheet.OnInitDialog();
    sheet.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(sheet, "telvane-sheet-general");
    CSheetAboutDlg about;
    about.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(about, "telvane-about");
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
    Control<QCheckBox>(*sheet.GetPage(3), "1105").click();
    EXPECT_FALSE(sheet.GetConfiguration()->entities.accesslist.FindAccess("PACS")->allowall);
    prompter.answers = {Prompter::Answer::Yes};
    EXPECT_FALSE(sheet.SetActivePage(5));
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith("The modality 'pacs' has no entries"));
    prompter.answers = {Prompter::Answer::No};
    ASSERT_TRUE(sheet.SetActivePage(5));

    Control<QCheckBox>(*sheet.GetPage(5), "1012").click();
    EXPECT_TRUE(sheet.GetConfiguration()->enableaemapping);
    EXPECT_TRUE(Control<QPushButton>(*sheet.GetPage(5), "1000").isEnabled());
}
