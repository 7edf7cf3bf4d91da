// The plug-in manager: listing a folder with valid and invalid libraries, loading and
// registration, dispatch to the handlers, the order of shutdown, and the refusal of libraries
// that others could have changed.

#include "Dicom/plugin/DcmPlugin.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

class PluginTest : public testing::Test {
protected:
    // Each test gets a fresh plugins folder with mode 0755, because a folder writable by group or
    // others is refused. The fixture plug-ins' event log is pointed at events.txt in the temporary
    // folder.
    void SetUp() override
    {
        plugins = dir / "plugins";
        fs::create_directory(plugins);
        fs::permissions(plugins, fs::perms(0755));
        events = dir / "events.txt";
        setenv("QUENDRA_PLUGIN_TEST_LOG", events.c_str(), 1);
    }
    // The variable is set for the whole process, so it is removed before the tests that follow.
    void TearDown() override { unsetenv("QUENDRA_PLUGIN_TEST_LOG"); }

    // Copies a fixture library into the plug-in folder under the given name.
    fs::path Add(const std::string& fixture, const std::string& as)
    {
        const fs::path target = plugins / as;
        // copy_file fails if the target exists, so each name can be added once per test. Mode 0755
        // keeps the copy from being refused as writable by group or others.
        fs::copy_file(fs::path(PLUGIN_FIXTURE_DIR) / (fixture + ".so"), target);
        fs::permissions(target, fs::perms(0755));
        return target;
    }

    // Declared before the paths, which all point inside it; the folder goes away with the fixture.
    TempDir dir;
    fs::path plugins;
    fs::path events;
};

} // namespace

TEST_F(PluginTest, ListingFindsTheValidLibrariesOnly)
{
    const fs::path valid = Add("valid", "valid.so");
    const fs::path noRegister = Add("noregister", "noregister.so");
    Add("engine0200", "engine0200.so");
    Add("engine0301", "engine0301.so");
    const fs::path text = plugins / "notes.so";
    WriteFile(text, "not a library\n");
    // A valid library with an upper-case extension must not even be opened. Both copies log under
    // the name valid, so the single 'valid unload' counted at the end would be two if it were
    // opened.
    Add("valid", "UPPER.SO");
    WriteFile(plugins / "readme.txt", "text");
    // A folder with a .so name must be skipped, not opened.
    fs::create_directory(plugins / "folder.so");

    LogCapture capture;
    std::list<DcmPlugin::PluginFile> list;
    // A stale entry checks that getPlugins clears the list before filling it.
    list.push_back({}); // cleared first
    DcmPlugin::Manager::getPlugins(plugins.string(), list);

    // Only engine0301.so and valid.so survive. noregister.so lacks registerPlugin, engine0200.so
    // gets the version warning, and notes.so is no library. engine0301.so comes first.
    ASSERT_EQ(list.size(), 2u) << capture.Dump();
    EXPECT_EQ(list.front().path, plugins / "engine0301.so");
    EXPECT_EQ(list.back().path, valid);
    EXPECT_EQ(list.back().name, "valid");
    EXPECT_EQ(list.back().version, "2.5");
    EXPECT_TRUE(list.back().hasConfigDialog);

    EXPECT_TRUE(capture.Has(kDebug, "Find all valid plugins in " + plugins.string()));
    EXPECT_TRUE(capture.Has(kDebug, "Found 2 plugin(s)"));
    EXPECT_TRUE(capture.Has(kWarn, "Plugin '" + noRegister.string() + "' does not export all plugin functionalities"));
    EXPECT_TRUE(capture.Has(kDebug, "DLL '" + noRegister.string() + "' is not a valid Quendra plugin: invalid plugin"));
    EXPECT_TRUE(capture.Has(kWarn, "Unsupported plugin version '2' (only version '3' is supported)"));
    EXPECT_TRUE(capture.Contains(kDebug, "DLL '" + text.string() + "' is not a valid Quendra plugin: "));
    EXPECT_TRUE(capture.Has(kDebug, "File '" + valid.string() + "' is a valid Quendra plugin"));
    // Upper-case extension, other extensions and folders are not looked at.
    EXPECT_FALSE(capture.Contains(kDebug, "UPPER.SO"));
    EXPECT_FALSE(capture.Contains(kDebug, "readme.txt"));
    EXPECT_FALSE(capture.Contains(kDebug, "folder.so"));
    // Every examined library was closed again.
    const auto lines = ReadLines(events);
    // Exactly one unload line shows that valid.so was loaded once for the check and closed again
    // afterwards.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "valid unload"), 1) << capture.Dump();
}

