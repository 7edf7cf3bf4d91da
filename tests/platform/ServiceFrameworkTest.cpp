// Pieces of the service framework: unit-file quoting and its reading back, service names,
// the supervisor's state file, and the signal thread.

#include "platform/ServiceStatus.h"
#include "platform/ServiceUnit.h"
#include "platform/SignalThread.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

// The words cover spaces, a quote, a backslash, '%', '$', braces, an empty word and a tab. Joining
// the quoted words with single spaces and splitting the line must give back exactly the same list,
// empty word included.
TEST(ServiceUnit, WordsSurviveQuotingAndReadingBack)
{
    const std::vector<std::string> words = {"/opt/quendra/bin/Router",
                                            "-name:Q1",
                                            "two words",
                                            "quote\"inside",
                                            "back\\slash",
                                            "100%",
                                            "$HOME",
                                            "${X}",
                                            "",
                                            "tab\there"};
    std::string line;
    for (const auto& w : words)
        line += (line.empty() ? "" : " ") + Platform::QuoteUnitWord(w);
    std::vector<std::string> read;
    ASSERT_TRUE(Platform::SplitUnitCommandLine(line, read));
    EXPECT_EQ(read, words);
    // A quote left open makes the split fail instead of taking the rest of the line.
    EXPECT_FALSE(Platform::SplitUnitCommandLine("\"unterminated", read));
}

