// The configuration wizard on the offscreen platform, page by page as a user goes through it:
// the buttons each step allows, the modality lists, router B's folder, the run of step 5 into
// real files (and a run that fails and stays), with a screenshot of every page.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "common/AppFolders.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace fs = std::filesystem;
using TestSupport::Control;
using namespace Telvane;

namespace {

// Types the text key by key, as the user would (the field's filter sees every key).
void Type(QWidget& field, const QString& text)
{
    // Each character goes out as a press and a release carrying Qt::Key_unknown with the character
    // as text, so the field's key filter judges every character on its own. For example,
    // "pacs-01.site a" keeps the hyphen and drops the blank, which leaves "pacs-01.sitea".
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Runs the md5sum tool on the file and returns the 32 hex digits at the start of its output, so
// file contents can be compared without reading them in.
std::string Md5(const fs::path& file)
{
    const TestSupport::RunResult sum = TestSupport::Run({"md5sum", file.string()});
    // On a nonzero exit code the result is a text starting "md5sum failed: " followed by stderr.
    // Two failed runs then never compare equal by chance on an empty digest, and the failing
    // assertion shows the tool's message.
    return sum.code == 0 ? sum.out.substr(0, 32) : "md5sum failed: " + sum.err;
}

// Each test gets a fresh wizard driven through fake prompter and file-chooser objects. The tests
// read the prompter's recorded messages and execCount, and steer dialogs through its onExec and
// answers.
struct CWizardSheetTest : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        // This machine's router.xml lies in the test's own data folder (with no copies beside).
        const fs::path conf = GetConfigurationFile().parent_path();
        // Every entry in the folder holding GetConfigurationFile() is deleted, so each test starts
        // with no router.xml, no .bak copies and no router_b.xml from an earlier test. The retry
        // test relies on this when it checks the ".bak" and ".1.bak" names.
        for (const auto& entry : fs::directory_iterator(conf))
            fs::remove_all(entry.path());
        wizard = std::make_unique<CWizardSheet>(prompter, files);
        // With zero pauses, step 5's worker and its report run without delay, so RunStep5's wait
        // ends as soon as the work does.
        wizard->workerPause = std::chrono::milliseconds(0);
        wizard->reportPause = std::chrono::milliseconds(0);
        // The wizard must be shown because Enabled() also tests isVisible, and a hidden top-level
        // widget reports every button as invisible.
        wizard->show();
    }
    // Destroys the wizard explicitly at the end of each test, while the prompter and file chooser
    // it was built with still exist.
    void TearDown() override { wizard.reset(); }

    QAbstractButton& Button(QWizard::WizardButton which) { return *wizard->button(which); }
    // A button counts only when it is both visible and enabled, because the wizard hides buttons a
    // page does not use. On the finish page, for example, Next and Back are hidden rather than
    // greyed.
    bool Enabled(QWizard::WizardButton which) { return Button(which).isVisible() && Button(which).isEnabled(); }
    void Next() { Button(QWizard::NextButton).click(); }
    QWidget& Page() { return *wizard->currentPage(); }
    void Shot(const std::string& name) { TestSupport::SaveScreenshot(*wizard, "wizard-" + name); }

