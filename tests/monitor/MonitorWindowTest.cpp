// The status window, its Options dialog, tray menu and About box on the offscreen platform.

#include <filesystem>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "monitor/ui/CAboutDlg.h"
#include "monitor/ui/COmbrelDlg.h"
#include "monitor/ui/COptionDlg.h"
#include "support/GuiTestSupport.h"
#include "MonitorFakes.h"
#include "monitor/ui/MonitorIcons.h"
#include "monitor/ui/QtSettingsStore.h"
#include "support/TestSupport.h"
#include "monitor/ui/cTray.h"
#include "monitor/ui/ControlNames.h"

using namespace Ombrel;
using namespace MonitorTest;

namespace {

// A tray whose availability the test chooses; icons go into a real QSystemTrayIcon.
struct FakeTray : cTray {
    // Returns the flag the test sets, so tray and no-tray behaviour can both be run on a platform
    // without a notification area.
    bool IsAvailable() const override { return available; }
    bool available = false;
};

// A missing label yields "<missing>", so the comparison fails and shows why, instead of crashing
// on null.
QString Text(QWidget& window, ControlName id)
{
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(id.name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Compares pixels: the label's image must equal the icon rendered at the label's own pixmap size.
bool ShowsIcon(QWidget& window, ControlName id, IconId icon)
{
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(id.name));
    if (label == nullptr)
        return false;
    const QSize size = label->pixmap().size();
    return label->pixmap().toImage() == MonitorIcon(icon).pixmap(size).toImage();
}

// Where QSettings keeps the file for this organisation and application name under the test's
// configuration home.
std::filesystem::path IniFile()
{
    return TestSupport::GuiConfigHome() / "VUDOR Azodor" / "Ombrel.conf";
}

struct MonitorWindowTest : testing::Test {
    // Removing the file keeps options written by an earlier test from leaking into the next.
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        std::filesystem::remove(IniFile());
    }

    // Builds the window with the given stored options and runs its start-up.
    std::unique_ptr<COmbrelDlg> Start(const std::map<std::string, std::int32_t>& stored = {})
    {
        settings.values = stored;
        monitor = std::make_unique<OmbrelMonitor>(status, settings, clock);
        auto window = std::make_unique<COmbrelDlg>(*monitor, tray, prompter);
        window->OnInitDialog();
        return window;
    }

    FakeStatusSource status;
    MapSettingsStore settings;
    FakeClock clock;
    FakeTray tray;
    TestSupport::FakePrompter prompter;
    // Held by pointer because Start builds it only after the settings are filled in.
    std::unique_ptr<OmbrelMonitor> monitor;
};

TEST_F(MonitorWindowTest, ShowsDashesUntilTheTimerRefreshes)
{
    // A 20 ms refresh period keeps the wait for the first timer refresh short.
    auto window = Start({{"RefreshTime", 20}});
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->windowTitle(), "Ombrel");
    EXPECT_TRUE(prompter.messages.empty());
    for (ControlName id : {ControlNames::Window::kStoreTransfers, ControlNames::Window::kFindTransfers,
                           ControlNames::Window::kMoveTransfers, ControlNames::Window::kForwardTransfers,
                           ControlNames::Window::kStoreErrors, ControlNames::Window::kFindErrors,
                           ControlNames::Window::kMoveErrors, ControlNames::Window::kForwardErrors})
        EXPECT_EQ(Text(*window, id), "-") << id.name;
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kState, kIconIdle));
    EXPECT_EQ(window->RefreshTimer().interval(), 20);
    EXPECT_TRUE(window->DailyTimer().isActive());
    // The daily timer fires once a minute whatever the refresh period is.
    EXPECT_EQ(window->DailyTimer().interval(), 60000);

    // Snapshot counters read {active, errors, transfers}: Store's {3, 3, 123456789} shows an
    // active light, 3 errors and 123456789 transfers.
    status.snapshot.state = kStateRunning;
    status.snapshot.counters[kFind] = {0, 1, 10};
    status.snapshot.counters[kMove] = {0, 2, 20};
    status.snapshot.counters[kStore] = {3, 3, 123456789};
    status.snapshot.counters[kForward] = {0, 4, 40};
    // Waits for the refresh timer, not a direct call, to replace the dashes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(*window, ControlNames::Window::kStoreTransfers) != "-"; }, 5000));

    // Rows top to bottom: Store (2), Find (0), Move (1), Forward (3).
    struct Row {
        const char* name;
        ControlName light;
        IconId icon;
        ControlName transfersId;
        const char* transfers;
        ControlName errorsId;
        const char* errors;
    };
    const Row rows[] = {
        {"Store", ControlNames::Window::kStoreLight, kIconActive, ControlNames::Window::kStoreTransfers, "123456789",
         ControlNames::Window::kStoreErrors, "3"},
        {"Find", ControlNames::Window::kFindLight, kIconIdle, ControlNames::Window::kFindTransfers, "10",
         ControlNames::Window::kFindErrors, "1"},
        {"Move", ControlNames::Window::kMoveLight, kIconIdle, ControlNames::Window::kMoveTransfers, "20",
         ControlNames::Window::kMoveErrors, "2"},
        {"Forward", ControlNames::Window::kForwardLight, kIconIdle, ControlNames::Window::kForwardTransfers, "40",
         ControlNames::Window::kForwardErrors, "4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ShowsIcon(*window, row.light, row.icon));
        EXPECT_EQ(Text(*window, row.transfersId), row.transfers);
        EXPECT_EQ(Text(*window, row.errorsId), row.errors);
    }
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kState, kIconActive));
    EXPECT_EQ(window->TrayIconId(), kIconTrayActive);

    // State 7 has no icon of its own and shows the unknown-state icon; with Store no longer
    // active, its light and the tray fall back too.
    status.snapshot.state = 7;
    status.snapshot.counters[kStore].active = 0;
    window->RefreshStatus();
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kState, kIconUnknownState));
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kStoreLight, kIconIdle));
    EXPECT_EQ(window->TrayIconId(), kIconMain);
}