TEST_F(PluginTest, MissingOrEmptyFolderGivesNoPlugins)
{
    // A folder that does not exist and an empty one must behave the same: an empty list and the
    // count line.
    for (const fs::path& folder : {dir / "absent", plugins}) {
        SCOPED_TRACE(folder.string());
        LogCapture capture;
        std::list<DcmPlugin::PluginFile> list;
        DcmPlugin::Manager::getPlugins(folder.string(), list);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(capture.Has(kDebug, "Found 0 plugin(s)"));
    }
}

TEST_F(PluginTest, LoadedHandlersAreCalledAndReleasedBeforeTheLibraryCloses)
{
    const fs::path valid = Add("valid", "valid.so");
    {
        // The manager lives only in this block; leaving it runs the shutdown whose events are
        // checked below.
        DcmPlugin::Manager manager(nullptr);
        LogCapture capture;
        ASSERT_TRUE(manager.loadPlugin(valid.string())) << capture.Dump();
        EXPECT_TRUE(capture.Has(kDebug, "Load plugin " + valid.string()));
        EXPECT_TRUE(capture.Has(kTrace, "Register new plugin " + valid.string()));
        ASSERT_EQ(manager.getHandlerRegistry()->getHandlerCount(), 2u);

        // Loading the same path again registers nothing more.
        EXPECT_TRUE(manager.loadPlugin(valid.string()));
        EXPECT_TRUE(capture.Has(kDebug, "Plugin " + valid.string() + " already registered"));
        EXPECT_EQ(manager.getHandlerRegistry()->getHandlerCount(), 2u);

        DcmDataset dataset;
        // h1 never accepts a dataset, so only h2 logs; the dispatch returns true when a handler
        // took the dataset.
        EXPECT_TRUE(manager.getHandlerRegistry()->handleDataset(7, nullptr, &dataset));
        EXPECT_TRUE(manager.getHandlerRegistry()->handleDataset(8, nullptr, &dataset));
        // A handler's exception leaves the dispatch.
        EXPECT_THROW(manager.getHandlerRegistry()->handleDataset(-1, nullptr, &dataset), std::runtime_error);
    }
    // Handlers are released and then deleted one at a time, h1 before h2, and only then is the
    // library unloaded. The throwing call left no event.
    const std::vector<std::string> expected = {
        "valid h2 handle 7", "valid h2 handle 8", "valid h1 release", "valid h1 delete",
        "valid h2 release",  "valid h2 delete",   "valid unload",
    };
    EXPECT_EQ(ReadLines(events), expected);
}

TEST_F(PluginTest, FailedLoadsAreReportedAndTheOthersStillLoad)
{
    const fs::path throws = Add("registerthrows", "registerthrows.so");
    const fs::path old = Add("engine0200", "engine0200.so");
    const fs::path valid = Add("valid", "valid.so");
    {
        DcmPlugin::Manager manager(nullptr);
        LogCapture capture;
        // registerthrows registers h1 and then throws; the exception's message appears in the
        // error line.
        EXPECT_FALSE(manager.loadPlugin(throws.string()));
        EXPECT_TRUE(capture.Has(kError, "Failed to load plugin: registration failed")) << capture.Dump();
        EXPECT_FALSE(manager.loadPlugin(old.string()));
        EXPECT_TRUE(capture.Has(kError, "Failed to load plugin: invalid plugin")) << capture.Dump();
        // A missing file just fails; no message is checked for it.
        EXPECT_FALSE(manager.loadPlugin((plugins / "absent.so").string()));
        EXPECT_TRUE(manager.loadPlugin(valid.string()));

        // The throwing plug-in stays loaded with the handler it registered before throwing.
        EXPECT_EQ(manager.getPluginCount(), 2u);
        // Three handlers: registerthrows' h1 plus valid's h1 and h2.
        EXPECT_EQ(manager.getHandlerRegistry()->getHandlerCount(), 3u);
        DcmDataset dataset;
        // Association 3 reaches only valid's h2, because both h1 handlers refuse every dataset.
        EXPECT_TRUE(manager.getHandlerRegistry()->handleDataset(3, nullptr, &dataset));
    }
    const auto lines = ReadLines(events);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "valid h2 handle 3"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "registerthrows h1 delete"), 1);
    // Both libraries closed after every handler was deleted.
    const auto lastDelete = std::find(lines.begin(), lines.end(), "valid h2 delete");
    ASSERT_NE(lastDelete, lines.end());
    // Searching from the last delete shows that each library was unloaded after it.
    EXPECT_NE(std::find(lastDelete, lines.end(), "valid unload"), lines.end());
    EXPECT_NE(std::find(lastDelete, lines.end(), "registerthrows unload"), lines.end());
}

