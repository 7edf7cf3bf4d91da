// The start dialog on the offscreen platform: its two picture buttons with their tooltips, the
// wizard running and coming back to the dialog, and "Manually" running the sheet and ending the dialog whatever the
// sheet returned.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/app/CStartDlg.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using TestSupport::Control;

// Each test gets a GUI application and three fakes; `services` is declared after `prompter`,
// `files` and `launcher` because members are built in declaration order, so the fakes already
// exist when `services` is built from them.
struct CStartDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    PageServices services{prompter, files, launcher};
};

TEST_F(CStartDlgTest, TwoPictureButtonsWithTheirTooltips)
{
    CStartDlg dialog(services);
    dialog.show();
    // Lets the events queued by `show()` run before the title, texts, icons and banner are read.
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Telvane");
    auto& wizard = Control<QToolButton>(dialog, ControlNames::Start::kWizard);
    auto& manual = Control<QToolButton>(dialog, ControlNames::Start::kManual);
    EXPECT_EQ(wizard.text(), "Wizard");
    EXPECT_EQ(manual.text(), "Manually");
    EXPECT_EQ(wizard.toolTip(), "Start configuration wizard");
    EXPECT_EQ(manual.toolTip(), "Manual configuration");
    EXPECT_FALSE(wizard.icon().isNull());
    EXPECT_FALSE(manual.icon().isNull());
    // The banner label must hold a picture and both buttons must carry icons, so a missing image
    // fails here rather than only showing in the screenshot.
    EXPECT_FALSE(Control<QLabel>(dialog, ControlNames::Start::kBanner).pixmap().isNull());
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_TRUE(manual.isEnabled());
    TestSupport::SaveScreenshot(dialog, "telvane-start");
}

// The wizard, left with Cancel, comes back to the start dialog, which stays open.
TEST_F(CStartDlgTest, WizardRunsAndComesBackToTheDialog)
{
    CStartDlg dialog(services);
    int wizards = 0;
    bool openAfterwards = false;
    // `onExec` runs in place of a modal loop: the first call receives the start dialog itself, and
    // the hook is swapped before the wizard button is clicked so that the wizard's own exec hits
    // the inner lambda.
    prompter.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, &dialog);
        prompter.onExec = [&](QDialog& wizard) {
            ++wizards;
            auto* sheet = dynamic_cast<CWizardSheet*>(&wizard);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->windowTitle(), "Quendra - Configuration Wizard");
            EXPECT_EQ(sheet->currentId(), CWizardSheet::kWelcome);
            // Cancel ends the wizard, so control goes back into the wizard button's handler inside
            // the outer lambda.
            sheet->button(QWizard::CancelButton)->click();
        };
        Control<QToolButton>(dialog, ControlNames::Start::kWizard).click();
        // Read after the wizard has returned: the start dialog must still be shown and must not
        // have been accepted by the wizard's ending.
        openAfterwards = dialog.isVisible() && dialog.result() != QDialog::Accepted;
        // Ends the start dialog so `DoModal` returns; the test checks only what was seen before
        // this point.
        dialog.reject();
    };
    dialog.DoModal();
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(openAfterwards);
}

TEST_F(CStartDlgTest, ManuallyRunsTheSheetAndThenEndsTheDialog)
{
    CStartDlg dialog(services);
    int sheets = 0;
    // The same two-level hook as in the wizard test: the outer call gets the start dialog, the
    // inner one the sheet opened by "Manually".
    prompter.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, &dialog);
        // The sheet: left by Exit, answered Yes.
        prompter.onExec = [&](QDialog& sheet) {
            ++sheets;
            EXPECT_NE(dynamic_cast<CConfiguratorSheet*>(&sheet), nullptr);
            EXPECT_EQ(sheet.windowTitle(), "Telvane");
            // The answer is queued before the click because the question is asked during Exit's
            // click handler.
            prompter.answers = {Prompter::Answer::Yes};
            Control<QPushButton>(sheet, ControlNames::Sheet::kExit).click();
        };
        Control<QToolButton>(dialog, ControlNames::Start::kManual).click();
    };
    // Nothing in the test accepts the start dialog, so `Accepted` here comes from the dialog
    // ending itself after the sheet has returned.
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(sheets, 1);
}

} // namespace
