// The "DICOM Echo" dialog without a peer: what the caller presets, the host list, the calling
// choice; and the ping result box for a host that cannot be pinged.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "configurator/ui/dialogs/CEchoDlg.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/PingHost.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Entity;

using TestSupport::FindControl;

namespace {

// Fixture built fresh for each test: a GUI application, three modalities with alias, host and
// port, and a FakePrompter whose onExec callback runs while the dialog's DoModal is in progress.
struct CEchoDlgTest : testing::Test {
    void SetUp() override
    {
        // The GUI application must exist before any widget is constructed, so this runs first.
        TestSupport::EnsureGuiApplication();
        // Entities are added in the order MR1, CT1, PACS, and the host-list checks depend on it:
        // index 0 is MR1 and index 2 is PACS.
        for (const auto& e :
             {Entity("MR1").Alias("mr").Host("mr-host").Port(104), Entity("CT1").Alias("ct").Host("ct-host").Port(4006),
              Entity("PACS").Alias("pacs").Host("pacs.example").Port(11112)})
            modalities.AddEntityWithAccess(e);
    }

    DcmEntities modalities;
    TestSupport::FakePrompter prompter;
};

} // namespace

TEST_F(CEchoDlgTest, PresetToAnEntity)
{
    // The entity constructor presets the remote AE title, address and port from PACS and takes the
    // last argument as the local AE title.
    CEchoDlg dialog(prompter, modalities, *modalities.GetEntity("PACS"), "VEDAZORIV");
    // Set inside the callback so the test can prove afterwards that the dialog was really shown;
    // otherwise none of the expectations in the callback would have run.
    bool shown = false;
    prompter.onExec = [&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), "DICOM Echo");
        // Each preset field is checked for its text and for being disabled, and its id's name is
        // streamed so that a failure names the field.
        struct Field {
            ControlName id;
            const char* text;
        } fields[] = {{ControlNames::Echo::kRemoteAETitle, "PACS"},
                      {ControlNames::Echo::kAddress, "pacs.example"},
                      {ControlNames::Echo::kPort, "11112"},
                      {ControlNames::Echo::kLocalAETitle, "VEDAZORIV"}};
        for (const auto& f : fields) {
            auto* edit = FindControl<QLineEdit>(d, f.id);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), f.text) << f.id.name;
            EXPECT_FALSE(edit->isEnabled()) << f.id.name;
        }
        // With the entity constructor the router choice starts checked, which the radio clicks
        // below show as callingChoice 0.
        EXPECT_TRUE(FindControl<QRadioButton>(d, ControlNames::Echo::kRouterChoice)->isChecked());
        auto* list = FindControl<QComboBox>(d, ControlNames::Echo::kHostList);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), "MR1") << "entity list order";
        EXPECT_EQ(list->itemText(2), "PACS");
        // An index of -1 means the combo box has entries but no current item.
        EXPECT_EQ(list->currentIndex(), -1) << "nothing selected";
        EXPECT_FALSE(list->isEnabled());

        // The host list is enabled exactly while its radio button is chosen.
        QTest::mouseClick(FindControl<QRadioButton>(d, ControlNames::Echo::kHostListChoice), Qt::LeftButton);
        EXPECT_TRUE(list->isEnabled());
        // callingChoice follows the radio buttons: 1 for the host list and 0 for the router.
        EXPECT_EQ(dialog.callingChoice, 1);
        QTest::mouseClick(FindControl<QRadioButton>(d, ControlNames::Echo::kRouterChoice), Qt::LeftButton);
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(dialog.callingChoice, 0);

        auto* close = FindControl<QPushButton>(d, ControlNames::Echo::kClose);
        // Close is the default button, so Enter closes the dialog.
        EXPECT_TRUE(close->isDefault());
        EXPECT_EQ(FindControl<QPushButton>(d, ControlNames::Echo::kSend)->text(), "Send echo");
        EXPECT_TRUE(FindControl<QPlainTextEdit>(d, ControlNames::Echo::kReport)->toPlainText().isEmpty());
        // Clicking Close ends the modal run, and DoModal returns Accepted rather than Rejected.
        close->click();
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(shown);
}

// The constructor without a modality: the caller sets the five values itself before DoModal,
// here with the host-list choice, and the dialog shows them as set.
TEST_F(CEchoDlgTest, ValuesSetBeforeDoModal)
{
    // Nothing is preset here, so the public fields set below are what the dialog shows when it
    // opens.
    CEchoDlg dialog(prompter, modalities);
    dialog.remoteAETitle = "CT1";
    dialog.address = "ct-host";
    dialog.port = 4006;
    // The value 1 selects the host-list radio button, and that also enables the list, as the
    // callback checks.
    dialog.callingChoice = 1;
    dialog.localAETitle = "ROUTER";
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, ControlNames::Echo::kRemoteAETitle)->text(), "CT1");
        EXPECT_EQ(FindControl<QLineEdit>(d, ControlNames::Echo::kPort)->text(), "4006");
        EXPECT_TRUE(FindControl<QRadioButton>(d, ControlNames::Echo::kHostListChoice)->isChecked());
        EXPECT_TRUE(FindControl<QComboBox>(d, ControlNames::Echo::kHostList)->isEnabled());
    };
    // The callback clicks no button, so the run ends as Rejected.
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);

    // AppendOutput adds a line end and turns the warning's "\r\n" into lines.
    dialog.AppendOutput("WARNING:\tone\r\nWARNING:\ttwo\r\n");
    dialog.AppendOutput("INFO:\tthree");
    // Worked example: the first call's trailing "\r\n" becomes "\n" and AppendOutput adds another
    // line end, which gives the empty line before INFO. The second call gets only its one added
    // "\n".
    EXPECT_EQ(FindControl<QPlainTextEdit>(dialog, ControlNames::Echo::kReport)->toPlainText(),
              "WARNING:\tone\nWARNING:\ttwo\n\nINFO:\tthree\n");
}

TEST_F(CEchoDlgTest, PingFailureBox)
{
    // There is no parent widget here. The test expects false for this address and a report made
    // only through the prompter.
    EXPECT_FALSE(PingHost(prompter, nullptr, "::1"));
    // Exactly one box is expected: critical, with the fixed title, and text that quotes the
    // address.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(prompter.messages[0].title, "Telvane");
    EXPECT_EQ(prompter.messages[0].text, "FAILED!\n\nPing to '::1' failed.");
}
