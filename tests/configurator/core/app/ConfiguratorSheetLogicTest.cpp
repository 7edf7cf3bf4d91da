// The sheet's work without windows: the five checks in their order, which pages the save asks,
// and reading and writing router.xml, also when its folder cannot be made or the file cannot be
// written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "configurator/core/app/ConfiguratorSheetLogic.h"
#include "configurator/core/app/SheetPage.h"
#include "support/EntityBuilder.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

using TestSupport::Entity;

namespace {

namespace fs = std::filesystem;
using namespace Telvane;

// Keeps every message with its level in front, so a test can compare the exact sequence of log
// lines that one or more calls produced.
struct RecordingLog : SheetLog {
    void Debug(const std::string& message) override { lines.push_back("DEBUG " + message); }
    void Warn(const std::string& message) override { lines.push_back("WARN " + message); }
    void Error(const std::string& message) override { lines.push_back("ERROR " + message); }
    std::vector<std::string> lines;
};

// Stands in for a sheet page: `shown` decides whether a save looks at the page at all, `accept` is
// what `leave` answers, and the two counters record how often a save asked the page and reloaded
// it.
struct FakePage : SheetPage {
    bool shown = false;
    bool accept = true;
    int asked = 0;
    int reloaded = 0;
    bool wasShown() const override { return shown; }
    void reload() override { ++reloaded; }
    bool leave() override
    {
        ++asked;
        return accept;
    }
};

// A configuration that passes every check: one entity that may call itself.
void MakeValid(DcmConfiguration& configuration)
{
    const DcmEntity entity = Entity("PACS").Alias("pacs").Host("127.0.0.1");
    configuration.entities.AddEntityWithAccess(entity);
}

// Each case breaks exactly one check and makes every check before it pass, so the expected text
// and page show both the order of the checks and that the first failure is the one reported.
TEST(ConfiguratorSheetFlowTest, ChecksRunInOrderAndNameThePageThatFixesThem)
{
    // `setup` builds the configuration from an empty one; `text` and `page` are the problem the
    // first failing check must report.
    struct Case {
        const char* name;
        void (*setup)(DcmConfiguration&);
        const char* text;
        int page;
    };
    const Case cases[] = {
        {"no modality", [](DcmConfiguration&) {}, "There are no modalities defined.", kPageEntities},
        {"no access entry",
         [](DcmConfiguration& c) {
             MakeValid(c);
             // The entity stays but loses its access entry, so the modality check passes and the
             // access check is the first to fail.
             c.entities.accesslist.clear();
         },
         "There are no access rights defined.", kPageAccess},
        // Forwarding is tested before the mapping, whatever else is wrong after it.
        {"forwarding and mapping without rules",
         [](DcmConfiguration& c) {
             MakeValid(c);
             c.enableforward = true;
             c.enableattributes = true;
             c.enableaemapping = true;
         },
         "Forwarding is enabled but there are no forward rules defined.", kPageForward},
        {"attribute rules before the mapping",
         [](DcmConfiguration& c) {
             MakeValid(c);
             c.enableattributes = true;
             c.enableaemapping = true;
         },
         "Attribute modifications are enabled but there are no rules defined.", kPageAttributes},
        {"mapping without entries",
         [](DcmConfiguration& c) {
             MakeValid(c);
             c.enableaemapping = true;
         },
         "AE title mapping is enabled but there are no rules defined.", kPageAEMapping},
    };
    // Each case starts from a freshly built configuration, so no setup leaks into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmConfiguration configuration;
        c.setup(configuration);
        const auto problem = CheckConfiguration(configuration);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->text, c.text);
        EXPECT_EQ(problem->page, c.page);
    }

    // With mapping enabled and one mapping entry, all five checks pass and no problem is returned.
    DcmConfiguration valid;
    MakeValid(valid);
    valid.enableaemapping = true;
    valid.aemapping.AddEntry("IN", "OUT");
    EXPECT_FALSE(CheckConfiguration(valid).has_value());
}

