// The real Prompter questions, FileChooser and Launcher, and the slot guard, on the offscreen
// platform. Modal boxes are answered from a timer; the launcher's desktop opener is replaced by
// a URL handler, so no program starts.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "gui/FileChooser.h"
#include "support/GuiTestSupport.h"
#include "gui/Launcher.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;

namespace {

struct GuiSeamsTest : testing::Test {
    // Each test builds real Qt widgets and dialogs, so SetUp calls EnsureGuiApplication before any
    // of them.
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
};

// Presses a button of the next message box (Escape when button is NoButton)
// and records what the box showed.
struct BoxAnswerer {
    void Arm(QMessageBox::StandardButton button)
    {
        // A zero-delay single shot only runs once an event loop turns, which here is the modal
        // box's own loop inside Ask, so Arm must come before Ask; with no QMessageBox as the
        // active modal widget by then, the fields keep their defaults.
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Read before pressing, because the click or Escape closes the box.
            icon = box->icon();
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            // The cases expect Escape to give No from a Yes/No box and Cancel from a Yes/No/Cancel
            // box.
            if (button == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(button)->click();
        });
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts as an empty flag set, so a box never seen compares unequal to any expected set.
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

TEST_F(GuiSeamsTest, QuestionsAnswerWithThePressedButton)
{
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButton pressed;
        Answer answer;
    };
    // Each row is one button set, the button pressed (NoButton for Escape) and the answer Ask must
    // give.
    const Case cases[] = {
        {Buttons::YesNo, QMessageBox::Yes, Answer::Yes},
        {Buttons::YesNo, QMessageBox::No, Answer::No},
        {Buttons::YesNo, QMessageBox::NoButton, Answer::No},
        {Buttons::YesNoCancel, QMessageBox::No, Answer::No},
        {Buttons::YesNoCancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::YesNoCancel, QMessageBox::NoButton, Answer::Cancel},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        // A fresh answerer per case, since its single shot fires once and fills only its own
        // fields.
        BoxAnswerer answerer;
        answerer.Arm(c.pressed);
        EXPECT_EQ(prompter.Ask(nullptr, Prompter::Icon::Question, "Telvane", "Really?", c.buttons), c.answer);
        EXPECT_EQ(answerer.icon, QMessageBox::Question);
        // A Yes/No box must show exactly Yes and No; YesNoCancel adds Cancel and nothing else.
        QMessageBox::StandardButtons expected = QMessageBox::Yes | QMessageBox::No;
        if (c.buttons == Buttons::YesNoCancel)
            expected |= QMessageBox::Cancel;
        EXPECT_EQ(answerer.buttons, expected);
        // Every box must default to Yes, whichever button set it has.
        EXPECT_EQ(answerer.defaultButton, QMessageBox::Yes);
    }
    BoxAnswerer warning;
    warning.Arm(QMessageBox::Yes);
    // Ask without a button set still gives Yes for Yes and shows the warning icon.
    EXPECT_EQ(prompter.Ask(nullptr, Prompter::Icon::Warning, "Telvane", "Close?"), Answer::Yes);
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
}

TEST_F(GuiSeamsTest, FileChooserSetsUpTheDialogAndReturnsTheChoice)
{
    TestSupport::TempDir temp;
    TestSupport::WriteFile(temp / "a.pem", "a");
    TestSupport::WriteFile(temp / "b.pem", "b");
    TestSupport::FakePrompter prompter;
    // The chooser runs its dialog through the prompter; the fake's onExec gets the dialog, checks
    // how it was set up and accepts or rejects it in place of a user.
    QtFileChooser chooser(prompter);
    FileChooser::Options options;
    options.caption = "Import";
    options.filter = "Certificate files (*.pem)";
    options.defaultSuffix = "pem";
    options.directory = QString::fromStdString(temp.path().string());

    // Holds the file mode of the last dialog shown, so each call's mode can be checked after it
    // returns.
    QFileDialog::FileMode mode{};
    prompter.onExec = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        mode = files.fileMode();
        EXPECT_EQ(files.windowTitle(), "Import");
        EXPECT_EQ(files.nameFilters(), QStringList{"Certificate files (*.pem)"});
        EXPECT_EQ(files.defaultSuffix(), "pem");
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptOpen);
        files.selectFile("a.pem");
        dialog.accept();
    };
    // The answer is the full path of the selected file inside options.directory, and with
    // mustExist left at its default the dialog only allows an existing file.
    EXPECT_EQ(chooser.OpenFile(nullptr, options), QString::fromStdString((temp / "a.pem").string()));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    options.mustExist = false;
    // Only the dialog's mode matters here; the returned path is not checked.
    chooser.OpenFile(nullptr, options);
    EXPECT_EQ(mode, QFileDialog::AnyFile);

    prompter.onExec = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        mode = files.fileMode();
        // Several names go into a QFileDialog as quoted names in one string; both come back.
        files.selectFile("\"a.pem\" \"b.pem\"");
        dialog.accept();
    };
    const QStringList several = chooser.OpenFiles(nullptr, options);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(several.size(), 2);

    prompter.onExec = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        mode = files.fileMode();
        EXPECT_TRUE(files.testOption(QFileDialog::ShowDirsOnly));
        files.reject();
    };
    // Rejecting the folder dialog gives an empty string, and the dialog must be in Directory mode
    // showing folders only.
    EXPECT_EQ(chooser.ChooseFolder(nullptr, "Folder", options.directory), QString());
    EXPECT_EQ(mode, QFileDialog::Directory);
    // With onExec cleared the dialog is never accepted, and the test expects an empty result as
    // for a cancel.
    prompter.onExec = nullptr;
    EXPECT_EQ(chooser.OpenFile(nullptr, options), QString()) << "cancelled";
}

