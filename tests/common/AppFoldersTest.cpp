/*
 * Tests how the application finds its folders: the program-data root read from the PROGRAMDATA
 * variable, the data folder below it with its conf, log and temp subfolders, the files placed in
 * them, and the executable and plugins folders. ProgramDataOverride saves the variable when it is
 * built and restores or unsets it when destroyed, so each test can point it elsewhere. The
 * AppFolders fixture aims it at a fresh temporary root in SetUp. Root lookup failures come back as
 * std::error_code values in the path error category, while failures to create a data subfolder
 * throw std::filesystem_error.
 */
#include "common/AppFolders.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// Points PROGRAMDATA somewhere else for one test and puts the test main's value back afterwards.
class ProgramDataOverride {
public:
    ProgramDataOverride()
    {
        // getenv returns null when the variable is unset; saved_ then stays empty, so the
        // destructor unsets the variable instead of setting an empty value.
        if (const char* value = std::getenv("PROGRAMDATA"))
            saved_ = value;
    }
    ~ProgramDataOverride()
    {
        if (saved_)
            setenv("PROGRAMDATA", saved_->c_str(), 1);
        else
            unsetenv("PROGRAMDATA");
    }
    // An empty optional unsets the variable, which is not the same as setting it to an empty
    // string; the table below tests both.
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            setenv("PROGRAMDATA", value->c_str(), 1);
        else
            unsetenv("PROGRAMDATA");
    }

private:
    std::optional<std::string> saved_;
};

// root_ is declared before env_, so env_ is destroyed first and restores PROGRAMDATA before the
// temporary root is removed.
class AppFolders : public ::testing::Test {
protected:
    // Points PROGRAMDATA at the temporary root, so every data path in these tests lies under
    // root_.
    void SetUp() override { env_.Set(root_.path().string()); }
    TempDir root_;
    ProgramDataOverride env_;
};

} // namespace

TEST(KnownFolder, ProgramDataFromTheEnvironment)
{
    TempDir dir;
    WriteFile(dir / "file", "x");
    struct Case {
        std::optional<std::string> programData;
        int code;           // PathError code, 0 for success
        std::string folder; // expected result when code is 0
    };
    // Unset and empty both fall back to /var/lib. The fourth case shows the result is normalized:
    // dir/x/../norm/ becomes dir/norm, without the trailing separator. A relative value gives code
    // 1, and a file, or a path below a file, gives code 3; each failure leaves the result empty.
    const std::vector<Case> cases = {
        {std::nullopt, 0, "/var/lib"},
        {"", 0, "/var/lib"},
        {(dir / "new" / "deeper").string(), 0, (dir / "new" / "deeper").string()}, // created
        {(dir / "x" / ".." / "norm").string() + "/", 0, (dir / "norm").string()},
        {"relative/folder", 1, ""},
        {(dir / "file").string(), 3, ""},           // not a folder
        {(dir / "file" / "below").string(), 3, ""}, // cannot be created
    };
    // One override serves the whole table: each Set replaces the previous case's value, and the
    // destructor restores the original once.
    ProgramDataOverride env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programData.value_or("(unset)"));
        env.Set(c.programData);
        std::error_code error;
        const fs::path folder = GetProgramDataFolder(error);
        EXPECT_EQ(error.value(), c.code) << c.programData.value_or("(unset)");
        EXPECT_EQ(folder.string(), c.folder) << c.programData.value_or("(unset)");
        if (c.code == 0) {
            // A successful lookup also creates the folder, as the "created" case shows.
            EXPECT_TRUE(fs::is_directory(folder));
        } else {
            // Compares addresses: the category is a single object, so equal addresses mean the
            // code belongs to the path error category.
            EXPECT_EQ(&error.category(), &GetPathErrorCategory());
        }
    }
    std::error_code error;
    // Code 2 is the category's "not present on this system" text.
    EXPECT_TRUE(GetKnownFolderPath(static_cast<Platform::KnownFolderId>(42), error).empty());
    EXPECT_EQ(error.value(), 2);
}

