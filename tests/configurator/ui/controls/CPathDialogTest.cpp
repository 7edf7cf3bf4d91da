// The folder chooser and its check-and-create step, on real temporary folders with a fake
// prompter that answers the questions.

#include <chrono>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/core/controls/PathDialogLogic.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

namespace fs = std::filesystem;
using Answer = Prompter::Answer;

namespace {

QString Q(const fs::path& path)
{
    // `QString::fromStdString` reads the bytes as UTF-8.
    return QString::fromStdString(path.string());
}

struct CPathDialogTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    TestSupport::TempDir temp;
    TestSupport::FakePrompter prompter;
};

// Raw pointers into the dialog's children, owned by the dialog; a child that is not found is null.
struct Parts {
    QLineEdit* edit;
    QTreeView* tree;
    QPushButton* ok;
};

Parts Find(QDialog& dialog)
{
    // Each control is looked up by the object name in `ControlNames`.
    return {dialog.findChild<QLineEdit*>(ControlNames::PathDialog::kPath.name),
            dialog.findChild<QTreeView*>(ControlNames::PathDialog::kTree.name),
            dialog.findChild<QPushButton*>(ControlNames::kOk.name)};
}

TEST_F(CPathDialogTest, EnsureFolderExistsAsksBeforeCreating)
{
    // Both levels are missing, so creation has to make the parent as well.
    const fs::path missing = temp / "forward" / "cache";
    const QString question = QString::fromStdString(Telvane::FolderCreateQuestion(missing.string()));

    prompter.answers = {Answer::No};
    // After No, nothing is created, not even the missing parent.
    EXPECT_EQ(CPathDialog::EnsureFolderExists(prompter, nullptr, Q(missing)), Telvane::kFolderDeclined);
    EXPECT_FALSE(fs::exists(temp / "forward"));

    prompter.answers = {Answer::Yes};
    EXPECT_EQ(CPathDialog::EnsureFolderExists(prompter, nullptr, Q(missing)), Telvane::kFolderReady);
    EXPECT_TRUE(fs::is_directory(missing)) << "every missing level is created";

    ASSERT_EQ(prompter.messages.size(), 2u);
    for (const auto& shown : prompter.messages) {
        EXPECT_TRUE(shown.question);
        EXPECT_EQ(shown.icon, Prompter::Icon::Question);
        EXPECT_EQ(shown.buttons, Prompter::Buttons::YesNo);
        EXPECT_EQ(shown.title, "Telvane");
        EXPECT_EQ(shown.text, question);
    }

    // The folder now exists, so the call returns ready without asking, and the message count stays
    // at 2.
    EXPECT_EQ(CPathDialog::EnsureFolderExists(prompter, nullptr, Q(missing)), Telvane::kFolderReady);
    EXPECT_EQ(prompter.messages.size(), 2u) << "an existing folder asks nothing";
}

TEST_F(CPathDialogTest, EnsureFolderExistsReportsFailures)
{
    // A regular file makes any path below it impossible to create.
    TestSupport::WriteFile(temp / "file", "x");
    struct Case {
        const char* name;
        fs::path path;
        Answer answer;
        int code;
        bool asked;
    };
    // A name with "|" is refused before any question. A path below the file is asked about, then
    // fails. The file itself is not offered for creation and only gets the warning.
    const Case cases[] = {
        {"invalid", temp / "bad|name", Answer::Yes, Telvane::kFolderInvalid, false},
        {"below a file", temp / "file" / "sub", Answer::Yes, Telvane::kFolderNotCreated, true},
        {"a file, no folder to create", temp / "file", Answer::Yes, Telvane::kFolderNotCreated, false},
    };
    for (const Case& c : cases) {
        TestSupport::FakePrompter fake;
        fake.answers = {c.answer};
        EXPECT_EQ(CPathDialog::EnsureFolderExists(fake, nullptr, Q(c.path)), c.code) << c.name;
        // Cases that asked record the question and then the failure; the others record only the
        // failure.
        ASSERT_EQ(fake.messages.size(), c.asked ? 2u : 1u) << c.name;
        const auto& failure = fake.messages.back();
        EXPECT_FALSE(failure.question) << c.name;
        EXPECT_EQ(failure.icon, Prompter::Icon::Warning) << c.name;
        // The failure text must equal the one built from the same code and path.
        EXPECT_EQ(failure.text, QString::fromStdString(Telvane::FolderFailureMessage(c.code, c.path.string())))
            << c.name;
    }
}