// UnitFileText returns empty text for any setting that could change the unit's structure. That
// covers a line break that starts a new section, a trailing backslash that continues the line, a
// name with a path, an empty or hidden name, and a relative program.
TEST(ServiceUnit, UnitTextIsRefusedForUnsafeSettings)
{
    Platform::ServiceUnitSettings settings;
    settings.name = "Quendra";
    settings.description = "A router";
    settings.command = {"/usr/bin/Router"};
    // The valid settings give a unit whose ExecStart line holds the program in quotes.
    EXPECT_NE(Platform::UnitFileText(settings).find("ExecStart=\"/usr/bin/Router\"\n"), std::string::npos);

    struct Case {
        const char* what;
        std::function<void(Platform::ServiceUnitSettings&)> change;
    } cases[] = {
        {"path name", [](auto& s) { s.name = "../etc/passwd"; }},
        {"empty name", [](auto& s) { s.name = ""; }},
        {"hidden name", [](auto& s) { s.name = ".hidden"; }},
        {"newline in description", [](auto& s) { s.description = "a\n[Service]\nExecStartPre=/bin/sh"; }},
        {"continued line", [](auto& s) { s.description = "ends in \\"; }},
        {"newline in an argument", [](auto& s) { s.command.push_back("-x\nExecStop=/bin/true"); }},
        {"relative program", [](auto& s) { s.command[0] = "Router"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy of the valid settings, so only one thing is wrong at a
        // time.
        Platform::ServiceUnitSettings changed = settings;
        c.change(changed);
        EXPECT_EQ(Platform::UnitFileText(changed), "");
    }
    // Letters, digits, '-', '_' and '.' are all accepted in a name.
    for (const char* good : {"Quendra", "quendra-2", "Q_1.test"})
        EXPECT_TRUE(Platform::IsValidServiceName(good)) << good;
}

TEST(ServiceUnit, ReadUnitCommandNeedsAnAbsoluteProgram)
{
    TempDir dir;
    std::vector<std::string> words;
    std::string error;
    // A missing file fails with this exact text. A relative program below fails too, even though
    // the file exists.
    EXPECT_FALSE(Platform::ReadUnitCommand(dir / "missing.service", words, error));
    EXPECT_EQ(error, "The specified service does not exist as an installed service.");
    WriteFile(dir / "relative.service", "[Service]\nExecStart=Router -console\n");
    EXPECT_FALSE(Platform::ReadUnitCommand(dir / "relative.service", words, error));
    WriteFile(dir / "good.service", "[Service]\nExecStart=\"/bin/Router\" \"-name:X\"\n");
    ASSERT_TRUE(Platform::ReadUnitCommand(dir / "good.service", words, error));
    // The quotes are taken off when the words are read back.
    EXPECT_EQ(words, (std::vector<std::string>{"/bin/Router", "-name:X"}));
}

// What -install writes, the own supervisor reads back: the command, the environment (quoted for
// systemd, which expands '%' but not '$' there) and the restart policy; a unit that says nothing
// of restarts gets none, as under systemd.
TEST(ServiceUnit, SupervisorReadsWhatInstallWrites)
{
    TempDir dir;
    Platform::ServiceUnitSettings written;
    written.name = "Quendra";
    written.description = "router";
    written.command = {"/opt/q/Router", "-name:Quendra", "a $b"};
    // The entry mixes a space, '%', a quote, '$' and a backslash, so the quoting used for systemd
    // must round-trip each of them.
    written.environment = {"PROGRAMDATA=/srv/da ta/%x/\"q\"/$HOME\\z", "LANG=C"};
    written.restartSeconds = 7;
    const std::string text = Platform::UnitFileText(written);
    ASSERT_FALSE(text.empty());
    WriteFile(dir / "Quendra.service", text);
    Platform::ServiceUnitSettings read;
    std::string error;
    ASSERT_TRUE(Platform::ReadUnitFile(dir / "Quendra.service", read, error)) << error;
    EXPECT_EQ(read.command, written.command);
    EXPECT_EQ(read.environment, written.environment);
    // Only restartSeconds was set, yet the read unit asks for restart on failure with the same
    // delay.
    EXPECT_TRUE(read.restartOnFailure);
    EXPECT_EQ(read.restartSeconds, 7);

    // A unit with only ExecStart yields no restart and an empty environment.
    WriteFile(dir / "Plain.service", "[Service]\nExecStart=\"/bin/Router\"\n");
    ASSERT_TRUE(Platform::ReadUnitFile(dir / "Plain.service", read, error));
    EXPECT_FALSE(read.restartOnFailure);
    EXPECT_TRUE(read.environment.empty());
    // An environment entry without a name cannot be written.
    written.environment = {"=x"};
    // An entry whose name is empty makes the whole unit text empty.
    EXPECT_EQ(Platform::UnitFileText(written), "");
}

TEST(ServiceStatus, StateFileIsReplacedWhole)
{
    TempDir dir;
    Platform::StateFileReporter reporter(dir.path(), "Quendra");
    // StopPending is written as state=3, followed by the checkpoint, the wait hint and the
    // reporter's own pid on one line.
    reporter.Report(Platform::ServiceState::StopPending, 7, 10000);
    EXPECT_EQ(ReadFile(dir / "Quendra.state"),
              "state=3 checkpoint=7 waithint=10000 pid=" + std::to_string(getpid()) + "\n");
    Platform::ServiceState state{};
    long pid = 0;
    // Reading the file back yields the same state and pid.
    ASSERT_TRUE(Platform::ReadStateFile(dir / "Quendra.state", state, pid));
    EXPECT_EQ(state, Platform::ServiceState::StopPending);
    EXPECT_EQ(pid, getpid());
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    WriteFile(dir / "bad.state", "state=9 checkpoint=1 waithint=1 pid=1\n");
    // An unknown state number makes the read fail instead of giving some state.
    EXPECT_FALSE(Platform::ReadStateFile(dir / "bad.state", state, pid));
}

TEST(SignalThread, HandlesItsSignalsAndEnds)
{
    std::atomic<int> received{0};
    {
        // The handler runs on the signal thread, so the test waits until the atomic becomes
        // non-zero instead of checking right after kill.
        Platform::SignalThread thread({SIGUSR1}, [&](int s) { received = s; });
        kill(getpid(), SIGUSR1);
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return received != 0; }));
    }
    // Leaving the block destroyed the thread object, and the test only gets here if that
    // destruction returned.
    EXPECT_EQ(received, SIGUSR1);
}