    // Step 3: adds a modality to network 0 (A) or 1 (B) through the modality dialog.
    void AddModality(int network, const QString& name, const QString& aetitle, const QString& host, int port)
    {
        // The lambda captures name, aetitle, host and port by reference. It is cleared again
        // before AddModality returns so it never outlives them; the prompter runs it while the
        // modality dialog is executing, and it fills the fields and presses OK.
        prompter.onExec = [&](QDialog& dialog) {
            Control<CEditEx>(dialog, ControlNames::Modality::kName).setText(name);
            Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).setText(aetitle);
            Control<CEditEx>(dialog, ControlNames::Modality::kHostName).setText(host);
            Control<CEditEx>(dialog, ControlNames::Modality::kPort).setText(QString::number(port));
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        // Network 0 picks the Add button of network A; any other value picks network B's.
        Control<QPushButton>(Page(), network == 0 ? ControlNames::Wizard::kAddA : ControlNames::Wizard::kAddB).click();
        prompter.onExec = nullptr;
    }
    // Step 4: chooses router B's folder in the folder dialog.
    void ChooseFolder(const fs::path& folder)
    {
        // Same pattern as AddModality: the folder dialog's path field is filled and OK pressed
        // inside exec, and the hook is cleared afterwards because it refers to the folder
        // argument.
        prompter.onExec = [&](QDialog& dialog) {
            Control<QLineEdit>(dialog, ControlNames::PathDialog::kPath)
                .setText(QString::fromStdString(folder.string()));
            Control<QPushButton>(dialog, ControlNames::kOk).click();
        };
        Control<QPushButton>(Page(), ControlNames::Wizard::kFolder).click();
        prompter.onExec = nullptr;
    }
    // Step 1 in environment 1 with two hosts and the first syntax; Next.
    void TwoNetworksStep1()
    {
        // Host A and host B differ and syntax index 0 is chosen, which is everything step 1 needs
        // in environment 1 to enable Next.
        Control<QRadioButton>(Page(), ControlNames::Wizard::kTwoNetworks).click();
        Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).setText("router-a");
        Control<CEditEx>(Page(), ControlNames::Wizard::kHostB).setText("router-b");
        Control<QComboBox>(Page(), ControlNames::Wizard::kSyntax).setCurrentIndex(0);
        Next();
    }
    void Back() { Button(QWizard::BackButton).click(); }
    // Reads the status label on the current page, which the tests call only on step 5.
    QString Status() { return Control<QLabel>(Page(), ControlNames::Wizard::kStatus).text(); }
    // Step 5: Next, and wait for the run to end (the page changes or the buttons come back).
    void RunStep5()
    {
        Next();
        // Busy must be true right after Next, proving the run started. The timed verify then spins
        // the event loop for up to 20000 ms until the worker reports it has finished.
        EXPECT_TRUE(wizard->Busy());
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->Busy(), 20000);
    }

    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    std::unique_ptr<CWizardSheet> wizard;
};

} // namespace