// The same three pages are used for three saves in a row, so the counters add up across the calls:
// the values checked at the end are totals.
TEST(ConfiguratorSheetFlowTest, SaveAsksOnlyShownPagesInOrderAndStopsAtTheFirstRefusal)
{
    TestSupport::TempDir dir;
    const fs::path file = dir / "router.xml";
    RecordingLog log;
    DcmConfiguration configuration;

    // A failed check asks no page and writes nothing.
    FakePage neverShown, refusing, after;
    refusing.shown = true;
    refusing.accept = false;
    after.shown = true;
    std::vector<SheetPage*> pages{&neverShown, &refusing, &after};
    // The 2 marks the page at index 2 as the current one, as the reload counts below confirm. The
    // lambda supplies the target path and is called only when the save needs it.
    SaveOutcome outcome = SaveAndExit(
        configuration, pages, 2, [&] { return file; }, log);
    // An empty configuration fails the first check, no modality, before any page is consulted.
    EXPECT_EQ(outcome.step, SaveStep::CheckFailed);
    EXPECT_EQ(outcome.problem.page, kPageEntities);
    EXPECT_EQ(refusing.asked, 0);

    MakeValid(configuration);
    outcome = SaveAndExit(
        configuration, pages, 2, [&] { return file; }, log);
    // The refusal stops the walk at index 1. The page before it is skipped because it was never
    // shown, and the page after it is never reached. Nothing is written.
    EXPECT_EQ(outcome.step, SaveStep::PageRefused);
    EXPECT_EQ(outcome.page, 1);
    EXPECT_EQ(neverShown.asked, 0);
    EXPECT_EQ(after.asked, 0);
    EXPECT_FALSE(fs::exists(file));

    refusing.accept = true;
    outcome = SaveAndExit(
        configuration, pages, 2, [&] { return file; }, log);
    // `refusing` has now been asked twice, once per save that reached it, and `after` once.
    EXPECT_EQ(outcome.step, SaveStep::Saved);
    EXPECT_EQ(neverShown.asked, 0);
    EXPECT_EQ(after.asked, 1);
    // A shown page that is not current takes the configuration's values before it stores; the
    // current one stores what it shows.
    EXPECT_EQ(neverShown.reloaded, 0);
    // Two reloads, one for each save that got past the checks. `after` is current and `neverShown`
    // was never shown, so neither reloads.
    EXPECT_EQ(refusing.reloaded, 2);
    EXPECT_EQ(after.reloaded, 0);
    ASSERT_TRUE(fs::exists(file));
    // The written file may be read and written by its owner only, mode 0600, with no group or
    // other bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The log was shared by all three saves, yet it holds only these two lines, so the failed
    // check and the refusal log nothing.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"DEBUG Save configuration to: " + file.string(), "DEBUG Configuration saved"}));

    DcmConfiguration reread;
    // Reading the file back proves the saved XML is complete enough for the reader to find the
    // entity.
    ASSERT_TRUE(reread.ReadXMLConfiguration(file.string()));
    EXPECT_TRUE(reread.entities.HasEntity("PACS"));
}

TEST(ConfiguratorSheetFlowTest, FailedSavesAreReportedAndLeaveTheOldFile)
{
    TestSupport::TempDir dir;
    DcmConfiguration configuration;
    MakeValid(configuration);

    // A folder where router.xml should be.
    RecordingLog log;
    // A directory under the file's name makes the write fail without touching anything else.
    fs::create_directory(dir / "router.xml");
    EXPECT_FALSE(SaveConfiguration(
        configuration, [&] { return dir / "router.xml"; }, log));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "ERROR Failed to save configuration");
    // The failed save neither removes nor replaces what was already at the path.
    EXPECT_TRUE(fs::is_directory(dir / "router.xml"));

    // The configuration folder cannot be made at save time: a failure, no exception.
    RecordingLog folderLog;
    // The path supplier throws the way a failed `create_directories` would; `SaveConfiguration`
    // must catch it and return false.
    const auto noFolder = []() -> fs::path {
        throw fs::filesystem_error("create_directories", fs::path("/proc/conf"),
                                   std::make_error_code(std::errc::permission_denied));
    };
    EXPECT_FALSE(SaveConfiguration(configuration, noFolder, folderLog));
    // Exactly two lines: first one naming the folder that failed, then the general failure
    // message.
    ASSERT_EQ(folderLog.lines.size(), 2u);
    EXPECT_NE(folderLog.lines[0].find("/proc/conf"), std::string::npos);
    EXPECT_EQ(folderLog.lines[1], "ERROR Failed to save configuration");
}

TEST(ConfiguratorSheetFlowTest, LoadingReportsAMissingFileAndAFolderThatCannotBeMade)
{
    TestSupport::TempDir dir;
    RecordingLog log;
    DcmConfiguration configuration;
    // The file is missing but the supplier returned normally, so `loaded` is false and
    // `folderError` stays empty.
    LoadResult result = LoadConfiguration(configuration, [&] { return dir / "router.xml"; });
    EXPECT_FALSE(result.loaded);
    EXPECT_TRUE(result.folderError.empty());
    // `LogLoadResult` turns the result into a debug line with the path, followed by the error
    // line.
    LogLoadResult(result, log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DEBUG Load configuration from: " + (dir / "router.xml").string(),
                                                   "ERROR Failed to initialize configuration"}));

    DcmConfiguration defaults;
    // When the supplier throws, `folderError` carries the quoted path and the system's text for
    // the error code.
    result = LoadConfiguration(defaults, []() -> fs::path {
        throw fs::filesystem_error("create_directories", fs::path("/data/Quendra/conf"),
                                   std::make_error_code(std::errc::read_only_file_system));
    });
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.folderError.find("\"/data/Quendra/conf\""), std::string::npos);
    EXPECT_NE(result.folderError.find("Read-only file system"), std::string::npos);
    // A failed load leaves the configuration with its default AE title.
    EXPECT_EQ(defaults.aetitle, "VEDAZORIV");

    // A file written by the sheet is read back.
    MakeValid(configuration);
    configuration.aetitle = "ROUTER_1";
    // This is a round trip: a file written by `SaveConfiguration` is read back by
    // `LoadConfiguration` with the changed title intact.
    ASSERT_TRUE(SaveConfiguration(
        configuration, [&] { return dir / "router.xml"; }, log));
    DcmConfiguration reread;
    result = LoadConfiguration(reread, [&] { return dir / "router.xml"; });
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(reread.aetitle, "ROUTER_1");
}

} // namespace
