// The Ombrel program itself starts on the offscreen platform, opens the status block of the
// router of its data folder (PROGRAMDATA) and keeps running until it is ended.

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/DcmStatus.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"

TEST(OmbrelProgram, OpensTheBlockOfItsDataFolderAndKeepsRunning)
{
    // PROGRAMDATA below points at home/data, so the program derives the same block name that
    // NameForDataFolder computes here from home/data/Quendra.
    TestSupport::TempDir home("ombrel-home");
    const std::string name = DcmStatus::NameForDataFolder(home.path() / "data" / "Quendra");
    DcmStatus router;
    ASSERT_TRUE(router.Open(name.c_str())) << router.GetLastErrorText();
    // The test holds the block as the router would and sets a known state, so that it can check
    // afterwards that the monitor did not change it.
    router.SetState(2);

    TestSupport::ChildProcess ombrel;
    // The offscreen platform lets Qt start without a display, and the XDG folders keep the
    // program's files inside the temporary home. QUENDRA_STATUS_NAME gets no value so that only
    // PROGRAMDATA decides the block.
    ASSERT_TRUE(
        ombrel.Start({(TestSupport::BinDir() / "Ombrel").string()}, {{"QT_QPA_PLATFORM", "offscreen"},
                                                                     {"PROGRAMDATA", (home.path() / "data").string()},
                                                                     {"QUENDRA_STATUS_NAME", std::nullopt},
                                                                     {"XDG_CONFIG_HOME", home.path().string()},
                                                                     {"XDG_RUNTIME_DIR", home.path().string()}}));
    // /proc/<pid>/maps lists the files a process has mapped, so finding the block's path there
    // shows the monitor opened it without asking the program.
    const std::string maps = "/proc/" + std::to_string(ombrel.Pid()) + "/maps";
    EXPECT_TRUE(TestSupport::WaitUntil([&] {
        return TestSupport::ReadFile(maps).find(StatusTest::BlockPath(name)) != std::string::npos;
    })) << "the monitor maps its router's block\n"
        << ombrel.Stderr();
    EXPECT_TRUE(TestSupport::HoldsFor([&] { return ombrel.Running(); }, std::chrono::milliseconds(500)))
        << ombrel.Stderr();
    ombrel.Signal(SIGTERM);
    // The expected code is 128 + SIGTERM, that is 143 on Linux, the code a process gets when it
    // ends by that signal.
    EXPECT_EQ(ombrel.Wait(), 128 + SIGTERM);
    EXPECT_EQ(router.GetState(), 2) << "the monitor leaves the block as it found it";
    // The block outlives both processes, so it is removed here to keep later runs clean.
    StatusTest::UnlinkBlock(name);
}
