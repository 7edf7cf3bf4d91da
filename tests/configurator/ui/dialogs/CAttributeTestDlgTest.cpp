// "Test attribute rules" with a fake file chooser and prompter: the lists, loading a file into
// the dataset list, Run's messages, the colours after a run, Enter; screenshots after a load and
// after a run.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "RuleTestSupport.h"
#include "configurator/ui/dialogs/CAttributeTestDlg.h"
#include "configurator/ui/dialogs/CDcmListCtrl.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::FakePrompter;
using TestSupport::SamplePath;

using TestSupport::FindControl;

namespace {

// The row of a top-level tag, -1 when absent.
int RowOf(const CDcmListCtrl& list, const char* tag)
{
    // The first-column text is compared exactly. Nested rows are indented with spaces (see "
    // (fffe,e000)"), so only top-level tags are found.
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.item(r, 0)->text() == QString::fromLatin1(tag))
            return r;
    return -1;
}

// All dialogs in a test share the temporary directory, the configuration, the fake prompter and
// the fake chooser, so messages and chooser requests add up across them.
struct CAttributeTestDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    // The dialog on config, initialised as DoModal would.
    std::unique_ptr<CAttributeTestDlg> Open(DcmConfiguration* configuration)
    {
        // The dialog keeps the configuration pointer it is given; a null pointer is allowed and
        // tested in ListsAndColumns.
        auto dialog = std::make_unique<CAttributeTestDlg>(prompter, chooser, configuration);
        dialog->OnInitDialog();
        return dialog;
    }

    // The chooser returns the one queued file. An empty QString makes it behave as a cancelled
    // choice, as the "Cancelled" step shows.
    void Browse(CAttributeTestDlg& dialog, const QString& file)
    {
        chooser.files = {file};
        FindControl<QPushButton>(dialog, ControlNames::AttributeTest::kBrowse)->click();
    }

    // Returns an empty QString when there are no messages, so comparisons and failure texts never
    // read from an empty list.
    QString LastMessage() const { return prompter.messages.empty() ? QString() : prompter.messages.back().text; }

    TestSupport::TempDir dir;
    DcmConfiguration config;
    FakePrompter prompter;
    TestSupport::FakeFileChooser chooser;
};

} // namespace

TEST_F(CAttributeTestDlgTest, ListsAndColumns)
{
    // An empty rule text still yields the two modalities "archive" and "CT scanner" that fill both
    // combos.
    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, ""));
    auto dialog = Open(&config);
    EXPECT_EQ(dialog->windowTitle(), "Test attribute rules");
    // Sender and receiver list the same entities in the same order, and neither has a selection
    // until the user picks one.
    for (ControlName id : {ControlNames::AttributeTest::kSender, ControlNames::AttributeTest::kReceiver}) {
        auto* list = FindControl<QComboBox>(*dialog, id);
        ASSERT_EQ(list->count(), 2) << id.name;
        EXPECT_EQ(list->itemText(0), "archive") << id.name;
        EXPECT_EQ(list->itemText(1), "CT scanner") << id.name;
        EXPECT_EQ(list->currentIndex(), -1) << id.name;
    }
    auto* list = FindControl<CDcmListCtrl>(*dialog, ControlNames::AttributeTest::kList);
    ASSERT_EQ(list->columnCount(), 4);
    QStringList headings;
    for (int c = 0; c < 4; ++c)
        headings << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"Tag", "VR", "Value", "Name"}));
    EXPECT_EQ(list->columnWidth(2), 330);
    EXPECT_TRUE(list->showGrid());
    EXPECT_TRUE(FindControl<QLineEdit>(*dialog, ControlNames::AttributeTest::kPath)->isReadOnly());

    // Without modalities both lists are empty and Run asks for a sender and a receiver.
    DcmConfiguration empty;
    auto bare = Open(&empty);
    EXPECT_EQ(FindControl<QComboBox>(*bare, ControlNames::AttributeTest::kSender)->count(), 0);
    FindControl<QPushButton>(*bare, ControlNames::AttributeTest::kRun)->click();
    EXPECT_EQ(LastMessage(), "Please, select a sender and a receiver.");
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Critical);

    // Without a configuration Run cannot test.
    auto none = Open(nullptr);
    FindControl<QPushButton>(*none, ControlNames::AttributeTest::kRun)->click();
    EXPECT_EQ(LastMessage(), "Can't access the configuration information (test failed).");
}

