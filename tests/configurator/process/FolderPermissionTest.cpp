// Creating folders as a user who may not write the parent (setpriv, run as root).

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "configurator/core/controls/PathDialogLogic.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TestSupport::RunResult CreateAsNobody(const fs::path& path)
{
    return TestSupport::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             (TestSupport::BinDir() / "configurator_probe").string(), "create-folder", path.string()});
}

// A folder "locked" that only root may write and a folder "open" that anyone may, in a
// temporary folder that anyone may enter; the tests run their probe as nobody.
class FolderPermissionTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to drop to another user";
        if (TestSupport::Run({"setpriv", "--version"}).code != 0)
            GTEST_SKIP() << "setpriv is not available";
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(temp / "locked");
        fs::create_directory(temp / "open");
        fs::permissions(temp / "open", fs::perms::all);
    }

    TestSupport::TempDir temp;
};

TEST_F(FolderPermissionTest, PermissionDeniedCannotCreate)
{
    const auto denied = CreateAsNobody(temp / "locked" / "cache" / "sub");
    ASSERT_EQ(denied.code, 0) << denied.err;
    EXPECT_EQ(denied.out, "2\n");
    EXPECT_FALSE(fs::exists(temp / "locked" / "cache"));

    const auto allowed = CreateAsNobody(temp / "open" / "cache" / "sub");
    ASSERT_EQ(allowed.code, 0) << allowed.err;
    EXPECT_EQ(allowed.out, "0\n");
    EXPECT_TRUE(fs::is_directory(temp / "open" / "cache" / "sub"));
}

// The wizard refuses router B's folder when this user may not write it, before anything is saved.
TEST_F(FolderPermissionTest, WizardRefusesAFolderThatCannotBeWritten)
{
    const auto choose = [&](const fs::path& folder) {
        return TestSupport::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 (TestSupport::BinDir() / "configurator_probe").string(), "router-b-folder",
                                 folder.string(), (temp / "conf" / "router.xml").string()});
    };
    const auto locked = choose(temp / "locked");
    ASSERT_EQ(locked.code, 0) << locked.err;
    EXPECT_EQ(locked.out, "refused Could not access path. Make sure you have write permissions.\n");
    const auto open = choose(temp / "open");
    ASSERT_EQ(open.code, 0) << open.err;
    EXPECT_EQ(open.out, "file " + (temp / "open" / "router.xml").string() + "\n");
}

} // namespace