// Two networks from the welcome page to the finish page, the files written and read back.
TEST_F(CWizardSheetTest, TwoNetworksFromStartToFinish)
{
    // Welcome: Next only.
    EXPECT_EQ(wizard->windowTitle(), "Quendra - Configuration Wizard");
    // The wizard opens on the welcome page, where only Next is usable.
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kWelcome);
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    EXPECT_FALSE(Enabled(QWizard::BackButton));
    Shot("0-welcome");

    // Step 1: environment 1 preselected; no Back, no Next until two different hosts and a syntax.
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep1);
    EXPECT_EQ(wizard->currentPage()->title(), "Step 1 - General");
    EXPECT_TRUE(Control<QRadioButton>(Page(), ControlNames::Wizard::kTwoNetworks).isChecked());
    EXPECT_FALSE(Enabled(QWizard::BackButton));
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    // The single-host field is disabled while environment 1 (two networks) is selected; it is the
    // field used in environment 2.
    EXPECT_FALSE(Control<CEditEx>(Page(), ControlNames::Wizard::kHost).isEnabled());
    auto& syntax = Control<QComboBox>(Page(), ControlNames::Wizard::kSyntax);
    // Twelve syntaxes are offered, and none is selected at first (index -1), which by itself keeps
    // Next disabled.
    EXPECT_EQ(syntax.count(), 12);
    EXPECT_EQ(syntax.currentIndex(), -1);
    Type(Control<CEditEx>(Page(), ControlNames::Wizard::kHostA), "pacs-01.site a");
    EXPECT_EQ(Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).text(), "pacs-01.sitea")
        << "hyphens are typed, blanks are not";
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).setText("router-a");
    // Host A holds "router-a". Typing "ROUTER-A" into host B key by key produces exactly one
    // critical message, after the last key makes the two texts equal when case is ignored.
    Type(Control<CEditEx>(Page(), ControlNames::Wizard::kHostB), "ROUTER-A");
    ASSERT_EQ(prompter.messages.size(), 1u) << "shown once the texts are equal, case aside";
    EXPECT_EQ(prompter.messages[0].text, "The hostname / IP address of both router are equal.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostB).setText("router-b");
    EXPECT_FALSE(Enabled(QWizard::NextButton)) << "no syntax yet";
    // Index 9 is the JPEG 2000 lossless-only entry; the written file later shows this choice as
    // preferredsyntax 26 on network B's modality.
    syntax.setCurrentIndex(9);
    EXPECT_EQ(syntax.currentText(), "JPEG 2000 (Lossless only)");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Shot("1-general");

    // Step 2: the port needs 1..65535; the up-down control steps it.
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep2);
    EXPECT_TRUE(Enabled(QWizard::BackButton));
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    auto& port = Control<CEditEx>(Page(), ControlNames::Wizard::kPort);
    // These are a fresh wizard's defaults: port 14000, quality 80%, deviation 2, ratio 1:6. The
    // lossless label stays hidden because the ratio is not 1.
    EXPECT_EQ(port.text(), "14000");
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kQualityText).text(), "80%");
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kDeviationText).text(), "2");
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kRatioText).text(), "1:6");
    EXPECT_FALSE(Control<QLabel>(Page(), ControlNames::Wizard::kLossless).isVisible());
    port.setText("");
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    // A typed 0 is rejected and the field stays empty. Up from empty then gives 1, and Down at 1
    // stays at 1, so 1 is the lower bound the arrows keep.
    port.setText("0");
    EXPECT_EQ(port.text(), "") << "0 is refused";
    Control<QToolButton>(Control<QWidget>(Page(), ControlNames::Wizard::kPortUpDown), ControlNames::Wizard::kPortUp)
        .click();
    EXPECT_EQ(port.text(), "1");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Control<QToolButton>(Control<QWidget>(Page(), ControlNames::Wizard::kPortUpDown), ControlNames::Wizard::kPortDown)
        .click();
    EXPECT_EQ(port.text(), "1");
    port.setText("11112");
    // Ratio 1 is shown as "1:1" and brings up the lossless label. It is read back from router A's
    // file as codecparams.jpeg2000.ratio 1.
    Control<QSlider>(Page(), ControlNames::Wizard::kRatio).setValue(1);
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kRatioText).text(), "1:1");
    EXPECT_TRUE(Control<QLabel>(Page(), ControlNames::Wizard::kLossless).isVisible());
    Control<QSlider>(Page(), ControlNames::Wizard::kQuality).setValue(55);
    Control<QSlider>(Page(), ControlNames::Wizard::kDeviation).setValue(7);
    Shot("2-settings");

    // Back to step 1: Next waits for a change there.
    Button(QWizard::BackButton).click();
    // After returning to step 1, Next stays disabled until the page is edited again; here it comes
    // back once a syntax is chosen and host B changes to router-b2.
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep1);
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    Control<QComboBox>(Page(), ControlNames::Wizard::kSyntax).setCurrentIndex(9);
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostB).setText("router-b2");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Next();
    // Step 2 kept the port 11112 typed before the trip back to step 1.
    EXPECT_EQ(Control<CEditEx>(Page(), ControlNames::Wizard::kPort).text(), "11112") << "the page keeps what was typed";
    Next();

    // Step 3: one modality in each network; an AE title in both is warned about.
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep3);
    // Network B's list is enabled only in environment 1. The single-network test checks that it is
    // disabled there.
    EXPECT_TRUE(Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB).isEnabled());
    EXPECT_TRUE(Enabled(QWizard::BackButton));
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    // One modality in network A is not enough; Next appears only once network B has one too.
    AddModality(0, "CT scanner", "CT1", "ct.a", 104);
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    AddModality(1, "MR scanner", "MR1", "mr.b", 105);
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    // The AE title PACS is used in both networks. This is allowed here but draws a warning when
    // step 3 is left.
    AddModality(1, "Archive", "PACS", "pacs.b", 4242);
    AddModality(0, "Archive A", "PACS", "pacs.a", 4242);
    auto& listA = Control<QTreeWidget>(Page(), ControlNames::Wizard::kListA);
    ASSERT_EQ(listA.topLevelItemCount(), 2);
    // The columns read are: 0 the row number ("2" for the second row), 2 the AE title, 4 the port,
    // and 5 the syntax, which defaults to Little Endian Explicit.
    EXPECT_EQ(listA.topLevelItem(1)->text(0), "2");
    EXPECT_EQ(listA.topLevelItem(1)->text(2), "PACS");
    EXPECT_EQ(listA.topLevelItem(1)->text(4), "4242");
    EXPECT_EQ(listA.topLevelItem(1)->text(5), "Little Endian Explicit");

    // Edit and delete act on exactly one selected row.
    listA.topLevelItem(0)->setSelected(true);
    // The edit dialog opens filled from the single selected row (CT1). Changing the port to 1104
    // updates both the row and the first entry of Settings().modalitiesA.
    prompter.onExec = [](QDialog& dialog) {
        EXPECT_EQ(Control<CEditEx>(dialog, ControlNames::Modality::kAETitle).text(), "CT1");
        Control<CEditEx>(dialog, ControlNames::Modality::kPort).setText("1104");
        Control<QPushButton>(dialog, ControlNames::kOk).click();
    };
    Control<QPushButton>(Page(), ControlNames::Wizard::kEditA).click();
    prompter.onExec = nullptr;
    EXPECT_EQ(listA.topLevelItem(0)->text(4), "1104");
    EXPECT_EQ(wizard->Settings().modalitiesA.front().port, 1104);
    auto& listB = Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB);
    listB.selectAll();
    Control<QPushButton>(Page(), ControlNames::Wizard::kDeleteB).click();
    // Five executed dialogs means four from AddModality and one from the edit. Delete with two
    // rows selected opened nothing and asked nothing.
    EXPECT_EQ(prompter.execCount, 5);
    EXPECT_EQ(listB.topLevelItemCount(), 2) << "two rows selected: nothing asked, nothing deleted";
    listB.clearSelection();
    listB.topLevelItem(0)->setSelected(true);
    // With one row selected, the confirmation names the row's AE title. Answering No leaves both
    // rows in place.
    prompter.answers = {Prompter::Answer::No};
    Control<QPushButton>(Page(), ControlNames::Wizard::kDeleteB).click();
    EXPECT_EQ(prompter.messages.back().text, "Do you really want to delete the modality 'MR1'?");
    EXPECT_EQ(listB.topLevelItemCount(), 2);
    Shot("3-modalities");

    const size_t before = prompter.messages.size();
    // Leaving step 3 adds exactly one warning, which lists the shared AE title PACS on a
    // tab-indented line of its own.
    Next();
    ASSERT_EQ(prompter.messages.size(), before + 1);
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Warning);
    EXPECT_NE(prompter.messages.back().text.indexOf("\tPACS\n"), -1) << prompter.messages.back().text.toStdString();

    // Step 4: router A's file is this machine's; router B's in the own conf folder becomes
    // router_b.xml.
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep4);
    // In environment 1 the step 4 label says "File for Router A:", and router A's file is this
    // machine's configuration file.
    const fs::path ownFile = GetConfigurationFile();
    EXPECT_EQ(Control<CEditEx>(Page(), ControlNames::Wizard::kFileA).text().toStdString(), ownFile.string());
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kFileALabel).text(), "File for Router A:");
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    // Router B's folder is the one already holding router A's file, so B's file is named
    // router_b.xml to avoid clashing with router.xml. An Information message reports this.
    // Choosing another folder, as in the later tests, keeps the name router.xml.
    ChooseFolder(ownFile.parent_path());
    const fs::path fileB = ownFile.parent_path() / "router_b.xml";
    EXPECT_EQ(Control<CEditEx>(Page(), ControlNames::Wizard::kFileB).text().toStdString(), fileB.string());
    EXPECT_EQ(prompter.messages.back().icon, Prompter::Icon::Information);
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Shot("4-files");

    // Step 5: runs, then the finish page with Finish only.
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep5);
    // Before running, step 5 shows only the prompt, because no earlier file exists after SetUp
    // cleared the folder.
    EXPECT_TRUE(Control<QLabel>(Page(), ControlNames::Wizard::kStatus)
                    .text()
                    .startsWith("Click 'Next' to create the configuration files."));
    Shot("5-create");
    RunStep5();
    // After a successful run the finish page allows only Finish; Cancel is no longer available.
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kFinish);
    EXPECT_TRUE(Enabled(QWizard::FinishButton));
    EXPECT_FALSE(Enabled(QWizard::BackButton));
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    EXPECT_FALSE(Enabled(QWizard::CancelButton));
    Shot("6-finish");

    DcmConfiguration routerA, routerB;
    // Both written files are read back through the configuration reader to check what step 5 put
    // in them.
    ASSERT_TRUE(routerA.ReadXMLConfiguration(ownFile.string()));
    ASSERT_TRUE(routerB.ReadXMLConfiguration(fileB.string()));
    EXPECT_EQ(routerA.insecureport, 11112);
    EXPECT_EQ(routerA.codecparams.jpeg.quality, 55);
    EXPECT_EQ(routerA.codecparams.jpeg2000.ratio, 1);
    EXPECT_EQ(routerA.codecparams.jpegls.deviation, 7);
    // MR1 is network B's modality as it appears in router A's file. It is reached through router
    // B's host "router-b2" on the router port 11112 entered in step 2.
    const DcmEntity* mr = routerA.entities.GetEntity("MR1");
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->hostname, "router-b2");
    EXPECT_EQ(mr->port, 11112);
    EXPECT_EQ(mr->preferredsyntax, 26);
    const DcmEntity* pacs = routerB.entities.GetEntity("PACS");
    ASSERT_NE(pacs, nullptr);
    // Conversely, router B's file reaches network A's PACS through router A's host.
    EXPECT_EQ(pacs->hostname, "router-a") << "network A's entry, pointed at router A";

    Button(QWizard::FinishButton).click();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

