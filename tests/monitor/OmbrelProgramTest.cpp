// The Ombrel program itself starts on the offscreen platform against the router's default block
// and keeps running until it is ended.

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "DcmStatus.h"
#include "TestSupport.h"

TEST(OmbrelProgram, StartsAndKeepsRunning)
{
    DcmStatus router;
    ASSERT_TRUE(router.Open(nullptr)) << router.GetLastErrorText();
    router.SetState(2);

    testsupport::TempDir home("ombrel-home");
    testsupport::ChildProcess ombrel;
    ASSERT_TRUE(ombrel.Start({(testsupport::BinDir() / "Ombrel").string()},
                             {{"QT_QPA_PLATFORM", "offscreen"},
                              {"XDG_CONFIG_HOME", home.path().string()},
                              {"XDG_RUNTIME_DIR", home.path().string()}}));
    EXPECT_TRUE(testsupport::HoldsFor([&] { return ombrel.Running(); }, std::chrono::milliseconds(500)))
        << ombrel.Stderr();
    ombrel.Signal(SIGTERM);
    EXPECT_EQ(ombrel.Wait(), 128 + SIGTERM);
    EXPECT_EQ(router.GetState(), 2) << "the monitor leaves the block as it found it";
}