TEST_F(CAttributeTestDlgTest, BrowseShowsTheDatasetOrTheReason)
{
    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, ""));
    auto dialog = Open(&config);
    auto* path = FindControl<QLineEdit>(*dialog, ControlNames::AttributeTest::kPath);
    auto* list = FindControl<CDcmListCtrl>(*dialog, ControlNames::AttributeTest::kList);

    const QString sample = QString::fromStdString(SamplePath("rtplan.dcm").string());
    Browse(*dialog, sample);
    EXPECT_TRUE(prompter.messages.empty()) << LastMessage().toStdString();
    EXPECT_EQ(path->text(), sample);
    // Each Browse records one request. The dialog asks for any file that must already exist.
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].options.filter, "All files (*)");
    EXPECT_TRUE(chooser.requests[0].options.mustExist);
    const int rows = list->rowCount();
    // The rows after the sequence show the nesting. The item row is indented by two spaces, with
    // VR "na" and name "Item", and the first element inside it by four spaces: two spaces per
    // level.
    const int sequence = RowOf(*list, "(300a,0010)");
    ASSERT_GE(sequence, 0);
    EXPECT_EQ(list->item(sequence + 1, 0)->text(), "  (fffe,e000)");
    EXPECT_EQ(list->item(sequence + 1, 1)->text(), "na");
    EXPECT_EQ(list->item(sequence + 1, 3)->text(), "Item");
    EXPECT_EQ(list->item(sequence + 2, 0)->text(), "    (300a,0012)");

    // A file the toolkit cannot read: the reason, an empty path field, the rows as they were.
    Browse(*dialog, QString::fromStdString(SamplePath("MR_truncated.dcm").string()));
    EXPECT_EQ(LastMessage(), "Failed to load dataset:\n\nI/O suspension or premature end of stream");
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Critical);
    EXPECT_EQ(path->text(), "");
    EXPECT_EQ(list->rowCount(), rows);

    // Cancelled: nothing changes.
    Browse(*dialog, QString());
    // The count is still 1, so cancelling adds no message.
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(list->rowCount(), rows);

    // Run needs a file again.
    FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kSender)->setCurrentIndex(1);
    FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kReceiver)->setCurrentIndex(0);
    FindControl<QPushButton>(*dialog, ControlNames::AttributeTest::kRun)->click();
    EXPECT_EQ(LastMessage(), "Please, select a DICOM dataset file.");
}

TEST_F(CAttributeTestDlgTest, RunColoursTheRows)
{
    // SampleWithout writes a copy of a sample without AccessionNumber into dir; an empty path
    // means it failed.
    const auto fixture = RuleTestSupport::SampleWithout(dir, "fixture.dcm", {DCM_AccessionNumber});
    ASSERT_FALSE(fixture.empty());
    // The three rule texts are joined into one configuration.
    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir,
                                                   std::string(RuleTestSupport::kRename) + RuleTestSupport::kDeleteId +
                                                       RuleTestSupport::kAddAccession));
    auto dialog = Open(&config);
    // The fixed size keeps the screenshots comparable.
    dialog->resize(900, 760);
    dialog->show();
    auto* list = FindControl<CDcmListCtrl>(*dialog, ControlNames::AttributeTest::kList);
    auto* sender = FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kSender);
    auto* receiver = FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kReceiver);
    auto* run = FindControl<QPushButton>(*dialog, ControlNames::AttributeTest::kRun);

    Browse(*dialog, QString::fromStdString(fixture.string()));
    ASSERT_TRUE(prompter.messages.empty()) << LastMessage().toStdString();
    TestSupport::SaveScreenshot(*dialog, "configurator-attribute-test-loaded");

    // The same modality on both sides is refused.
    sender->setCurrentIndex(1);
    receiver->setCurrentIndex(1);
    run->click();
    EXPECT_EQ(LastMessage(), "Please, sender and a receiver have to be different.");
    // The count is kept so the next Run can be shown to add no message.
    const size_t shown = prompter.messages.size();

    receiver->setCurrentIndex(0);
    run->click();
    EXPECT_EQ(prompter.messages.size(), shown) << LastMessage().toStdString();

    // Colours are read from the foreground of the Value column (column 2).
    auto colourOf = [&](int row) { return list->item(row, 2)->foreground().color(); };
    const int name = RowOf(*list, "(0010,0010)");
    const int id = RowOf(*list, "(0010,0020)");
    const int accession = RowOf(*list, "(0008,0050)");
    ASSERT_GE(name, 0);
    ASSERT_GE(accession, 0);
    // Red marks changed or added values, and grey marks the ID row, which stays listed with its
    // old value "1CT1". Black marks untouched rows. The added accession row sits just before
    // (0008,0060), in tag order.
    EXPECT_EQ(colourOf(name), QColor(255, 0, 0));
    EXPECT_EQ(list->item(name, 2)->text(), "ANON^PATIENT");
    EXPECT_EQ(colourOf(id), QColor(128, 128, 128));
    EXPECT_EQ(list->item(id, 2)->text(), "1CT1");
    EXPECT_EQ(colourOf(accession), QColor(255, 0, 0));
    EXPECT_EQ(list->item(accession + 1, 0)->text(), "(0008,0060)");
    EXPECT_EQ(colourOf(RowOf(*list, "(0008,0060)")), QColor(0, 0, 0));
    EXPECT_EQ(list->item(name, 0)->background().color(), QColor(Qt::white));
    // Centres the grey ID row for the screenshot.
    list->scrollToItem(list->item(id, 0), QAbstractItemView::PositionAtCenter);
    TestSupport::SaveScreenshot(*dialog, "configurator-attribute-test-run");

    // Again: the row added by the first run is black now, the changed one still red.
    run->click();
    // Rows are looked up again because a run can add or move rows.
    EXPECT_EQ(colourOf(RowOf(*list, "(0008,0050)")), QColor(0, 0, 0));
    EXPECT_EQ(colourOf(RowOf(*list, "(0010,0010)")), QColor(255, 0, 0));

    // The modality vanished from the configuration after the lists were filled.
    config.RemoveEntity("CT_AE");
    run->click();
    EXPECT_EQ(LastMessage(), "Failed to retreive entity information (test failed).");
}

