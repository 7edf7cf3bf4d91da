// "Add/Edit AE mapping entry" on the offscreen platform: the titles offered when adding and when
// editing, the outgoing field's filter, OK's messages that keep the dialog open, and the titles
// handed back; a screenshot for review.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configurator/ui/dialogs/CMappingDlg.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
using TestSupport::Entity;

namespace {

// Collects the combo's texts in row order so a whole list can be compared in one expectation; an
// empty combo gives an empty list.
QStringList Items(QComboBox& list)
{
    QStringList items;
    for (int row = 0; row < list.count(); ++row)
        items << list.itemText(row);
    return items;
}

// Every test starts from the same four entities, of which CT and US already have mapping entries,
// so the unmapped titles left are CT2 and MR_1.
struct CMappingDlgTest : testing::Test {
    void SetUp() override
    {
        // The widgets below need a GUI application to exist before any of them is built.
        TestSupport::EnsureGuiApplication();
        // CT2 is added before CT so the edit test can show that CT is selected by exact text and
        // not as the first title that starts with it; the combo keeps this configuration order.
        for (const char* title : {"CT2", "CT", "MR_1", "US"})
            configuration.entities.AddEntity(Entity(title).Alias(std::string("alias ") + title));
        // These two entries are what add mode leaves out of its list, and what OK refuses when
        // another title in edit mode picks one of them.
        configuration.aemapping.AddEntry("CT", "CT_OUT");
        configuration.aemapping.AddEntry("US", "US_OUT");
    }

    // The presets must be set before OnInitDialog, which reads them to fill and select the combo;
    // the empty defaults mean Add.
    std::unique_ptr<CMappingDlg> Open(const QString& incoming = {}, const QString& outgoing = {})
    {
        auto dialog = std::make_unique<CMappingDlg>(prompter, configuration);
        dialog->SetIncoming(incoming);
        dialog->SetOutgoing(outgoing);
        dialog->OnInitDialog();
        dialog->show();
        return dialog;
    }

    // Clicks Ok; the message shown, or "" when there was none.
    QString ClickOk(CMappingDlg& dialog)
    {
        // Cleared first so a message from an earlier click is not taken for this click's message.
        prompter.messages.clear();
        Control<QPushButton>(dialog, ControlNames::kOk).click();
        // Only the newest message is returned; an empty string means the click raised none.
        return prompter.messages.empty() ? QString() : prompter.messages.back().text;
    }

    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
};

} // namespace

TEST_F(CMappingDlgTest, AddOffersUnmappedTitlesAndChecksOK)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Add/Edit AE mapping entry");
    auto& incoming = Control<QComboBox>(*dialog, ControlNames::Mapping::kIncoming);
    auto& outgoing = Control<QLineEdit>(*dialog, ControlNames::Mapping::kOutgoing);
    EXPECT_EQ(Items(incoming), (QStringList{"CT2", "MR_1"}));
    // Add mode preselects nothing (index -1), which is why the first OK below reports the incoming
    // title.
    EXPECT_EQ(incoming.currentIndex(), -1);

    // Letters, digits and "_", 16 at most.
    QTest::keyClicks(&outgoing, "Mr-out.1_Ä23456789012345");
    // Trace: '-', '.' and 'Ä' are dropped, leaving "Mrout1_" (7) plus "234567890" (9) for 16
    // characters, so the trailing "12345" never gets in.
    EXPECT_EQ(outgoing.text(), "Mrout1_234567890");

    // The outgoing field still holds text here, so this message shows that the incoming selection
    // is checked first.
    EXPECT_EQ(ClickOk(*dialog), "Select an AE title for incoming connections.");
    // Row 1 of {"CT2", "MR_1"} is MR_1.
    incoming.setCurrentIndex(1);
    outgoing.clear();
    EXPECT_EQ(ClickOk(*dialog), "Enter an AE title for outgoing connections.");
    QTest::keyClicks(&outgoing, "MR_1");
    EXPECT_EQ(ClickOk(*dialog), "Incoming and outgoing AE title are equal.");
    EXPECT_EQ(prompter.messages.back().title, "Telvane");
    EXPECT_TRUE(dialog->isVisible());
    // Each refused OK leaves the dialog shown with its result still Rejected.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    outgoing.setText("mr_1"); // the same letters in another case are another title
    // The comparison is case-sensitive, so "mr_1" against "MR_1" passes and OK accepts without a
    // message.
    EXPECT_EQ(ClickOk(*dialog), "");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->GetIncoming(), "MR_1");
    EXPECT_EQ(dialog->GetOutgoing(), "mr_1");
    // The chosen pair comes back only through the getters; the mapping still holds just the two
    // entries from SetUp.
    EXPECT_EQ(configuration.aemapping.Entries().size(), 2u) << "the dialog leaves the configuration alone";
}

TEST_F(CMappingDlgTest, EveryTitleMappedLeavesNothingToChoose)
{
    configuration.aemapping.AddEntry("CT2", "A");
    configuration.aemapping.AddEntry("MR_1", "B");
    auto dialog = Open();
    // With all four titles mapped, add mode offers an empty list.
    EXPECT_EQ(Control<QComboBox>(*dialog, ControlNames::Mapping::kIncoming).count(), 0);
    Control<QLineEdit>(*dialog, ControlNames::Mapping::kOutgoing).setText("OUT");
    // An outgoing title alone is not enough: OK still asks for an incoming one.
    EXPECT_EQ(ClickOk(*dialog), "Select an AE title for incoming connections.");
}

TEST_F(CMappingDlgTest, EditPreselectsTheEntryAndRefusesAnotherEntrysTitle)
{
    auto dialog = Open("CT", "CT_OUT");
    auto& incoming = Control<QComboBox>(*dialog, ControlNames::Mapping::kIncoming);
    // Edit mode lists every title, US included even though it is mapped to another entry; that
    // clash is caught only when OK is clicked.
    EXPECT_EQ(Items(incoming), (QStringList{"CT2", "CT", "MR_1", "US"}));
    EXPECT_EQ(incoming.currentText(), "CT") << "exact, not the first title starting with it";
    EXPECT_EQ(Control<QLineEdit>(*dialog, ControlNames::Mapping::kOutgoing).text(), "CT_OUT");
    TestSupport::SaveScreenshot(*dialog, "configurator-mapping-dialog");

    incoming.setCurrentText("US");
    // The refusal names the clashing title and keeps the dialog open for another choice.
    EXPECT_EQ(ClickOk(*dialog), "The incoming AE title 'US' is already mapped.");
    EXPECT_TRUE(dialog->isVisible());
    // CT2 has no entry, so OK accepts and the outgoing preset is handed back unchanged.
    incoming.setCurrentText("CT2");
    EXPECT_EQ(ClickOk(*dialog), "");
    EXPECT_EQ(dialog->GetIncoming(), "CT2");
    EXPECT_EQ(dialog->GetOutgoing(), "CT_OUT");
}

TEST_F(CMappingDlgTest, CancelHandsBackThePresets)
{
    auto dialog = Open("CT", "CT_OUT");
    // The combo is changed before Cancel to show that the edit is thrown away.
    Control<QComboBox>(*dialog, ControlNames::Mapping::kIncoming).setCurrentText("MR_1");
    Control<QPushButton>(*dialog, ControlNames::kCancel).click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // After Cancel the getter returns the preset "CT", not the MR_1 that was selected.
    EXPECT_EQ(dialog->GetIncoming(), "CT");
}