// One network: one host, two modalities in network A, router B's file hidden.
TEST_F(CWizardSheetTest, SingleNetwork)
{
    // The label next to environment 2 acts as a click target for the radio button; it switches the
    // enabled host fields (A and B off, the single host on).
    Next();
    // The picture selects environment 2.
    QTest::mouseClick(&Control<QLabel>(Page(), ControlNames::Wizard::kSingleNetworkPicture), Qt::LeftButton);
    EXPECT_TRUE(Control<QRadioButton>(Page(), ControlNames::Wizard::kSingleNetwork).isChecked());
    EXPECT_FALSE(Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).isEnabled());
    EXPECT_FALSE(Enabled(QWizard::NextButton));
    Control<CEditEx>(Page(), ControlNames::Wizard::kHost).setText("router");
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Next();
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep3);
    // In environment 2, network B's list and its Add button are disabled, so every modality goes
    // into network A.
    EXPECT_FALSE(Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB).isEnabled());
    EXPECT_FALSE(Control<QPushButton>(Page(), ControlNames::Wizard::kAddB).isEnabled());
    AddModality(0, "CT scanner", "CT1", "ct.local", 104);
    // With a single router, one modality is too few; Next needs two in network A.
    EXPECT_FALSE(Enabled(QWizard::NextButton)) << "one router needs two modalities";
    AddModality(0, "Archive", "PACS", "pacs.local", 4242);
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep4);
    // In environment 2 the file label changes wording, and router B's label, field and folder
    // button are hidden. Next is enabled at once because router A's file needs no choice.
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kFileALabel).text(), "Configuration file for Router:");
    EXPECT_FALSE(Control<QLabel>(Page(), ControlNames::Wizard::kFileBLabel).isVisible());
    EXPECT_FALSE(Control<CEditEx>(Page(), ControlNames::Wizard::kFileB).isVisible());
    EXPECT_FALSE(Control<QPushButton>(Page(), ControlNames::Wizard::kFolder).isVisible());
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Shot("4-files-single");
    // A working router's file is there: step 5 says it is replaced and where its copy goes.
    const fs::path file = GetConfigurationFile();
    // The backup copy's name is the configuration file's name with ".bak" appended. It is removed
    // first so the test sees only the copy made by this run.
    const fs::path copy = file.string() + ".bak";
    fs::remove(copy);
    TestSupport::WriteFile(file, "<vedazoriv version=\"3\"><dicom aetitle=\"WORKING\"/></vedazoriv>\n");
    Next();
    // An existing file at router A's path is announced in step 5's status before the run, together
    // with the name its copy will get.
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kStatus).text().toStdString(),
              "Click 'Next' to create the configuration files.\n\nThe existing file " + file.string() +
                  " is replaced; a copy of it is kept as " + copy.string() + ".");
    // Pending events are handled so the screenshot shows the page as laid out with the longer
    // status text.
    QApplication::processEvents();
    Shot("5-create-replacing");
    RunStep5();
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kFinish);
    DcmConfiguration router;
    ASSERT_TRUE(router.ReadXMLConfiguration(file.string()));
    // The file written in environment 2 holds the two modalities of network A.
    EXPECT_EQ(router.entities.entitylist.size(), 2u);
    // The copy keeps the old file's exact contents, and its permission bits are only owner read
    // and write.
    EXPECT_EQ(TestSupport::ReadFile(copy), "<vedazoriv version=\"3\"><dicom aetitle=\"WORKING\"/></vedazoriv>\n");
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Both networks' modalities go into each router's file: a name is refused when the other
// network has it, when adding and when editing, and the files hold each name once.
TEST_F(CWizardSheetTest, ANameIsTakenOnceAcrossBothNetworks)
{
    TestSupport::TempDir temp;
    Next();
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).setText("router-a");
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostB).setText("router-b");
    Control<QComboBox>(Page(), ControlNames::Wizard::kSyntax).setCurrentIndex(0);
    Next();
    Next();
    // A modality name must be unique across both networks, even though the AE titles differ (CTA,
    // CTB). The refused add leaves network B's list empty.
    AddModality(0, "CT", "CTA", "ct.a", 104);
    AddModality(1, "CT", "CTB", "ct.b", 104);
    EXPECT_EQ(prompter.messages.back().text,
              "Modality with the name 'CT' is already existing in the other network (can not add)");
    EXPECT_EQ(Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB).topLevelItemCount(), 0);
    AddModality(1, "CT B", "CTB", "ct.b", 104);
    auto& listB = Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB);
    listB.topLevelItem(0)->setSelected(true);
    // Renaming B's "CT B" to "CT" is refused with the "can not change" message while the dialog is
    // still open. Cancel then closes it and the row keeps its old name.
    prompter.onExec = [&](QDialog& dialog) {
        Control<CEditEx>(dialog, ControlNames::Modality::kName).setText("CT");
        Control<QPushButton>(dialog, ControlNames::kOk).click();
        EXPECT_EQ(prompter.messages.back().text,
                  "Modality with the name 'CT' is already existing in the other network (can not change)");
        Control<QPushButton>(dialog, ControlNames::kCancel).click();
    };
    Control<QPushButton>(Page(), ControlNames::Wizard::kEditB).click();
    prompter.onExec = nullptr;
    EXPECT_EQ(listB.topLevelItem(0)->text(1), "CT B");
    Next();
    // Router B's folder differs from router A's, so B's file is temp/router.xml.
    ChooseFolder(temp.path());
    Next();
    RunStep5();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kFinish);
    // Each router's file holds the modalities of both networks, found by their names with their
    // own AE titles.
    for (const fs::path& file : {GetConfigurationFile(), temp / "router.xml"}) {
        SCOPED_TRACE(file.string());
        DcmConfiguration router;
        ASSERT_TRUE(router.ReadXMLConfiguration(file.string()));
        ASSERT_NE(router.entities.GetEntityByAlias("CT"), nullptr);
        EXPECT_EQ(router.entities.GetEntityByAlias("CT")->aetitle, "CTA");
        ASSERT_NE(router.entities.GetEntityByAlias("CT B"), nullptr);
        EXPECT_EQ(router.entities.GetEntityByAlias("CT B")->aetitle, "CTB");
    }
}