TEST_F(MonitorWindowTest, OpenFailureShowsTheTextAndStartsNoTimer)
{
    // The fake fails to open and reports access denied, which selects the denial text over any
    // other message.
    status.opens = false;
    status.accessDenied = true;
    auto window = Start();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Ombrel");
    EXPECT_EQ(prompter.messages[0].text,
              "Access to the global shared memory is denied. Check the router service is started since.");
    EXPECT_FALSE(window->RefreshTimer().isActive());
    EXPECT_FALSE(window->DailyTimer().isActive());
    EXPECT_TRUE(window->IsShown()) << "the program stays usable";
    // No timer refreshes the counts: they stay "-" while events are processed.
    EXPECT_FALSE(QTest::qWaitFor([&] { return Text(*window, ControlNames::Window::kStoreTransfers) != "-"; }, 30));
    EXPECT_EQ(Text(*window, ControlNames::Window::kStoreTransfers), "-");

    // A new refresh time starts the refresh timer even so; the counts then read 0.
    prompter.onExec = [](QDialog& dialog) {
        auto* edit = dialog.findChild<QSpinBox*>(ControlNames::Options::kRefreshTime.name);
        edit->setValue(15);
        dialog.accept();
    };
    window->OnOptions();
    EXPECT_TRUE(window->RefreshTimer().isActive());
    EXPECT_EQ(window->RefreshTimer().interval(), 15);
    // Only the refresh timer starts; the daily timer stays off after the failed open.
    EXPECT_FALSE(window->DailyTimer().isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(*window, ControlNames::Window::kStoreTransfers) == "0"; }, 5000));
}

