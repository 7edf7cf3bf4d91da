// config.log: the log the configuration program sets up from its configuration's log settings.

#include "configurator/core/app/ConfiguratorLoggingLogic.h"

#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/AppFolders.h"
#include "common/RouterLog.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// A data folder of its own for each test (the test main's PROGRAMDATA comes back afterwards).
class ConfiguratorLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("PROGRAMDATA"))
            saved_ = value;
        setenv("PROGRAMDATA", root_.path().c_str(), 1);
    }
    void TearDown() override
    {
        log_.reset();
        // The appender would stay until the process ends, on a folder about to be removed.
        dcmtk::log4cplus::Logger::getInstance("router").removeAllAppenders();
        if (saved_)
            setenv("PROGRAMDATA", saved_->c_str(), 1);
        else
            unsetenv("PROGRAMDATA");
    }
    fs::path LogFile() const { return root_.path() / "Quendra" / "log" / "config.log"; }

    // Sets the log up and writes one record with each operation.
    void InitAndWriteAll(const DcmConfiguration& configuration)
    {
        std::string problem;
        log_ = Telvane::InitLogging(&configuration, problem);
        ASSERT_TRUE(log_);
        EXPECT_EQ(problem, "");
        log_->trace("a trace record");
        log_->debug("a debug record");
        log_->info("an info record");
        log_->warning("a warning record");
        log_->error("an error record");
        log_->fatal("a fatal record");
    }

    // The level names of the lines written.
    std::set<std::string> LevelsWritten() const
    {
        static const std::regex line(R"(^\d{6}:\d{6} +(\w+)  .*$)");
        std::set<std::string> levels;
        for (const std::string& text : ReadLines(LogFile())) {
            std::smatch m;
            if (std::regex_match(text, m, line))
                levels.insert(m[1]);
            else
                levels.insert("unparsed: " + text);
        }
        return levels;
    }

    TempDir root_;
    std::optional<std::string> saved_;
    std::unique_ptr<Dicom::DcmLog> log_;
};

} // namespace

