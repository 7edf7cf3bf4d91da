// "Plugins" on the offscreen platform with real plug-in libraries built by the test tree: which
// files get a row, when "Options" applies, a plug-in's Qt dialog changing the configuration (and
// the change saved), plug-ins unloaded after each use, failures swallowed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "configurator/ui/pages/CConfiguratorPagePlugins.h"
#include "support/GuiTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/log/DcmLog.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
namespace fs = std::filesystem;

namespace {

// Level numbers compared against captured records below; DEBUG and WARN lines use these values.
constexpr int kDebug = 10000;
constexpr int kWarn = 30000;

// The program's log as the sheet hands it over: records the lines given to it.
class RecordingLog : public Dicom::DcmLog {
public:
    void setLevel(int, const std::string) override {}
    void trace(const std::string message) override { lines.push_back("TRACE " + message); }
    void debug(const std::string message) override { lines.push_back("DEBUG " + message); }
    void info(const std::string message) override { lines.push_back("INFO " + message); }
    void warning(const std::string message) override { lines.push_back("WARN " + message); }
    void error(const std::string message) override { lines.push_back("ERROR " + message); }
    void fatal(const std::string message) override { lines.push_back("FATAL " + message); }
    std::vector<std::string> lines;
};

struct PluginsPageTest : testing::Test {
    void SetUp() override
    {
        TestSupport::EnsureGuiApplication();
        plugins = dir / "plugins";
        fs::create_directory(plugins);
        // The mode is set explicitly so the folder's permissions do not depend on the process
        // umask.
        fs::permissions(plugins, fs::perms(0755));
    }

    // Copies a fixture library into the plug-in folder under the given name.
    fs::path Add(const std::string& fixture, const std::string& as)
    {
        const fs::path target = plugins / as;
        // Copying gives each test its own file under the chosen name, so the a-, b-, c- prefixes
        // fix the listing order. Mode 0755 keeps the copy from being skipped as writable by group
        // or others.
        fs::copy_file(fs::path(PAGE_PLUGIN_DIR) / (fixture + ".so"), target);
        fs::permissions(target, fs::perms(0755));
        return target;
    }

    // The page shown once on the configuration, its list filled from the folder.
    std::unique_ptr<CConfiguratorPagePlugins> Page(Dicom::DcmLog* log = nullptr)
    {
        // Folder and configuration are set before enter, which builds the list from the folder. A
        // null log is passed unless a test wants the page's messages.
        auto page = std::make_unique<CConfiguratorPagePlugins>(services, log);
        page->SetPluginsFolder(plugins);
        page->SetConfiguration(&configuration);
        page->resize(560, 300);
        page->enter();
        return page;
    }

    static QStringList Rows(QTreeWidget& list, int column)
    {
        QStringList texts;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            texts << list.topLevelItem(row)->text(column);
        return texts;
    }

    static void Select(QTreeWidget& list, std::initializer_list<int> rows)
    {
        list.clearSelection();
        for (int row : rows)
            list.topLevelItem(row)->setSelected(true);
    }

    // True while the library is mapped into this process.
    static bool Loaded(const fs::path& library)
    {
        // On Linux, /proc/self/maps lists the files mapped into the process, so finding the
        // library's path there means it is still loaded.
        std::ifstream maps("/proc/self/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find(library.string()) != std::string::npos;
    }

    // Closes the plug-in's modal dialog once it shows, after typing into its field.
    void AnswerPluginDialog(const QString& aetitle, bool ok)
    {
        // A 10 ms timer, parented to the application, because the dialog's exec blocks the click.
        // The timer fires inside that modal loop and ignores any modal widget not named
        // pluginDialog.
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, aetitle, ok, this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal->objectName() != "pluginDialog")
                return;
            // Stopped and deleted at once, so one call answers exactly one dialog.
            timer->stop();
            timer->deleteLater();
            dialogTitle = modal->windowTitle();
            // Text is typed before either button, so the cancel case shows that text typed into a
            // rejected dialog is discarded.
            modal->findChild<QLineEdit*>("aetitle")->setText(aetitle);
            if (ok)
                static_cast<QDialog*>(modal)->accept();
            else
                static_cast<QDialog*>(modal)->reject();
        });
        timer->start();
    }

    TestSupport::TempDir dir;
    fs::path plugins;
    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    PageServices services{prompter, files, launcher};
    // Title of the last dialog answered, cleared by tests between answers.
    QString dialogTitle;
};

} // namespace