TEST_F(CPathDialogTest, OkNeedsAPathAndAnsweringNoKeepsTheDialogOpen)
{
    const fs::path wanted = temp / "trusted";
    CPathDialog dialog(prompter, "Select a folder", "Trusted certificate directory", Q(temp.path()));
    const Parts parts = Find(dialog);
    // Checked first because the lambda below uses all three pointers.
    ASSERT_TRUE(parts.edit && parts.tree && parts.ok);
    EXPECT_EQ(parts.edit->text(), Q(temp.path())) << "the initial folder is selected";

    // Runs while the dialog counts as shown; `DoModal` returns after the final OK click accepts
    // it.
    prompter.onExec = [&](QDialog&) {
        parts.edit->clear();
        EXPECT_FALSE(parts.ok->isEnabled()) << "OK is disabled while the field is empty";
        QTest::keyClicks(parts.edit, Q(wanted));
        EXPECT_TRUE(parts.ok->isEnabled());

        prompter.answers = {Answer::No};
        parts.ok->click();
        EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(dialog.focusWidget(), parts.edit);
        // Answering No creates nothing and leaves focus in the field so the path can be corrected.
        EXPECT_FALSE(fs::exists(wanted));

        prompter.answers = {Answer::Yes};
        parts.ok->click();
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPathName(), Q(wanted));
    EXPECT_TRUE(fs::is_directory(wanted));
    // One question for each of the two OK clicks.
    EXPECT_EQ(prompter.messages.size(), 2u);
}