TEST_F(PluginTest, LibrariesOthersCouldChangeAreNotLoaded)
{
    // spoil makes the file or folder unsafe, and repair restores it so the next case starts from
    // the mode and owner that SetUp and Add gave. folderBlamed says whether the warning names the
    // folder or the file.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const fs::path& file, const fs::path& folder)> spoil;
        std::function<void(const fs::path& file, const fs::path& folder)> repair;
        bool folderBlamed;
    } cases[] = {
        {"group-writable file", false, [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms(0775)); },
         [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms(0755)); }, false},
        {"world-writable folder", false,
         [](const fs::path&, const fs::path& d) { fs::permissions(d, fs::perms(0757)); },
         [](const fs::path&, const fs::path& d) { fs::permissions(d, fs::perms(0755)); }, true},
        {"file of another user", true,
         [](const fs::path& f, const fs::path&) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
         [](const fs::path& f, const fs::path&) { ASSERT_EQ(chown(f.c_str(), 0, 0), 0); }, false},
        {"folder of another user", true,
         [](const fs::path&, const fs::path& d) { ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0); },
         [](const fs::path&, const fs::path& d) { ASSERT_EQ(chown(d.c_str(), 0, 0), 0); }, true},
    };
    const fs::path valid = Add("valid", "valid.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing an owner needs root. Without it the two chown cases are skipped, but the mode
        // cases still run.
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can give a file away
        c.spoil(valid, plugins);
        LogCapture capture;
        std::list<DcmPlugin::PluginFile> list;
        DcmPlugin::Manager::getPlugins(plugins.string(), list);
        EXPECT_TRUE(list.empty());
        const std::string blamed = c.folderBlamed ? plugins.string() : valid.string();
        // The warning names the path at fault: the plugins folder in the folder cases, the file
        // otherwise.
        EXPECT_TRUE(capture.Contains(kWarn, "Plugin '" + valid.string() + "' skipped: '" + blamed + "' is "))
            << capture.Dump();
        EXPECT_TRUE(capture.Has(kDebug, "DLL '" + valid.string() +
                                            "' is not a valid Quendra plugin: untrusted plugin location"));

        DcmPlugin::Manager manager(nullptr);
        // loadPlugin applies the same check as the listing, so a direct load is refused too.
        EXPECT_FALSE(manager.loadPlugin(valid.string()));
        // Giving ownership back to uid 0 relies on running as root, which the skip above ensures
        // for those cases.
        c.repair(valid, plugins);
    }
    // Repaired, the same file loads.
    DcmPlugin::Manager manager(nullptr);
    // Shows that the refusals came from the spoiled state and not from the file itself.
    EXPECT_TRUE(manager.loadPlugin(valid.string()));
}