TEST_F(ConfiguratorLog, TheLevelDecidesWhatIsWritten)
{
    struct Case {
        int level;
        std::set<std::string> written;
    };
    const Case cases[] = {
        {30000, {"WARN", "ERROR", "FATAL"}}, // the default: no debug lines, error lines
        {0, {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"}},
        {40000, {"ERROR", "FATAL"}},
        {60000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("loglevel " + std::to_string(c.level));
        fs::remove(LogFile());
        DcmConfiguration configuration;
        configuration.loglevel = c.level;
        InitAndWriteAll(configuration);
        EXPECT_TRUE(fs::exists(LogFile())); // opened (created empty) even when nothing is written
        EXPECT_EQ(LevelsWritten(), c.written);
        const bool debug = c.level <= 10000;
        EXPECT_EQ(ReadFile(LogFile()).find("  Logging initialized\n") != std::string::npos, debug);
    }
}

TEST_F(ConfiguratorLog, LinesHaveTheDateTimeLevelLayout)
{
    DcmConfiguration configuration;
    configuration.loglevel = 0;
    InitAndWriteAll(configuration);
    const auto lines = ReadLines(LogFile());
    ASSERT_EQ(lines.size(), 7u) << ReadFile(LogFile());
    const std::string stamp = R"(\d{2}[01]\d[0-3]\d:[0-2]\d[0-5]\d[0-5]\d)";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "  DEBUG  Logging initialized"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "  TRACE  a trace record"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + "   INFO  an info record"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(stamp + "   WARN  a warning record"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(stamp + "  FATAL  a fatal record"))) << lines[6];
}

// Code shared with the router logs to the logger "router" directly and lands in the same file;
// the toolkit's own loggers report errors only and are not written to the file.
TEST_F(ConfiguratorLog, SharedCodeLogsIntoTheSameFileAndTheToolkitStaysOut)
{
    DcmConfiguration configuration;
    configuration.loglevel = 30000;
    InitAndWriteAll(configuration);
    LogAtLevel(LogLevels::kError, "AETitle not valid (empty)");
    LogAtLevel(LogLevels::kInfo, "not at this level");
    OFLogger toolkit = OFLog::getLogger("dcmtk.dcmnet");
    EXPECT_EQ(toolkit.getChainedLogLevel(), OFLogger::ERROR_LOG_LEVEL);
    OFLOG_ERROR(toolkit, "a toolkit error");

    const std::string text = ReadFile(LogFile());
    EXPECT_NE(text.find("  ERROR  AETitle not valid (empty)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not at this level"), std::string::npos) << text;
    EXPECT_EQ(text.find("a toolkit error"), std::string::npos) << text;
}

// Both rolling kinds append to an existing file; size rolling keeps logmaxcount backups once the
// file passes logmaxsize (the library raises sizes below 200 KiB to that minimum, and a count of
// 0 to 1).
TEST_F(ConfiguratorLog, RollingBySizeOrDaily)
{
    struct Case {
        const char* name;
        int mode, maxSize, maxCount;
        size_t bytes;    // written after the set-up
        bool rolledOver; // config.log.1 exists
    };
    const Case cases[] = {
        {"size, one backup", 0, 204800, 1, 300000, true},
        {"size, no backup asked: the library keeps one all the same", 0, 204800, 0, 300000, true},
        {"size below the library minimum", 0, 1000, 1, 100000, false},
        {"daily", 1, 204800, 1, 300000, false},
    };
    const std::string record(999, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.reset();
        dcmtk::log4cplus::Logger::getInstance("router").removeAllAppenders();
        fs::remove_all(LogFile().parent_path());
        fs::create_directories(LogFile().parent_path());
        WriteFile(LogFile(), "an earlier line\n");
        DcmConfiguration configuration;
        configuration.loglevel = 0;
        configuration.logmode = c.mode;
        configuration.logmaxsize = c.maxSize;
        configuration.logmaxcount = c.maxCount;
        std::string problem;
        log_ = Telvane::InitLogging(&configuration, problem);
        ASSERT_TRUE(log_);
        const std::string before = ReadFile(LogFile());
        EXPECT_EQ(before.rfind("an earlier line\n", 0), 0u) << before.substr(0, 200);
        for (size_t written = 0; written < c.bytes; written += record.size() + 20)
            log_->info(record);
        log_->info("the last record");
        EXPECT_EQ(fs::exists(LogFile().string() + ".1"), c.rolledOver);
        EXPECT_NE(ReadFile(LogFile()).find("the last record"), std::string::npos);
        if (c.rolledOver) {
            EXPECT_LT(fs::file_size(LogFile()), fs::file_size(LogFile().string() + ".1"));
        }
        if (c.mode == 0 && !c.rolledOver && c.maxSize >= 204800) {
            EXPECT_LT(fs::file_size(LogFile()), 204800u); // cut when it passed the size
        }
    }
}

// Without router.xml the configuration keeps its defaults (size rolling, level WARN) and the
// sheet's error record is written while its debug records are not.
TEST_F(ConfiguratorLog, WithoutRouterXmlTheDefaultsApply)
{
    DcmConfiguration configuration;
    ASSERT_FALSE(configuration.ReadXMLConfiguration((root_.path() / "Quendra" / "conf" / "router.xml").string()));
    std::string problem;
    log_ = Telvane::InitLogging(&configuration, problem);
    ASSERT_TRUE(log_);
    log_->debug("Load configuration from: somewhere");
    log_->error("Failed to initialize configuration");
    const std::string text = ReadFile(LogFile());
    EXPECT_NE(text.find("  ERROR  Failed to initialize configuration\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("DEBUG"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(LogFile().string() + ".1"));
}

TEST_F(ConfiguratorLog, NoConfigurationNoLog)
{
    std::string problem = "left over";
    EXPECT_EQ(Telvane::InitLogging(nullptr, problem), nullptr);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(fs::exists(LogFile()));
}

// A log folder that cannot be created (a file stands in its way, which stops root too) is
// reported once; the log object still works and writes no file.
TEST_F(ConfiguratorLog, ALogFolderThatCannotBeCreatedLeavesAWorkingLogWithoutFile)
{
    const fs::path folder = root_.path() / "Quendra" / "log";
    for (const fs::path& blocker : {folder, folder.parent_path()}) {
        SCOPED_TRACE("a file at " + blocker.string());
        fs::remove_all(folder.parent_path());
        fs::create_directories(blocker.parent_path());
        WriteFile(blocker, "not a folder");
        DcmConfiguration configuration;
        configuration.loglevel = 0;
        std::string problem;
        log_ = Telvane::InitLogging(&configuration, problem);
        ASSERT_TRUE(log_);
        EXPECT_EQ(problem.rfind("The log folder '" + folder.string() + "' cannot be created: ", 0), 0u) << problem;
        EXPECT_NE(problem.find("\nThe configuration program runs without a log file."), std::string::npos) << problem;
        log_->error("still usable");
        EXPECT_EQ(ReadFile(blocker), "not a folder");
    }
}