// Takes the URLs the launcher hands to the desktop.
class UrlSink : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }

public:
    std::vector<QUrl> urls;
};

TEST_F(GuiSeamsTest, LauncherChecksThePathBeforeHandingItOn)
{
    TestSupport::TempDir temp;
    TestSupport::WriteFile(temp / "AdminGuide.pdf", "%PDF");
    UrlSink sink;
    // Sends file URLs opened through QDesktopServices to sink.Open instead of a program; the slot
    // name must match the one declared in UrlSink.
    QDesktopServices::setUrlHandler("file", &sink, "Open");
    QtLauncher launcher;
    QString error;

    // An existing file is handed on as a file URL and leaves error empty.
    EXPECT_TRUE(launcher.Open(QString::fromStdString((temp / "AdminGuide.pdf").string()), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(launcher.Open(QString::fromStdString(temp.path().string()), error)) << "a folder opens too";
    ASSERT_EQ(sink.urls.size(), 2u);
    EXPECT_EQ(sink.urls[0], QUrl::fromLocalFile(QString::fromStdString((temp / "AdminGuide.pdf").string())));

    // A path that does not exist, including the empty one, is refused with this error text before
    // anything is handed on.
    EXPECT_FALSE(launcher.Open(QString::fromStdString((temp / "doc" / "missing.pdf").string()), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(launcher.Open("", error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(sink.urls.size(), 2u) << "nothing handed on for a missing path";
    // Removes the handler so later tests do not reach a sink that no longer exists.
    QDesktopServices::unsetUrlHandler("file");
}

// Emits its signals on demand.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void Changed(int value, const QString& text);
};

TEST_F(GuiSeamsTest, GuardedSlotsKeepExceptionsInside)
{
    Emitter emitter;
    int seen = -1;
    int calls = 0;
    // The signal carries two arguments; the first slot takes only the int and the second none, so
    // GuardedSlot must pass on just the leading arguments a slot accepts.
    QObject::connect(&emitter, &Emitter::Changed, &emitter, GuardedSlot("takes one", [&](int value) { seen = value; }));
    QObject::connect(&emitter, &Emitter::Changed, &emitter, GuardedSlot("takes none", [&] {
        ++calls;
        throw std::runtime_error("slot failed");
    }));
    // Throws an int rather than an exception class, so the guard must catch anything.
    QObject::connect(&emitter, &Emitter::Changed, &emitter, GuardedSlot("throws anything", [] { throw 42; }));
    // Calling the signal emits it; all three slots are in the emitter's thread, so they run before
    // the call returns, and no exception may get out.
    EXPECT_NO_THROW(emitter.Changed(7, "x"));
    EXPECT_EQ(seen, 7);
    // seen is 7 and calls is 1, so a slot that throws does not stop the slots connected after it.
    EXPECT_EQ(calls, 1);
}

} // namespace

#include "GuiSeamsTest.moc"