TEST_F(MonitorWindowTest, CloseAndEscMinimiseWithoutATray)
{
    // The real cTray reports no tray on the offscreen platform, so this test uses it instead of
    // the fake.
    ASSERT_FALSE(cTray().IsAvailable()) << "the offscreen platform has no notification area";
    cTray realTray;
    // Built by hand rather than through Start so the real tray goes to the window.
    monitor = std::make_unique<OmbrelMonitor>(status, settings, clock);
    COmbrelDlg window(*monitor, realTray, prompter);
    window.OnInitDialog();
    ASSERT_TRUE(window.IsShown());

    // Without a tray, closing is refused and the window minimises instead, staying visible.
    EXPECT_FALSE(window.close()) << "the close request is refused";
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.IsShown());

    window.OnShowHide();
    EXPECT_TRUE(window.IsShown());
    // Escape minimises as close does; Return after showing again leaves the window shown.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isMinimized());
    window.OnShowHide();
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.IsShown()) << "Enter does nothing";
}

TEST_F(MonitorWindowTest, WithATrayCloseHidesAndDoubleClickToggles)
{
    tray.available = true;
    auto window = Start();
    ASSERT_NE(tray.Icon(), nullptr);
    EXPECT_EQ(tray.Icon()->toolTip(), "Ombrel 1.0");
    EXPECT_EQ(tray.Icon()->contextMenu(), &window->TrayMenu());

    // With a tray, closing hides the window rather than minimising it.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());

    // Only a double click on the tray icon toggles the window; a single click is ignored.
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible()) << "a single click does nothing";
    emit tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->IsShown());
    emit tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window->isVisible());

    // Exit is reported by signal, and the tray icon is hidden on the way.
    QSignalSpy exit(window.get(), &COmbrelDlg::ExitRequested);
    window->OnExit();
    EXPECT_EQ(exit.count(), 1);
    EXPECT_FALSE(tray.Icon()->isVisible()) << "Exit removes the tray icon";
}

TEST_F(MonitorWindowTest, StartNotVisibleMinimises)
{
    // With StartVisible 0 the window starts minimised.
    auto window = Start({{"StartVisible", 0}});
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(window->IsShown());
}