// Step 5 with router B's folder under a regular file reports the failed save and stays, with Back; while the worker
// runs, nothing closes the wizard.
TEST_F(CWizardSheetTest, FailuresKeepTheUserOnTheirStep)
{
    TestSupport::TempDir temp;
    // A regular file named "plain" is later used as a folder in B's path, so saving router B
    // fails.
    TestSupport::WriteFile(temp / "plain", "not a folder");
    Next();
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostA).setText("a");
    Control<CEditEx>(Page(), ControlNames::Wizard::kHostB).setText("b");
    Control<QComboBox>(Page(), ControlNames::Wizard::kSyntax).setCurrentIndex(0);
    Next();
    Next();
    AddModality(0, "CT scanner", "CT1", "ct.a", 104);
    AddModality(1, "MR scanner", "MR1", "mr.b", 104);
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep4);
    ChooseFolder(temp.path());
    EXPECT_EQ(Control<CEditEx>(Page(), ControlNames::Wizard::kFileB).text().toStdString(),
              (temp / "router.xml").string());
    EXPECT_TRUE(Enabled(QWizard::NextButton));
    Next();
    // The path is overwritten through Settings() after step 4's checks have passed, so only step
    // 5's save can catch it.
    wizard->Settings().fileB = (temp.path() / "plain" / "router.xml").string();

    Next();
    // While the worker runs, Back, Next and Cancel are disabled, and a reject() call does not
    // close the wizard.
    EXPECT_TRUE(wizard->Busy());
    EXPECT_FALSE(Button(QWizard::BackButton).isEnabled());
    EXPECT_FALSE(Button(QWizard::NextButton).isEnabled());
    EXPECT_FALSE(Button(QWizard::CancelButton).isEnabled());
    wizard->reject();
    EXPECT_TRUE(wizard->isVisible()) << "no Cancel while the worker reads the settings";
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->Busy(), 20000);

    // A failed run stays on step 5 with an error in the status label and gives Back and Cancel
    // back. Router A's file, saved before B's, remains on disk.
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kStep5);
    EXPECT_TRUE(Enabled(QWizard::BackButton));
    EXPECT_TRUE(Enabled(QWizard::CancelButton));
    EXPECT_EQ(Control<QLabel>(Page(), ControlNames::Wizard::kStatus).text(),
              "Error: Configuration of Router B not saved.\nThe configuration was not created completely.");
    EXPECT_TRUE(fs::exists(GetConfigurationFile())) << "router A's file is written all the same";
    Shot("5-create-failed");
    Button(QWizard::BackButton).click();
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kStep4);
}