// Only a- and b- get rows: c-noshow lacks exports, d-writable is group-writable and e-text is not
// a library. Each outcome is checked in the log.
TEST_F(PluginsPageTest, ListsTheValidPluginsOnly)
{
    const fs::path withDialog = Add("withdialog", "a-withdialog.so");
    Add("nodialog", "b-nodialog.so");
    const fs::path noShow = Add("noshow", "c-noshow.so");
    const fs::path writable = Add("withdialog", "d-writable.so");
    fs::permissions(writable, fs::perms(0775));
    // Text under a library file name, to show that a file that fails to load is logged at DEBUG
    // only.
    std::ofstream(plugins / "e-text.so") << "not a library\n";

    TestSupport::LogCapture log;
    auto page = Page();
    QTreeWidget& list = Control<QTreeWidget>(*page, ControlNames::Plugins::kList);
    EXPECT_EQ(Rows(list, 0), QStringList({"withdialog", "nodialog"}));
    EXPECT_EQ(Rows(list, 1), QStringList({"1.4.2", "1.4.2"}));
    EXPECT_EQ(Rows(list, 2).front(), QString::fromStdString(withDialog.string()));
    EXPECT_TRUE(log.Has(kWarn, "Plugin '" + noShow.string() + "' does not export all plugin functionalities"))
        << log.Dump();
    EXPECT_TRUE(log.Contains(kWarn, "Plugin '" + writable.string() + "' skipped: '" + writable.string() +
                                        "' is writable by group or others"))
        << log.Dump();
    EXPECT_TRUE(log.Contains(kDebug, "e-text.so' is not a valid Quendra plugin: ")) << log.Dump();

    QHeaderView& header = *list.header();
    EXPECT_EQ(list.headerItem()->text(0), "Name");
    EXPECT_EQ(list.headerItem()->text(1), "Version");
    EXPECT_EQ(list.headerItem()->text(2), "File");
    // Column widths 180, 100 and 200 are fixed.
    EXPECT_EQ(header.sectionSize(0), 180);
    EXPECT_EQ(header.sectionSize(1), 100);
    EXPECT_EQ(header.sectionSize(2), 200);
    // A click on a header leaves the order; the list is built once.
    page->show();
    // A click 5 pixels into the first header section leaves the rows unchanged, so a header click
    // does not sort the list.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(header.sectionPosition(0) + 5, 5));
    EXPECT_EQ(Rows(list, 0), QStringList({"withdialog", "nodialog"}));
    fs::remove(plugins / "b-nodialog.so");
    page->leave();
    page->enter();
    // Still two rows after a file is removed and the page re-entered, so enter does not rebuild
    // the list.
    EXPECT_EQ(list.topLevelItemCount(), 2);
    Select(list, {0});
    TestSupport::SaveScreenshot(*page, "plugins-page");
}

// A library that was valid when the folder was searched but fails when it is loaded again for its
// row is reported and left out.
TEST_F(PluginsPageTest, APluginThatFailsOnItsSecondLoadGetsNoRow)
{
    // The environment variable is set only while Page builds the list and points the fixture at a
    // counter file in the temporary folder. The other plug-in still gets its row.
    const fs::path once = Add("once", "a-once.so");
    Add("nodialog", "b-nodialog.so");
    const fs::path counter = dir / "counter";
    setenv("QUENDRA_PAGE_PLUGIN_COUNTER", counter.c_str(), 1);
    RecordingLog log;
    auto page = Page(&log);
    unsetenv("QUENDRA_PAGE_PLUGIN_COUNTER");
    EXPECT_EQ(Rows(Control<QTreeWidget>(*page, ControlNames::Plugins::kList), 0), QStringList({"nodialog"}));
    // Exactly one line reaches the given log, an ERROR naming the file, and the row is left out.
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"ERROR Failed to load plugin " + once.string() + " (ignored): invalid plugin"});
}

TEST_F(PluginsPageTest, EmptyOrMissingFolderLeavesTheListEmpty)
{
    // The first pass uses the empty folder and the second removes it; SCOPED_TRACE labels which
    // pass failed. Both log the same DEBUG message, and with no rows Options stays disabled.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "empty" : "missing");
        if (!exists)
            fs::remove(plugins);
        TestSupport::LogCapture log;
        auto page = Page();
        EXPECT_EQ(Control<QTreeWidget>(*page, ControlNames::Plugins::kList).topLevelItemCount(), 0);
        EXPECT_FALSE(Control<QPushButton>(*page, ControlNames::Plugins::kOptions).isEnabled());
        EXPECT_TRUE(log.Has(kDebug, "No plugins found in " + plugins.string())) << log.Dump();
    }
}