TEST_F(CAttributeTestDlgTest, EnterEndsTheDialogWithoutRunning)
{
    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, ""));
    CAttributeTestDlg dialog(prompter, chooser, &config);
    // Return is pressed while Run has focus, and the dialog still ends as accepted.
    prompter.onExec = [&](QDialog& d) {
        FindControl<QPushButton>(d, ControlNames::AttributeTest::kRun)->setFocus();
        QTest::keyClick(&d, Qt::Key_Return);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    // An empty message list is the evidence that Run's checks never executed.
    EXPECT_TRUE(prompter.messages.empty()) << "Run was not pressed";
}

TEST_F(CAttributeTestDlgTest, FileNestedTooDeepIsRefusedLikeAnyUnreadableFile)
{
    // 20,000 levels (some 700 KB): the toolkit's own reader would overflow the stack on it.
    const auto nested =
        TestSupport::NestedDatasetBytes(20000, EXS_LittleEndianExplicit, true, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4");
    const auto deep =
        TestSupport::DicomFileBytes(nested, EXS_LittleEndianExplicit, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4");
    // The same bytes are written twice, once here and once over the sample below, so they are kept
    // as a string.
    const std::string deepBytes(deep.begin(), deep.end());
    const auto deepFile = dir.path() / "deep.dcm";
    TestSupport::WriteFile(deepFile, deepBytes);

    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, std::string(RuleTestSupport::kRename)));
    auto dialog = Open(&config);
    auto* path = FindControl<QLineEdit>(*dialog, ControlNames::AttributeTest::kPath);
    auto* list = FindControl<CDcmListCtrl>(*dialog, ControlNames::AttributeTest::kList);
    // A readable sample is loaded first, so there are rows that the refused file must leave in
    // place.
    const auto sample = dir.path() / "sample.dcm";
    std::filesystem::copy_file(SamplePath("CT_small.dcm"), sample);
    Browse(*dialog, QString::fromStdString(sample.string()));
    ASSERT_TRUE(prompter.messages.empty()) << LastMessage().toStdString();
    const int rows = list->rowCount();

    // "...": the reason in the box, the path field emptied, the rows kept.
    Browse(*dialog, QString::fromStdString(deepFile.string()));
    // The deep file is refused with the nesting reason and a limit of 64 levels, not with a crash.
    EXPECT_EQ(LastMessage(), "Failed to load dataset:\n\nSequences nested deeper than 64 levels");
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Critical);
    EXPECT_EQ(path->text(), "");
    EXPECT_EQ(list->rowCount(), rows);

    // "Run" on a file that was replaced by a deep one after it was shown.
    Browse(*dialog, QString::fromStdString(sample.string()));
    // The file is overwritten after it was shown. Run opens the file again from its path instead
    // of using the shown rows, which is why its message has another prefix.
    TestSupport::WriteFile(sample, deepBytes);
    FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kSender)->setCurrentIndex(1);
    FindControl<QComboBox>(*dialog, ControlNames::AttributeTest::kReceiver)->setCurrentIndex(0);
    FindControl<QPushButton>(*dialog, ControlNames::AttributeTest::kRun)->click();
    EXPECT_EQ(LastMessage(),
              "Failed to open dataset for test (test failed):\n\nSequences nested deeper than 64 levels");
    EXPECT_EQ(list->rowCount(), rows);
}