TEST_F(CPathDialogTest, InvalidPathKeepsTheDialogOpenAndCancelReturnsMinusOne)
{
    // Empty arguments give the default title and start in the current directory.
    CPathDialog dialog(prompter, "", "", "");
    const Parts parts = Find(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Browse for Folder");
    EXPECT_EQ(parts.edit->text(), QDir::currentPath()) << "no initial folder: the current one";
    prompter.onExec = [&](QDialog& shown) {
        // A relative path is refused with a message, and the dialog stays open.
        parts.edit->setText("relative/path");
        parts.ok->click();
        EXPECT_TRUE(shown.isVisible());
        // A path longer than any the system takes is refused, not cut.
        parts.edit->setText("/" + QString(5000, 'n'));
        parts.ok->click();
        EXPECT_TRUE(shown.isVisible());
        // Cancelling makes `DoModal` return -1, not `QDialog::Rejected` (0).
        shown.reject();
    };
    EXPECT_EQ(dialog.DoModal(), -1);
    ASSERT_EQ(prompter.messages.size(), 2u);
    // Two messages were shown, one per refused path; only the first text is checked.
    EXPECT_EQ(prompter.messages[0].text, "The folder:\n\nrelative/path\n\nis invalid. Please reenter.");
}

TEST_F(CPathDialogTest, TreeChoiceFillsTheFieldAndUndecodableNamesAreNotOffered)
{
    fs::create_directory(temp / "chosen");
    // The name ends in a byte that is not valid UTF-8, so it is made with POSIX `mkdir` on the raw
    // bytes.
    const std::string undecodable = temp.path().string() + "/bad\xFF";
    ASSERT_EQ(mkdir(undecodable.c_str(), 0755), 0);
    CPathDialog dialog(prompter, "Select a folder", "Forward cache directory", Q(temp.path()));
    const Parts parts = Find(dialog);
    auto* model = qobject_cast<QFileSystemModel*>(parts.tree->model());
    ASSERT_NE(model, nullptr);

    // A name that is not UTF-8 has no path that could be typed back: the tree leaves it out.
    const QModelIndex folder = model->index(Q(temp.path()));
    // `QFileSystemModel` loads folders in the background; `fetchMore` starts the load, the loop
    // polls for up to ten seconds until a row appears, and the extra 100 ms lets a second row
    // arrive if one were going to.
    if (model->canFetchMore(folder))
        model->fetchMore(folder);
    const QModelIndex chosen = model->index(Q(temp / "chosen"));
    const auto start = std::chrono::steady_clock::now();
    while (model->rowCount(folder) < 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        QTest::qWait(10);
    QTest::qWait(100);
    ASSERT_EQ(model->rowCount(folder), 1);
    EXPECT_EQ(model->fileName(model->index(0, 0, folder)), "chosen");

    parts.edit->clear();
    // Choosing a tree node writes its path into the field and enables OK.
    parts.tree->setCurrentIndex(chosen);
    EXPECT_EQ(parts.edit->text(), Q(temp / "chosen"));
    EXPECT_TRUE(parts.ok->isEnabled());

    // Typed with the replacement mark another program shows for it, it is refused rather than
    // created as a look-alike.
    prompter.answers = {Answer::Yes};
    // U+FFFD is the Unicode replacement character; the look-alike path is refused as invalid even
    // though Yes was queued.
    EXPECT_EQ(CPathDialog::EnsureFolderExists(prompter, nullptr, Q(temp.path()) + "/bad" + QChar(0xFFFD)),
              Telvane::kFolderInvalid);
    // Only "chosen" and the undecodable folder are present, so nothing new was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

TEST_F(CPathDialogTest, FolderThatVanishesIsOfferedForCreation)
{
    fs::create_directory(temp / "vanishing");
    CPathDialog dialog(prompter, "Select a folder", "Forward cache directory", Q(temp / "vanishing"));
    const Parts parts = Find(dialog);
    prompter.onExec = [&](QDialog& shown) {
        // Removed while the dialog is shown, so the folder existed when the dialog was built.
        fs::remove(temp / "vanishing");
        // The tree notices the removal in its own time and may move the selection (and with it
        // the field) to the parent; wait for that, then type the vanished path as a user would.
        auto* model = qobject_cast<QFileSystemModel*>(parts.tree->model());
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(TestSupport::WaitUntil([&] {
            QCoreApplication::processEvents();
            return !model->index(Q(temp / "vanishing")).isValid();
        }));
        // Typed back after the tree has settled, so OK checks a path that no longer exists.
        parts.edit->setText(Q(temp / "vanishing"));
        prompter.answers = {Answer::No};
        parts.ok->click();
        EXPECT_TRUE(shown.isVisible());
        // The single message is the creation question, not an invalid-path warning, so a vanished
        // folder is handled like any missing one.
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].question);
        shown.reject();
    };
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(CPathDialogTest, Screenshot)
{
    // The nested folder gives "forward" a child, so its tree node can be shown expanded.
    fs::create_directories(temp / "forward" / "cache");
    CPathDialog dialog(prompter, "Select a folder", "Forward cache directory", Q(temp / "forward"));
    dialog.show();
    // Gives the model time to load and the tree time to select and expand the folder before
    // anything is read.
    QTest::qWait(200);
    // The picture: the given folder chosen in the tree and in the field, OK usable.
    const Parts parts = Find(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Select a folder");
    // The first label found is the one that shows the text passed to the constructor.
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Forward cache directory");
    EXPECT_EQ(parts.edit->text(), Q(temp / "forward"));
    auto* model = qobject_cast<QFileSystemModel*>(parts.tree->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->filePath(parts.tree->currentIndex()), Q(temp / "forward"));
    EXPECT_TRUE(parts.tree->isExpanded(parts.tree->currentIndex()));
    EXPECT_TRUE(parts.ok->isEnabled());
    TestSupport::SaveScreenshot(dialog, "configurator-path-dialog");
}

} // namespace
