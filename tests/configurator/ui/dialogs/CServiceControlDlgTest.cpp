// "Quendra Service Controller": the widgets follow the controller through a restart; errors stay
// in the status line.

#include "configurator/ui/dialogs/CServiceControlDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ScriptedServiceManager.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using namespace TestSupport;
using Platform::ServiceState;

namespace {

// The fixture builds the dialog around a scripted service manager. `prompter` is declared before
// `dialog`, so it is destroyed after the dialog that was built with it.
struct Dialog {
    FakePrompter prompter;
    ScriptedServiceManager* service = nullptr;
    std::unique_ptr<CServiceControlDlg> dialog;

    explicit Dialog(ServiceState state)
    {
        // The GUI application has to exist before the first widget is constructed.
        EnsureGuiApplication();
        // Once `manager` is moved into the dialog it is empty, so the raw `service` pointer must
        // be taken before the move. After that it stays usable only while `dialog` lives.
        auto manager = std::make_unique<ScriptedServiceManager>();
        manager->state = state;
        service = manager.get();
        dialog = std::make_unique<CServiceControlDlg>(
            prompter, QStringLiteral("The configuration was saved. Restart the service to use it."),
            std::move(manager));
        // The dialog is shown without a modal loop, so `OnInitDialog` is called by hand to read
        // the scripted state into the status line and the buttons.
        dialog->OnInitDialog();
        dialog->show();
    }
    QString Status() { return Control<QLabel>(*dialog, ControlNames::ServiceControl::kStatus).text(); }
    QPushButton& Restart() { return Control<QPushButton>(*dialog, ControlNames::ServiceControl::kRestart); }
    QPushButton& Close() { return Control<QPushButton>(*dialog, ControlNames::ServiceControl::kClose); }
    QProgressBar& Progress() { return Control<QProgressBar>(*dialog, ControlNames::ServiceControl::kProgress); }
};

} // namespace

TEST(CServiceControlDlg, FollowsARestart)
{
    Dialog d(ServiceState::Running);
    EXPECT_EQ(d.dialog->windowTitle(), "Quendra Service Controller");
    EXPECT_EQ(Control<QLabel>(*d.dialog, ControlNames::ServiceControl::kInformation).text(),
              "The configuration was saved. Restart the service to use it.");
    EXPECT_EQ(d.Status(), "Service is running");
    EXPECT_EQ(d.Restart().text(), "Restart Service");
    EXPECT_TRUE(d.Restart().isEnabled());
    EXPECT_TRUE(d.Close().isEnabled());
    EXPECT_FALSE(d.Progress().isEnabled());
    EXPECT_EQ(d.Progress().maximum(), 100);

    // From here the test drives the 1000 ms timer itself by calling `OnTimer`, rather than waiting
    // for real ticks.
    QTest::mouseClick(&d.Restart(), Qt::LeftButton);
    EXPECT_EQ(d.service->stops, 1);
    EXPECT_TRUE(d.dialog->Timer().isActive());
    EXPECT_EQ(d.dialog->Timer().interval(), 1000);
    EXPECT_FALSE(d.Restart().isEnabled());
    EXPECT_FALSE(d.Close().isEnabled());
    EXPECT_TRUE(d.Progress().isEnabled());
    // The scripted state stays Running, so the dialog keeps waiting for the stop. Four ticks leave
    // the bar at 40 of 100, which is 10 per tick.
    for (int i = 0; i < 4; ++i)
        d.dialog->OnTimer();
    EXPECT_EQ(d.Status(), "Service is stopping");
    EXPECT_EQ(d.Progress().value(), 40);
    SaveScreenshot(*d.dialog, "CServiceControlDlg-stopping");
    // Neither Escape nor the close box ends the dialog halfway through the restart.
    QTest::keyClick(d.dialog.get(), Qt::Key_Escape);
    // Both Escape and `close()` are ignored while the restart is in progress, so the window stays
    // visible.
    d.dialog->close();
    EXPECT_TRUE(d.dialog->isVisible());

    // Once the scripted state reads Stopped, the next tick starts the service. Close becomes
    // usable again, while Restart stays off.
    d.service->state = ServiceState::Stopped;
    d.dialog->OnTimer();
    EXPECT_EQ(d.service->starts, 1);
    EXPECT_TRUE(d.Close().isEnabled());
    EXPECT_FALSE(d.Restart().isEnabled());
    // Running after the start ends the restart: the timer stops and the bar goes back to 0 and is
    // disabled.
    d.service->state = ServiceState::Running;
    d.dialog->OnTimer();
    EXPECT_EQ(d.Status(), "Service is running (restarted)");
    EXPECT_FALSE(d.dialog->Timer().isActive());
    EXPECT_FALSE(d.Progress().isEnabled());
    EXPECT_EQ(d.Progress().value(), 0);
    EXPECT_TRUE(d.Close().isEnabled());
    EXPECT_FALSE(d.Restart().isEnabled());
    SaveScreenshot(*d.dialog, "CServiceControlDlg-restarted");
    // No step of a successful restart shows a message box.
    EXPECT_TRUE(d.prompter.messages.empty());

    QTest::mouseClick(&d.Close(), Qt::LeftButton);
    // Close ends the dialog with Rejected, not Accepted.
    EXPECT_EQ(d.dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog->isVisible());
}

// Errors of the service manager go into the status line, never into a message box.
TEST(CServiceControlDlg, ErrorsGoIntoTheStatusLine)
{
    Dialog notInstalled(ServiceState::Stopped);
    notInstalled.service->queryError = "The specified service does not exist as an installed service.";
    notInstalled.dialog->OnInitDialog();
    EXPECT_EQ(notInstalled.Status(), "The specified service does not exist as an installed service.");
    EXPECT_FALSE(notInstalled.Restart().isEnabled());
    EXPECT_TRUE(notInstalled.Close().isEnabled());
    SaveScreenshot(*notInstalled.dialog, "CServiceControlDlg-not-installed");

    // A failing stop leaves both buttons usable and never starts the timer, so the user can try
    // again.
    Dialog refused(ServiceState::Running);
    refused.service->stopError = "Operation not permitted";
    QTest::mouseClick(&refused.Restart(), Qt::LeftButton);
    EXPECT_EQ(refused.Status(), "Operation not permitted");
    EXPECT_TRUE(refused.Restart().isEnabled());
    EXPECT_TRUE(refused.Close().isEnabled());
    EXPECT_FALSE(refused.dialog->Timer().isActive());

    EXPECT_TRUE(notInstalled.prompter.messages.empty());
    EXPECT_TRUE(refused.prompter.messages.empty());
}
