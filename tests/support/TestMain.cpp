// The main of every test program: a private data root in PROGRAMDATA, Nagle off, SIGPIPE ignored,
// all before any thread starts.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/StatusBlockSupport.h"

int main(int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "quendra-data-XXXXXX").string();
    if (mkdtemp(root.data()) != nullptr)
        setenv("PROGRAMDATA", root.c_str(), 1);
    setenv("TCP_NODELAY", "1", 1);
    // Routers started by a test write a status block of their own, never the real one.
    const std::string statusName = "QuendraTest-" + std::to_string(getpid());
    setenv("QUENDRA_STATUS_NAME", statusName.c_str(), 0);
    std::signal(SIGPIPE, SIG_IGN);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    StatusTest::UnlinkBlock(statusName);
    return result;
}