TEST_F(MonitorWindowTest, TrayMenuFromARightButtonRelease)
{
    auto window = Start();
    QMenu& menu = window->TrayMenu();
    QStringList entries;
    for (QAction* action : menu.actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Menu order fixes the action indexes used below: 0 Show/Hide, 1 Options, 3 About, 5 Exit.
    EXPECT_EQ(entries, QStringList({"Show/Hide", "Options", "-", "About", "-", "Exit"}));

    // Only a right button on the window opens the tray menu; a left click does not.
    QTest::mouseClick(window.get(), Qt::LeftButton);
    EXPECT_FALSE(menu.isVisible());
    QTest::mouseClick(window.get(), Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // The menu's commands: About and Options go through the prompter.
    QDialog* shown = nullptr;
    prompter.onExec = [&](QDialog& dialog) {
        shown = &dialog;
        EXPECT_NE(qobject_cast<CAboutDlg*>(&dialog), nullptr);
        dialog.reject();
    };
    // Index 3 is About; the prompter receives the About dialog and rejects it at once.
    menu.actions()[3]->trigger();
    EXPECT_NE(shown, nullptr);
    prompter.onExec = [&](QDialog& dialog) {
        EXPECT_NE(qobject_cast<COptionDlg*>(&dialog), nullptr);
        dialog.reject();
    };
    menu.actions()[1]->trigger();
    // Both dialogs went through the prompter, once each.
    EXPECT_EQ(prompter.execCount, 2);
    // Show/Hide on a shown window hides it.
    menu.actions()[0]->trigger();
    EXPECT_FALSE(window->IsShown());
}

TEST_F(MonitorWindowTest, AboutBoxClosesOnAKeyOrAMouseButton)
{
    struct Case {
        const char* what;
        std::function<void(CAboutDlg&)> press;
    };
    const Case cases[] = {
        {"key", [](CAboutDlg& box) { QTest::keyPress(&box, Qt::Key_A); }},
        {"left button", [](CAboutDlg& box) { QTest::mousePress(&box, Qt::LeftButton); }},
        {"right button", [](CAboutDlg& box) { QTest::mousePress(&box, Qt::RightButton); }},
        {"middle button", [](CAboutDlg& box) { QTest::mousePress(&box, Qt::MiddleButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAboutDlg box;
        // The box is the picture's size and has no frame.
        EXPECT_EQ(box.size(), AboutPicture().size());
        EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
        box.show();
        c.press(box);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 2000));
        // Any key or mouse button press closes the box as rejected.
        EXPECT_EQ(box.result(), QDialog::Rejected);
    }
    CAboutDlg box;
    box.show();
    // Closing needs a press; a release on its own leaves the box open.
    QTest::mouseRelease(&box, Qt::LeftButton);
    EXPECT_FALSE(QTest::qWaitFor([&] { return !box.isVisible(); }, 20)) << "a release alone does not close it";
}

TEST_F(MonitorWindowTest, OptionsRoundTripThroughTheIniFile)
{
    // The stored options as a user's file would hold them; a value that is no number is skipped.
    QtSettingsStore store;
    {
        // Written through QSettings with the same names the store uses, so it lands in IniFile().
        QSettings ini(QStringLiteral("VUDOR Azodor"), QStringLiteral("Ombrel"));
        ini.setValue("RefreshTime", 250);
        ini.setValue("StartVisible", 1);
        // Not a number, so it is skipped and dailyCounter reads 0.
        ini.setValue("DailyCounter", "yes");
        // A negative X is not kept as stored; the window is shown at x 0.
        ini.setValue("PosX", -50);
        ini.setValue("PosY", 40);
    }
    ASSERT_TRUE(std::filesystem::exists(IniFile())) << IniFile();

    OmbrelMonitor iniMonitor(status, store, clock);
    COmbrelDlg window(iniMonitor, tray, prompter);
    window.OnInitDialog();
    EXPECT_EQ(iniMonitor.Options().refreshTime, 250);
    EXPECT_EQ(iniMonitor.Options().dailyCounter, 0);
    EXPECT_EQ(window.pos(), QPoint(0, 40));
    EXPECT_EQ(window.RefreshTimer().interval(), 250);

    // Cancel changes nothing.
    prompter.onExec = [](QDialog& dialog) {
        dialog.findChild<QSpinBox*>(ControlNames::Options::kRefreshTime.name)->setValue(999);
        dialog.reject();
    };
    window.OnOptions();
    EXPECT_EQ(window.RefreshTimer().interval(), 250);

    // Typed values: 5 ms is taken as the shortest period, 10 ms; the new period applies at once.
    prompter.onExec = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        auto* visible = dialog.findChild<QCheckBox*>(ControlNames::Options::kStartVisible.name);
        auto* daily = dialog.findChild<QCheckBox*>(ControlNames::Options::kDailyCounter.name);
        auto* edit = dialog.findChild<QSpinBox*>(ControlNames::Options::kRefreshTime.name);
        ASSERT_TRUE(visible && daily && edit);
        EXPECT_EQ(visible->text(), " Start application visible");
        EXPECT_EQ(daily->text(), " Daily counter (reset values on midnight)");
        EXPECT_TRUE(visible->isChecked());
        EXPECT_FALSE(daily->isChecked());
        EXPECT_EQ(edit->value(), 250);
        visible->setChecked(false);
        daily->setChecked(true);
        edit->selectAll();
        // Typing "5" over the selected value gives a 5 ms period, which is taken as 10 ms, as the
        // interval check below shows.
        QTest::keyClicks(edit, "5");
        QTest::mouseClick(dialog.findChild<QPushButton*>(ControlNames::kOk.name), Qt::LeftButton);
    };
    window.OnOptions();
    EXPECT_EQ(window.RefreshTimer().interval(), 10);
    EXPECT_EQ(iniMonitor.Options().startVisible, 0);
    EXPECT_EQ(iniMonitor.Options().dailyCounter, 1);
    EXPECT_TRUE(window.IsShown()) << "StartVisible only matters at the next start";
    {
        QSettings ini(QStringLiteral("VUDOR Azodor"), QStringLiteral("Ombrel"));
        // Accepting the dialog does not write the file; it still holds 250 until Exit.
        EXPECT_EQ(ini.value("RefreshTime").toInt(), 250) << "written only by Exit";
    }

    // Exit while the window is minimised still stores its position.
    window.move(120, 300);
    // Closing minimises here; Exit then writes the position and options from that state.
    window.close();
    window.OnExit();
    QSettings ini(QStringLiteral("VUDOR Azodor"), QStringLiteral("Ombrel"));
    EXPECT_EQ(ini.value("RefreshTime").toInt(), 10);
    EXPECT_EQ(ini.value("StartVisible").toInt(), 0);
    EXPECT_EQ(ini.value("DailyCounter").toInt(), 1);
    EXPECT_EQ(ini.value("PosX").toInt(), 120);
    EXPECT_EQ(ini.value("PosY").toInt(), 300);
    const std::string file = TestSupport::ReadFile(IniFile());
    // The file on disk holds the new period as text.
    EXPECT_NE(file.find("RefreshTime=10"), std::string::npos) << file;
}

TEST_F(MonitorWindowTest, Screenshots)
{
    auto window = Start();
    status.snapshot.state = kStateRunning;
    // Store is active with 1234 transfers; Forward's 99999999 is the widest count, for the width
    // checks below.
    status.snapshot.counters[kStore] = {1, 0, 1234};
    status.snapshot.counters[kFind] = {0, 2, 56};
    status.snapshot.counters[kForward] = {0, 1, 99999999};
    window->RefreshStatus();
    // The picture: the router running, Store active, every count whole.
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kState, kIconActive));
    EXPECT_TRUE(ShowsIcon(*window, ControlNames::Window::kStoreLight, kIconActive));
    for (ControlName id :
         {ControlNames::Window::kFindLight, ControlNames::Window::kMoveLight, ControlNames::Window::kForwardLight})
        EXPECT_TRUE(ShowsIcon(*window, id, kIconIdle)) << id.name;
    const std::pair<ControlName, const char*> counts[] = {
        {ControlNames::Window::kStoreTransfers, "1234"}, {ControlNames::Window::kFindTransfers, "56"},
        {ControlNames::Window::kMoveTransfers, "0"},     {ControlNames::Window::kForwardTransfers, "99999999"},
        {ControlNames::Window::kStoreErrors, "0"},       {ControlNames::Window::kFindErrors, "2"},
        {ControlNames::Window::kMoveErrors, "0"},        {ControlNames::Window::kForwardErrors, "1"}};
    for (const auto& [id, text] : counts) {
        EXPECT_EQ(Text(*window, id), text) << id.name;
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(id.name));
        ASSERT_NE(label, nullptr);
        // Each count label is at least as wide as its text needs, so no digit is cut off.
        EXPECT_LE(label->sizeHint().width(), label->width()) << id.name << " is cut";
    }
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(*window, "ombrel-window")));

    COptionDlg options;
    options.refreshTime = 500;
    options.startVisible = 1;
    options.dailyCounter = 0;
    // With false the option fields are pushed into the controls, as the checks below confirm.
    options.DoDataExchange(false);
    options.show();
    // The picture: the options as set.
    EXPECT_TRUE(options.findChild<QCheckBox*>(ControlNames::Options::kStartVisible.name)->isChecked());
    EXPECT_FALSE(options.findChild<QCheckBox*>(ControlNames::Options::kDailyCounter.name)->isChecked());
    EXPECT_EQ(options.findChild<QSpinBox*>(ControlNames::Options::kRefreshTime.name)->value(), 500);
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(options, "ombrel-options")));

    // The picture: the About box's own picture and nothing else.
    CAboutDlg about;
    // Both images go to one pixel format so the comparison is not failed by a format difference
    // alone.
    const QImage picture = AboutPicture().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(about.size(), picture.size());
    EXPECT_EQ(about.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(about, "ombrel-about")));
}

} // namespace