TEST(KnownFolder, PathErrorCategoryTexts)
{
    const PathErrorCategory& category = GetPathErrorCategory();
    // Two calls return the same object, which the address comparisons in the other test depend on.
    EXPECT_EQ(&category, &GetPathErrorCategory());
    EXPECT_STREQ(category.name(), "PathError");
    // Only codes 1 to 3 have texts; 0, 4 and negative codes all give the fallback.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "The folder id used does not have a path."},
        {2, "The folder id is not present on this system."},
        {3, "Unknown error."},
        {0, "(unrecognized error)"},
        {4, "(unrecognized error)"},
        {-1, "(unrecognized error)"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(std::error_code(code, category).message(), text) << code;
}

TEST_F(AppFolders, DataFolderAndItsSubFolders)
{
    const fs::path data = root_.path() / "Quendra";
    // With false the path is only computed and nothing is created.
    EXPECT_EQ(GetDataFolder("", false), data);
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(GetTempFolder(false), data / "temp");
    EXPECT_FALSE(fs::exists(data / "temp")); // asked without creation

    struct Case {
        fs::path (*function)(bool);
        const char* sub;
    };
    // Each getter is called twice with creation on: the first call creates the subfolder, the
    // second finds it present and still returns the same path.
    for (const Case& c : {Case{GetConfFolder, "conf"}, Case{GetLogFolder, "log"}, Case{GetTempFolder, "temp"}}) {
        SCOPED_TRACE(c.sub);
        EXPECT_EQ(c.function(true), data / c.sub);
        EXPECT_TRUE(fs::is_directory(data / c.sub));
        EXPECT_EQ(c.function(true), data / c.sub); // existing: still fine
    }
    // The data folder exists by now as the parent of the subfolders, and asking to create it again
    // still succeeds.
    EXPECT_EQ(GetDataFolder("", true), data);
}

TEST_F(AppFolders, FilesCreateTheirFolders)
{
    const fs::path data = root_.path() / "Quendra";
    struct Case {
        fs::path (*function)();
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {GetConfigurationFile, data / "conf" / "router.xml"},
        {GetLogFile, data / "log" / "router.log"},
        {GetConfiguratorLogFile, data / "log" / "config.log"},
        {GetPluginConfigurationFile, data / "conf" / "plugin.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        // Removing the data folder before each case shows that the file getter itself creates the
        // parent folder.
        fs::remove_all(data);
        EXPECT_EQ(c.function(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected.parent_path())) << c.expected;
        EXPECT_FALSE(fs::exists(c.expected)) << c.expected; // only the folder is made
    }
}

TEST_F(AppFolders, CreationFailureThrowsAndNoDataFolderDegrades)
{
    // A plain file where the data folder belongs makes every folder creation below it fail.
    WriteFile(root_ / "Quendra", "a file where the data folder belongs");
    EXPECT_THROW(GetLogFolder(true), fs::filesystem_error);
    EXPECT_THROW(GetConfigurationFile(), fs::filesystem_error);
    EXPECT_EQ(GetLogFolder(false), root_.path() / "Quendra" / "log"); // no creation, no throw

    // Without a usable application-data folder every path degrades to a bare relative name and
    // nothing is created.
    env_.Set("not/absolute");
    // A relative PROGRAMDATA makes the root lookup fail, and the getters return an empty path
    // instead of throwing.
    EXPECT_EQ(GetDataFolder("", true), fs::path());
    EXPECT_EQ(GetLogFolder(true), fs::path());
    // The configuration file degrades to its bare file name, relative to the working folder.
    EXPECT_EQ(GetConfigurationFile(), fs::path("router.xml"));
    // No folder named after the relative value appears in the working folder.
    EXPECT_FALSE(fs::exists("not"));
}

TEST(AppFoldersProgram, ExecutableAndPluginsFolders)
{
    // The test programs are built into build/bin like the router itself.
    EXPECT_EQ(fs::canonical(GetExecutableFolder()), fs::canonical(BinDir()));
    // The plugins folder is built from the executable folder as returned, without canonicalizing,
    // so both sides are compared uncanonicalized.
    EXPECT_EQ(GetPluginsFolder(), GetExecutableFolder() / "plugins");
}
