// The sheet's log set-up: one error box when the log folder cannot be created, none otherwise.

#include "configurator/ui/app/ConfiguratorLogging.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace TestSupport;
namespace fs = std::filesystem;

// `PROGRAMDATA` points at a temporary root so the log folder lands inside it; the first run
// creates the folder, and the second finds a plain file at that path.
TEST(ConfiguratorLogging, OneErrorBoxWhenTheLogFolderCannotBeCreated)
{
    EnsureGuiApplication();
    // The old value is kept so it can be put back at the end; an unset variable is recorded as
    // `nullopt`.
    const std::optional<std::string> saved =
        std::getenv("PROGRAMDATA") ? std::optional<std::string>(std::getenv("PROGRAMDATA")) : std::nullopt;
    TempDir root;
    // The last argument 1 makes `setenv` overwrite any value already set.
    setenv("PROGRAMDATA", root.path().c_str(), 1);
    DcmConfiguration configuration;

    FakePrompter fine;
    EXPECT_TRUE(InitLogging(fine, nullptr, &configuration));
    EXPECT_TRUE(fine.messages.empty());
    // The log file appears below `PROGRAMDATA` under the program folder, which shows the variable
    // is read when logging is set up.
    EXPECT_TRUE(fs::exists(root / "Quendra/log/config.log"));

    fs::remove_all(root / "Quendra/log");
    // An empty file at the folder's path makes creating the directory fail with the system error
    // shown in the expected text.
    WriteFile(root / "Quendra/log", "");
    FakePrompter blocked;
    // `InitLogging` still returns true, so a log folder that cannot be made is reported in a box
    // but does not stop the caller.
    EXPECT_TRUE(InitLogging(blocked, nullptr, &configuration));
    ASSERT_EQ(blocked.messages.size(), 1u);
    EXPECT_EQ(blocked.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(blocked.messages[0].title, "Telvane");
    // Only the start is compared because the message may continue after the system error text.
    EXPECT_TRUE(blocked.messages[0].text.startsWith("The log folder '" +
                                                    QString::fromStdString((root / "Quendra/log").string()) +
                                                    "' cannot be created: Not a directory."))
        << blocked.messages[0].text.toStdString();

    if (saved)
        setenv("PROGRAMDATA", saved->c_str(), 1);
}