// The original router.xml survives a retry and a second wizard. Step 5 saves router A, and router
// B's file (a folder in its place) fails; Back, another folder, Next: router A's file is written
// again, and its copy stays the file as it was before the wizard, which step 5 says. A second
// wizard keeps the first one's output under a new name, and the original stays.
TEST_F(CWizardSheetTest, ARetryAndASecondRunKeepTheOriginalRouterXml)
{
    const fs::path file = GetConfigurationFile();
    const fs::path conf = file.parent_path();
    const fs::path copy = file.string() + ".bak";
    // This is the pre-wizard file whose digest must survive everything after it. A folder named
    // router_b.xml takes the place of router B's file and makes its save fail.
    TestSupport::WriteFile(file, "<vedazoriv version=\"3\"><dicom aetitle=\"ORIGINAL\"/></vedazoriv>\n");
    fs::create_directory(conf / "router_b.xml");
    const std::string original = Md5(file);
    TestSupport::TempDir elsewhere;

    Next();
    TwoNetworksStep1();
    Next();
    AddModality(0, "CT scanner", "CT1", "ct.a", 104);
    AddModality(1, "MR scanner", "MR1", "mr.b", 104);
    Next();
    // Choosing router A's own folder makes B's file router_b.xml, which here is that folder.
    ChooseFolder(conf); // the same-location notice: router B's file is router_b.xml
    Next();
    // Before the run, the status names both the copy router.xml will get and why the folder at
    // router_b.xml cannot be replaced.
    EXPECT_EQ(Status().toStdString(),
              "Click 'Next' to create the configuration files.\n\nThe existing file " + file.string() +
                  " is replaced; a copy of it is kept as " + copy.string() + ".\nThe existing " +
                  (conf / "router_b.xml").string() +
                  " cannot be replaced: no copy of it can be kept (it is a folder). Move it away, or go back and "
                  "choose another folder.");
    // The run fails on router B and stays on step 5, but router A's original is already copied to
    // .bak.
    RunStep5();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep5);
    EXPECT_EQ(Md5(copy), original);

    Back();
    ChooseFolder(elsewhere.path());
    Next();
    // On a second run in the same wizard, the status says router.xml is simply written again and
    // the existing .bak still holds the pre-wizard file.
    EXPECT_EQ(Status().toStdString(), "Click 'Next' to create the configuration files.\n\nThe file " + file.string() +
                                          " is written again; the copy of it as it was before this wizard stays in " +
                                          copy.string() + ".");
    QApplication::processEvents();
    Shot("5-create-again");
    RunStep5();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kFinish);
    EXPECT_EQ(Md5(copy), original);
    // A retry in the same wizard makes no new numbered copy; .bak stays the original.
    EXPECT_FALSE(fs::exists(file.string() + ".1.bak"));
    const std::string firstOutput = Md5(file);
    EXPECT_NE(firstOutput, original);

    // A second wizard, one network.
    wizard = std::make_unique<CWizardSheet>(prompter, files);
    wizard->workerPause = std::chrono::milliseconds(0);
    wizard->reportPause = std::chrono::milliseconds(0);
    wizard->show();
    Next();
    Control<QRadioButton>(Page(), ControlNames::Wizard::kSingleNetwork).click();
    Control<CEditEx>(Page(), ControlNames::Wizard::kHost).setText("router");
    Next();
    Next();
    AddModality(0, "CT scanner", "CT1", "ct.local", 104);
    AddModality(0, "Archive", "PACS", "pacs.local", 4242);
    Next();
    Next();
    // Since .bak already exists, the next copy of router.xml is named ".1.bak", and the older
    // copies are left untouched.
    EXPECT_EQ(Status().toStdString(), "Click 'Next' to create the configuration files.\n\nThe existing file " +
                                          file.string() + " is replaced; a copy of it is kept as " + file.string() +
                                          ".1.bak (the older copies beside it stay as they are).");
    RunStep5();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kFinish);
    // After the second wizard, .bak still matches the original and .1.bak holds the first wizard's
    // output.
    EXPECT_EQ(Md5(copy), original);
    EXPECT_EQ(Md5(file.string() + ".1.bak"), firstOutput);
}