// The configuration program may run as another user than the service: a library of the user the
// installed service runs as (User= of its unit) is accepted too; another user's is not.
TEST_F(PluginTest, TheServiceAccountsLibrariesAreAccepted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    // The unit file read by the code under test is placed in this folder for the length of the
    // test.
    const fs::path units = dir / "units";
    fs::create_directory(units);
    setenv("QUENDRA_UNIT_DIR", units.c_str(), 1);
    // Unsets the variable at scope exit, also when an ASSERT returns early.
    struct Unset {
        ~Unset() { unsetenv("QUENDRA_UNIT_DIR"); }
    } unset;
    const fs::path valid = Add("valid", "valid.so");
    // Both the library and its folder belong to uid 4242, so only a service account with that uid
    // can make them acceptable.
    ASSERT_EQ(chown(valid.c_str(), 4242, 4242), 0);
    ASSERT_EQ(chown(plugins.c_str(), 4242, 4242), 0);
    const auto listed = [&] {
        std::list<DcmPlugin::PluginFile> list;
        DcmPlugin::Manager::getPlugins(plugins.string(), list);
        return list.size();
    };
    // No unit, or a unit without User=, leaves root as the only accepted owner, so 0 plug-ins.
    // User=4242 matches the owner, so 1; User=4243 does not, so 0.
    struct Case {
        const char* unit; // null: no unit installed
        std::size_t plugins;
    } cases[] = {
        {nullptr, 0},
        {"", 0}, // no User=: the service runs as root
        {"User=4242\n", 1},
        {"User=4243\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit != nullptr ? c.unit : "no unit");
        // Each case starts without a unit; remove does nothing when the file is absent.
        fs::remove(units / "Quendra.service");
        if (c.unit != nullptr)
            std::ofstream(units / "Quendra.service") << "[Service]\nExecStart=\"/usr/bin/true\"\n" << c.unit;
        LogCapture capture;
        EXPECT_EQ(listed(), c.plugins);
        if (c.plugins == 0) {
            // The refusal warning is checked only in the cases expected to list nothing.
            EXPECT_TRUE(capture.Contains(kWarn, "is not owned by root or the service user")) << capture.Dump();
        }
    }
}

TEST_F(PluginTest, ALinkIsJudgedByWhereItPoints)
{
    // The link lies in a safe folder, but the library it names sits in a world-writable one.
    const fs::path unsafe = dir / "unsafe";
    fs::create_directory(unsafe);
    fs::permissions(unsafe, fs::perms(0777));
    fs::copy_file(fs::path(PLUGIN_FIXTURE_DIR) / "valid.so", unsafe / "valid.so");
    fs::permissions(unsafe / "valid.so", fs::perms(0755));
    // The link itself sits in the 0755 plugins folder, while its target's folder is 0777.
    fs::create_symlink(unsafe / "valid.so", plugins / "valid.so");
    LogCapture capture;
    std::list<DcmPlugin::PluginFile> list;
    DcmPlugin::Manager::getPlugins(plugins.string(), list);
    EXPECT_TRUE(list.empty());
    // The refusal comes from the target's folder, so the check follows the link.
    EXPECT_TRUE(capture.Contains(kWarn, "' is writable by group or others")) << capture.Dump();
}

TEST_F(PluginTest, ExamplePluginCountsWhatItSees)
{
    const fs::path example = plugins / "QuendraExample.so";
    // EXAMPLE_PLUGIN is the built example library; mode 0755 lets it pass the location check.
    fs::copy_file(EXAMPLE_PLUGIN, example);
    fs::permissions(example, fs::perms(0755));
    const fs::path seen = dir / "seen.txt";
    // Set before loading, so the example plug-in writes one line per dataset to seen.txt.
    setenv("QUENDRA_EXAMPLE_PLUGIN_LOG", seen.c_str(), 1);
    {
        DcmPlugin::Manager manager(nullptr);
        ASSERT_TRUE(manager.loadPlugin(example.string()));
        DcmDataset dataset;
        dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
        manager.getHandlerRegistry()->handleDataset(5, nullptr, &dataset);
        // The capture starts after the first dispatch, so the line found comes from the second
        // dataset and shows the running count of 2.
        LogCapture capture;
        manager.getHandlerRegistry()->handleDataset(6, nullptr, &dataset);
        EXPECT_TRUE(capture.Has(kDebug, "Example plugin: dataset 2 (association 6, UID 1.2.3.4)")) << capture.Dump();
    }
    // Unset only after the manager block has ended and the plug-in has been unloaded.
    unsetenv("QUENDRA_EXAMPLE_PLUGIN_LOG");
    // One line per dispatched dataset: the association number and the SOP Instance UID.
    EXPECT_EQ(ReadLines(seen), (std::vector<std::string>{"5 1.2.3.4", "6 1.2.3.4"}));
}