TEST_F(PluginsPageTest, OptionsOnlyForOneSelectedPluginWithADialog)
{
    Add("withdialog", "a-withdialog.so");
    const fs::path noDialog = Add("nodialog", "b-nodialog.so");
    auto page = Page();
    QTreeWidget& list = Control<QTreeWidget>(*page, ControlNames::Plugins::kList);
    QPushButton& options = Control<QPushButton>(*page, ControlNames::Plugins::kOptions);
    EXPECT_FALSE(options.isEnabled());

    // Options is enabled only when exactly one row is selected and that plug-in has a dialog.
    Select(list, {0});
    EXPECT_TRUE(options.isEnabled());
    Select(list, {0, 1});
    EXPECT_FALSE(options.isEnabled());
    Select(list, {1});
    EXPECT_FALSE(options.isEnabled());

    // A double click on the plug-in without a dialog does nothing.
    page->show();
    const QRect rect = list.visualItemRect(list.topLevelItem(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    // A click then a double click on the row without a dialog leaves one row selected, the
    // configuration at its default title and the library unmapped.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(configuration.aetitle, "VEDAZORIV");
    EXPECT_FALSE(Loaded(noDialog));
}

TEST_F(PluginsPageTest, APluginsDialogChangesTheConfigurationAndIsUnloadedAfterwards)
{
    const fs::path withDialog = Add("withdialog", "a-withdialog.so");
    auto page = Page();
    QTreeWidget& list = Control<QTreeWidget>(*page, ControlNames::Plugins::kList);
    EXPECT_FALSE(Loaded(withDialog)); // listing loads and unloads again
    Select(list, {0});

    // CANCEL in the plug-in's dialog: nothing changes.
    AnswerPluginDialog("IGNORED", false);
    Control<QPushButton>(*page, ControlNames::Plugins::kOptions).click();
    EXPECT_EQ(dialogTitle, "withdialog");
    EXPECT_EQ(configuration.aetitle, "VEDAZORIV");

    // OK through a double click: the change is the sheet's, saved with everything else.
    dialogTitle.clear();
    AnswerPluginDialog("FROMPLUGIN", true);
    page->show();
    // A double click on the row opens the same dialog as Options. OK stores the typed title in the
    // configuration and unloads the library again.
    const QPoint first = list.visualItemRect(list.topLevelItem(0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(dialogTitle, "withdialog");
    EXPECT_EQ(configuration.aetitle, "FROMPLUGIN");
    EXPECT_FALSE(Loaded(withDialog));

    // Saving and rereading the XML file shows the dialog changed the configuration object itself.
    const fs::path saved = dir / "router.xml";
    ASSERT_TRUE(configuration.SaveXMLConfiguration(saved.string()));
    DcmConfiguration reread;
    ASSERT_TRUE(reread.ReadXMLConfiguration(saved.string()));
    EXPECT_EQ(reread.aetitle, "FROMPLUGIN");
}

TEST_F(PluginsPageTest, FailuresOfAPluginsDialogAreSwallowed)
{
    Add("throws", "a-throws.so");
    const fs::path vanishing = Add("withdialog", "b-vanishing.so");
    auto page = Page();
    QTreeWidget& list = Control<QTreeWidget>(*page, ControlNames::Plugins::kList);
    ASSERT_EQ(list.topLevelItemCount(), 2);

    TestSupport::LogCapture log;
    Select(list, {0});
    // The throwing plug-in and the removed file both fail inside the click without escaping it.
    Control<QPushButton>(*page, ControlNames::Plugins::kOptions).click(); // the plug-in throws
    // A library removed after the list was built no longer loads.
    fs::remove(vanishing);
    Select(list, {1});
    Control<QPushButton>(*page, ControlNames::Plugins::kOptions).click();
    // Every record is below 40000, so neither failure is logged at that level or above. The
    // configuration and both rows are unchanged.
    for (const auto& record : log.Records())
        EXPECT_LT(record.level, 40000) << record.message;
    EXPECT_EQ(configuration.aetitle, "VEDAZORIV");
    EXPECT_EQ(list.topLevelItemCount(), 2);
}
