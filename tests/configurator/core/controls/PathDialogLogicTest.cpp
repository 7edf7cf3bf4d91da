// Checking and creating the folders typed into the folder chooser, on real temporary folders.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "configurator/core/controls/PathDialogLogic.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace Telvane;

namespace {

// count components of 200 characters each.
std::string LongPath(int count)
{
    // Each component adds 201 bytes, the slash plus 200 characters, so 20 components make 4020
    // bytes and 21 make 4221.
    std::string path;
    for (int i = 0; i < count; ++i)
        path += "/" + std::string(200, 'n');
    return path;
}

TEST(FolderPathTest, PathRules)
{
    struct Case {
        std::string path;
        int code;
    };
    const std::string base = "/srv/quendra";
    // A path passes only if it is absolute and has no empty, "." or ".." component. Components may
    // not start with a blank or end with a tab, and may not contain the reserved characters, ASCII
    // or C1 control characters, invalid UTF-8 or U+FFFD. A component may be at most 255 bytes, and
    // the whole path is limited in length.
    const Case cases[] = {
        {"/", kFolderReady},
        {base, kFolderReady},
        {base + "/with blank inside", kFolderReady},
        {base + "/.hidden", kFolderReady},
        {base + "/ends with a point.", kFolderReady},
        {base + "/gr\xC3\xBC\xC3\x9F"
                "e",
         kFolderReady}, // UTF-8 letters
        {"", kFolderInvalid},
        {"srv/quendra", kFolderInvalid}, // relative
        {"C:\\quendra", kFolderInvalid},
        {"//srv", kFolderInvalid},
        {base + "//forward", kFolderInvalid},
        {base + "/", kFolderInvalid},
        {base + "/./forward", kFolderInvalid},
        {base + "/../forward", kFolderInvalid},
        {base + "/ forward", kFolderInvalid},
        {base + "/forward\t", kFolderInvalid},
        {base + "/a\"b", kFolderInvalid},
        {base + "/a*b", kFolderInvalid},
        {base + "/a:b", kFolderInvalid},
        {base + "/a<b", kFolderInvalid},
        {base + "/a>b", kFolderInvalid},
        {base + "/a?b", kFolderInvalid},
        {base + "/a\\b", kFolderInvalid},
        {base + "/a|b", kFolderInvalid},
        {base + "/a\nb", kFolderInvalid},
        {base + "/a\x7F"
                "b",
         kFolderInvalid},
        {base + "/a\xC2\x85"
                "b",
         kFolderInvalid},                    // a C1 control character
        {base + "/bad\xFF", kFolderInvalid}, // not UTF-8
        {base + "/a\xEF\xBF\xBD"
                "b",
         kFolderInvalid}, // U+FFFD: a name that was not UTF-8
        {base + "/" + std::string(255, 'n'), kFolderReady},
        {base + "/" + std::string(256, 'n'), kFolderInvalid},
        {LongPath(20), kFolderReady},   // 4020 bytes
        {LongPath(21), kFolderInvalid}, // beyond the longest path the system takes
    };
    // With `true`, the function only checks: the next test shows that such a call creates nothing.
    for (const Case& c : cases)
        EXPECT_EQ(CheckFolderPath(c.path, true), c.code) << '"' << c.path.substr(0, 80) << '"';
}

TEST(FolderPathTest, CreatesEveryMissingLevel)
{
    TestSupport::TempDir temp;
    const fs::path deep = temp / "forward" / "cache" / "a";
    EXPECT_EQ(CheckFolderPath(deep.string(), true), kFolderReady);
    EXPECT_FALSE(fs::exists(temp / "forward")) << "only checking creates nothing";
    // With `false`, every missing level from `forward` down to `a` is created in one call.
    EXPECT_EQ(CheckFolderPath(deep.string(), false), kFolderReady);
    EXPECT_TRUE(FolderExists(deep.string()));
    EXPECT_EQ(CheckFolderPath(deep.string(), false), kFolderReady) << "an existing folder is fine";
}

TEST(FolderPathTest, CannotCreateBelowOrOverAFile)
{
    // Root cannot bypass these: a regular file is never a folder.
    TestSupport::TempDir temp;
    TestSupport::WriteFile(temp / "file", "x");
    // Both a folder below a regular file and a folder in place of one fail as not created, not as
    // invalid.
    EXPECT_EQ(CheckFolderPath((temp / "file" / "sub").string(), false), kFolderNotCreated);
    EXPECT_EQ(CheckFolderPath((temp / "file").string(), false), kFolderNotCreated);
    EXPECT_FALSE(FolderExists((temp / "file").string()));
    // The path exists but is not a folder, so the two existence tests disagree.
    EXPECT_TRUE(PathExists((temp / "file").string()));
}

TEST(FolderPathTest, InvalidComponentCreatesNothing)
{
    TestSupport::TempDir temp;
    // The bad last component is refused before the valid "new" level would have been created.
    EXPECT_EQ(CheckFolderPath((temp / "new" / "bad*name").string(), false), kFolderInvalid);
    EXPECT_FALSE(fs::exists(temp / "new")) << "every component is checked before anything is created";
}

TEST(FolderPathTest, Messages)
{
    // Each message puts the path on its own line between blank lines. A ready folder has no
    // failure message.
    EXPECT_EQ(FolderCreateQuestion("/srv/q"),
              "The folder:\n\n/srv/q\n\ndoes not exist. Do you want the folder to be created?");
    EXPECT_EQ(FolderFailureMessage(kFolderInvalid, "/srv/q"), "The folder:\n\n/srv/q\n\nis invalid. Please reenter.");
    EXPECT_EQ(FolderFailureMessage(kFolderNotCreated, "/srv/q"),
              "The folder:\n\n/srv/q\n\ncan not be created. Please double check.");
    EXPECT_EQ(FolderFailureMessage(kFolderReady, "/srv/q"), "");
}

} // namespace