// A name entered in both networks by way of the other environment (environment 1: X in network B;
// environment 2: X in network A, where the other network is not checked; environment 1 again):
// step 3 names it and keeps the user there until one of them is renamed or deleted.
TEST_F(CWizardSheetTest, ANameInBothNetworksThroughTheEnvironmentSwitchIsRefused)
{
    Next();
    TwoNetworksStep1();
    Next();
    // Network B gets X and Z and network A gets Y while environment 1 is active; X is added first,
    // so it is B's row 0.
    AddModality(1, "X", "XB", "x.b", 104);
    AddModality(1, "Z", "ZB", "z.b", 104);
    AddModality(0, "Y", "YA", "y.a", 104);
    Back();
    Back();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep1);
    Control<QRadioButton>(Page(), ControlNames::Wizard::kSingleNetwork).click();
    Control<CEditEx>(Page(), ControlNames::Wizard::kHost).setText("router");
    Next();
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep3);
    // In environment 2 network B is not checked, so X is accepted in network A, which now holds Y
    // and X.
    AddModality(0, "X", "XA", "x.a", 104);
    EXPECT_EQ(Control<QTreeWidget>(Page(), ControlNames::Wizard::kListA).topLevelItemCount(), 2);
    Back();
    Back();
    // Switching back to environment 1 brings network B's list back into play, so X is now used in
    // both networks.
    TwoNetworksStep1();
    Next();
    ASSERT_EQ(wizard->currentId(), CWizardSheet::kStep3);
    prompter.messages.clear();
    // Next is refused on step 3 with one critical message listing each shared name on a
    // tab-indented line.
    Next();
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kStep3);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(prompter.messages[0].text.toStdString(),
              "These names are used in network A and in network B:\n\n\tX\n\nBoth networks' modalities go into each "
              "router's file, where every modality needs a name of its own. Rename or delete one of each pair to go "
              "on.");
    Shot("3-name-in-both-networks");

    // Network B's X deleted: on to step 4.
    Control<QTreeWidget>(Page(), ControlNames::Wizard::kListB).topLevelItem(0)->setSelected(true);
    prompter.answers = {Prompter::Answer::Yes};
    Control<QPushButton>(Page(), ControlNames::Wizard::kDeleteB).click();
    Next();
    EXPECT_EQ(wizard->currentId(), CWizardSheet::kStep4);
}
