// The router's start-up and shut-down as a real process: the banner and the log file, the states
// of the status block seen from this (second) process, the checks that end a start-up, and the
// warnings that do not.

#include "support/RouterFixture.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

#include "common/DcmStatus.h"

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <zlib.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Records every change of the status block's state while it runs.
class StateRecorder {
public:
    explicit StateRecorder(RouterFixture& router) : status_(router.Status())
    {
        thread_ = std::thread([this] {
            int last = -2;
            while (!stop_) {
                const int state = status_ != nullptr ? status_->GetState() : -1;
                if (state != last) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    states_.push_back(state);
                    last = state;
                }
                std::this_thread::yield();
            }
        });
    }
    ~StateRecorder() { Stop(); }
    std::vector<int> Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }

private:
    DcmStatus* status_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> states_;
    std::thread thread_;
};

std::string Joined(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string(v) + " ";
    return text;
}

} // namespace

TEST(RouterStartup, StatesBannerAndLogThroughStartAndStop)
{
    RouterFixture router;
    router.Config().Set("common", "loglevel", 20000).Entity("MODALITY", 104);
    TempDir gates("quendra-gates");
    const fs::path startGate = gates / "start", stopGate = gates / "stop";
    WriteFile(startGate, "");
    router.UsePlugins({GATE_PLUGIN});
    router.SetEnvironment("QUENDRA_TEST_START_GATE", startGate.string());
    router.SetEnvironment("QUENDRA_TEST_STOP_GATE", stopGate.string());
    ASSERT_NE(router.Status(), nullptr);
    StateRecorder recorder(router);

    // Held while the plug-ins load: configuration read, block open, no network yet.
    ASSERT_TRUE(router.Launch());
    ASSERT_TRUE(router.WaitForState(1)) << router.Diagnostics();
    EXPECT_TRUE(HoldsFor([&] { return router.State() == 1; }, 100ms)) << router.State();
    EXPECT_FALSE(PortOpen(router.Port()));
    fs::remove(startGate);
    ASSERT_TRUE(router.WaitForState(2)) << router.Diagnostics();
    EXPECT_TRUE(WaitForPort(router.Port()));

    // Held while the plug-ins are released: stopping.
    WriteFile(stopGate, "");
    router.Process().Signal(SIGTERM);
    ASSERT_TRUE(router.WaitForState(3)) << router.Diagnostics();
    EXPECT_TRUE(HoldsFor([&] { return router.State() == 3; }, 100ms)) << router.State();
    fs::remove(stopGate);
    EXPECT_EQ(router.WaitForExit(), 0);
    EXPECT_EQ(router.State(), 0);

    // Every state in its order; 4 lasts too short to be seen every time.
    std::vector<int> states = recorder.Stop();
    states.erase(std::remove(states.begin(), states.end(), 4), states.end());
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 0})) << Joined(states);

    const std::string bin = router.Folder().string() + "/bin";
    const std::vector<std::string> banner = {
        "Quendra 3.1.0.0 (3.1.0.0)",
        "Root folder: " + bin,
        "Log file: " + router.LogFile().string(),
        "Configuration file: " + router.ConfigurationFile().string(),
        "Plugin file: " + (router.DataFolder() / "conf" / "plugin.xml").string(),
        "External libraries:",
        std::string("  DCMTK ") + OFFIS_DCMTK_VERSION_STRING + "  " + OFFIS_DCMTK_RELEASEDATE,
        std::string("  zlib ") + zlibVersion(),
        "Server is listening to network port " + std::to_string(router.Port()),
        "Plugin loaded: gate 1.0",
    };
    for (const auto& line : banner)
        EXPECT_TRUE(router.HasLogLine("INFO", line)) << line << "\n" << router.Log();
    EXPECT_TRUE(router.LogContains("INFO", "  OpenSSL 3.")) << router.Log();
    EXPECT_TRUE(router.LogContains("INFO", "  libpng 1.6.")) << router.Log();
    EXPECT_TRUE(router.LogContains("INFO", "  GNU C library (iconv), version ")) << router.Log();
    // The toolkit's own loggers write nothing, and nothing below INFO is written.
    for (const auto& line : router.LogLines()) {
        EXPECT_NE(line.level, "DEBUG") << line.text;
        EXPECT_NE(line.level, "TRACE") << line.text;
    }
}

TEST(RouterStartup, WarningsThatDoNotEndTheStartUp)
{
    RouterFixture router;
    // The configuration's default level (WARN): no banner, but every warning.
    router.Config()
        .Unset("common", "loglevel")
        .Entity("MODALITY", 104)
        .Entity("ARCHIVE", FreePort())
        .Set("forward", "enable", true)
        .Set("forward", "storefolder", (router.Folder() / "no" / "such" / "folder").string())
        .Child("forward", "<forwardlist><action status=\"1\" description=\"all\" type=\"0\" priority=\"0\" "
                          "aetitle=\"ARCHIVE\" /></forwardlist>")
        .Set("jpegls", "interleavemode", 3)
        // A hand-written second modality with the AE title of the first: dropped, and said so.
        .Entity("MODALITY", 105, {{"alias", "second modality"}});
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_TRUE(router.HasLogLine("WARN", "Config: modality 'second modality' is dropped: its AE title 'MODALITY' is "
                                          "that of modality 'MODALITY' (AE titles must be unique; the first is kept)"))
        << router.Log();

    const std::string temp = (router.DataFolder() / "temp").string();
    EXPECT_TRUE(router.HasLogLine("WARN", "Can't access temporary forward store folder (use default temp folder '" +
                                              temp + "')"))
        << router.Log();
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(router.HasLogLine("WARN", "JPEG-LS interleave mode 3 is not supported (default mode used)"));
    EXPECT_FALSE(router.LogContains("INFO", "External libraries:"));
    // Warnings only: the start and the normal stop (forwarding included) write no ERROR, which
    // monitoring would take for an alarm.
    for (const auto& line : router.LogLines())
        EXPECT_EQ(line.level, "WARN") << line.text;
}

TEST(RouterStartup, MissingOrBrokenConfigurationEndsTheStartUp)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;
        std::string readerLine;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "Config: faild to load XML configuration file '%s' (file not found)"},
        {"not XML", std::string("<vedazoriv version=\"3\">\n  <dicom"),
         "Config: failed to load XML configuration file '%s' (parsing error)"},
        {"other root", std::string("<configuration />\n"),
         "Config: failed to load XML configuration file '%s' (not a router configuration file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouterFixture router;
        if (c.content)
            router.WriteConfiguration(*c.content);
        else
            router.RemoveConfiguration();
        const bool launched = router.Launch();
        EXPECT_TRUE(launched);
        if (!launched)
            continue;
        EXPECT_EQ(router.WaitForExit(), 1);
        EXPECT_NE(router.Process().Stderr().find("Quendra: Failed to start the service, Error: Refer to log file."),
                  std::string::npos);
        EXPECT_EQ(router.Process().Stderr().find("started successfully"), std::string::npos);
        std::string readerLine = c.readerLine;
        readerLine.replace(readerLine.find("%s"), 2, router.ConfigurationFile().string());
        // What the reader said before the log file was set up is in the log file too.
        EXPECT_TRUE(router.HasLogLine("ERROR", readerLine)) << router.Log();
        EXPECT_TRUE(router.HasLogLine("ERROR", "Initialization failed (Configuration error)"));
        EXPECT_NE(router.Process().Stderr().find("Quendra: start-up failed (Configuration error), see " +
                                                 router.LogFile().string()),
                  std::string::npos)
            << router.Process().Stderr();
        // The status block was never opened.
        EXPECT_EQ(router.State(), 0);
        EXPECT_FALSE(router.LogContains("DEBUG", "SCP: Association"));
    }
}

// A configuration that leaves no port to listen on is a failed start, not a router that says it
// started and listens nowhere.
TEST(RouterStartup, NoPortToListenOnEndsTheStartUp)
{
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> cases = {
        {"both networks off", {{"enableinsecure", "false"}, {"enablesecure", "false"}}},
        {"plain port 0, TLS off", {{"insecureport", "0"}}},
        {"TLS only, on port 0", {{"enableinsecure", "false"}, {"enablesecure", "true"}, {"secureport", "0"}}},
    };
    for (const auto& [name, dicom] : cases) {
        SCOPED_TRACE(name);
        RouterFixture router;
        router.Config().Entity("MODALITY", 104);
        for (const auto& [attribute, value] : dicom)
            router.Config().Set("dicom", attribute, value);
        const bool launched = router.Launch();
        EXPECT_TRUE(launched);
        if (!launched)
            continue;
        EXPECT_EQ(router.WaitForExit(), 1);
        EXPECT_TRUE(router.LogContains("ERROR", "Initialization failed (no network port to listen on")) << router.Log();
        EXPECT_NE(router.Process().Stderr().find("start-up failed (no network port to listen on)"), std::string::npos)
            << router.Process().Stderr();
    }
}

TEST(RouterStartup, TakenPortEndsTheStartUp)
{
    {
        // Both networks: the plain port is probed first and fails; the TLS port is not probed.
        RouterFixture router;
        const int tlsPort = router.EnableTls();
        router.Config().Entity("MODALITY", 104);
        PortHolder holder(router.Port());
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(router.Launch());
        EXPECT_EQ(router.WaitForExit(), 1);
        const std::string port = std::to_string(router.Port());
        EXPECT_TRUE(router.HasLogLine("DEBUG", "Check network port " + port + " is free")) << router.Log();
        EXPECT_TRUE(router.HasLogLine("ERROR", "Cannot bind server to network port " + port +
                                                   " (network port in use by other application)"));
        EXPECT_FALSE(router.LogContains("DEBUG", "Check network port " + std::to_string(tlsPort)));
        EXPECT_TRUE(router.HasLogLine("ERROR", "SCP: An error occurred; shutdown server (Failed bind to port)"));
        EXPECT_NE(router.Process().Stderr().find("Quendra: start-up failed (network port " + port + " in use)"),
                  std::string::npos)
            << router.Process().Stderr();
        // Exit went through the states and zeroed the block.
        EXPECT_EQ(router.State(), 0);
    }
    {
        // TLS only: only the TLS port is probed.
        RouterFixture router;
        const int tlsPort = router.EnableTls();
        router.Config().Set("dicom", "enableinsecure", false).Entity("MODALITY", 104);
        PortHolder holder(tlsPort);
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(router.Launch());
        EXPECT_EQ(router.WaitForExit(), 1);
        EXPECT_FALSE(router.LogContains("DEBUG", "Check network port " + std::to_string(router.Port())));
        EXPECT_TRUE(router.HasLogLine("ERROR", "Cannot bind server to network port " + std::to_string(tlsPort) +
                                                   " (network port in use by other application)"))
            << router.Log();
    }
}

// Nothing wrong, nothing at ERROR: a port probe (a TCP connection closed before any PDU, on the
// plain and the TLS port) is one INFO line, and a normal stop, forwarding included, writes no
// ERROR line (monitoring raises alarms on ERROR).
TEST(RouterStartup, ProbesAndANormalStopLeaveNoError)
{
    RouterFixture router;
    const TestCertificates certificates = MakeTestCertificates(router.Folder());
    ASSERT_TRUE(certificates.ok);
    router.EnableTls();
    router.Config()
        .Entity("MODALITY", 104)
        .Entity("ARCHIVE", FreePort())
        .Set("ssl", "privatekeyfile", certificates.serverKey.string())
        .Set("ssl", "certificatefile", certificates.serverCertificate.string())
        .TrustedCertificate(certificates.caCertificate.string())
        .Set("forward", "enable", true)
        .Set("forward", "storefolder", router.Folder().string())
        .Child("forward", "<forwardlist><action status=\"1\" description=\"all\" type=\"0\" priority=\"0\" "
                          "aetitle=\"ARCHIVE\" /></forwardlist>");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    // PortOpen connects and closes: a probe as a load balancer makes it.
    ASSERT_TRUE(PortOpen(router.Port()));
    EXPECT_TRUE(router.WaitForLogLine("INFO", "SCP-1: Connection from 127.0.0.1 closed without an association request"))
        << router.Log();
    ASSERT_TRUE(WaitForPort(router.TlsPort()));
    EXPECT_TRUE(router.WaitForLogLine("INFO", "SCP-2: Connection closed during the TLS handshake (TLS error: "
                                              "unexpected eof while reading)"))
        << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_TRUE(router.HasLogLine("INFO", "FORWARD: Forward stopped")) << router.Log();
    for (const auto& line : router.LogLines())
        EXPECT_TRUE(line.level != "ERROR" && line.level != "FATAL") << line.level << " " << line.text;
}

namespace {

// The device and inode of a file (zeros when it is not there).
std::pair<dev_t, ino_t> Identity(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

std::vector<std::string> FolderListing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A second router started on the data folder of a running router (Router -console while the
// service runs) refuses at once, naming the folder and the running router, and touches nothing of
// it: the status block in /dev/shm keeps its state and counts, the log files stay as they are
// (daily logs, which a closing appender would roll over), and the first router serves on. The lock
// goes with its process: after a crash a new router takes the folder at once.
TEST(RouterStartup, ASecondRouterOnTheDataFolderRefusesAndTouchesNothing)
{
    RouterFixture router;
    router.UseDataFolderStatusName();
    router.Config().Entity("MODALITY", 104).Set("common", "logmode", 1);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    DcmStatus* status = router.Status();
    ASSERT_NE(status, nullptr);
    status->CountTransfer(DcmStatus::ServiceStore);
    status->CountError(DcmStatus::ServiceFind);
    const auto block = Identity(StatusTest::BlockPath(router.StatusName()));
    const auto mutex = Identity(StatusTest::MutexPath(router.StatusName()));
    ASSERT_NE(block.second, 0u);
    ASSERT_NE(mutex.second, 0u);
    const fs::path logFolder = router.LogFile().parent_path();
    const std::vector<std::string> logFiles = FolderListing(logFolder);
    const fs::path lockFile = router.DataFolder() / "router.lock";
    EXPECT_EQ(ReadFile(lockFile), std::to_string(router.Pid()) + "\n");

    ChildProcess second;
    ASSERT_TRUE(second.Start({(BinDir() / "Router").string(), "-console"}, router.Environment(), router.Folder()));
    EXPECT_EQ(second.Wait(), 1);
    const std::string refusal = "Another router (process " + std::to_string(router.Pid()) +
                                ") runs on the data folder '" + router.DataFolder().string() +
                                "': this one does not start and leaves the folder alone";
    EXPECT_NE(second.Stderr().find("Quendra: ERROR " + refusal + "\n"), std::string::npos) << second.Stderr();
    EXPECT_NE(second.Stderr().find("Quendra: Failed to start the service, Error: " + refusal + "."), std::string::npos)
        << second.Stderr();

    // Everything of the first router is as it was, and it goes on.
    EXPECT_EQ(Identity(StatusTest::BlockPath(router.StatusName())), block);
    EXPECT_EQ(Identity(StatusTest::MutexPath(router.StatusName())), mutex);
    EXPECT_EQ(router.State(), 2);
    EXPECT_EQ(status->ReadCounters(DcmStatus::ServiceStore).transfers, 1);
    EXPECT_EQ(status->ReadCounters(DcmStatus::ServiceFind).errors, 1);
    EXPECT_EQ(FolderListing(logFolder), logFiles);
    EXPECT_EQ(ReadFile(lockFile), std::to_string(router.Pid()) + "\n");
    int banners = 0;
    for (const auto& line : router.LogLines())
        banners += line.text.rfind("Root folder: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(banners, 1) << router.Log();
    const RunResult echo =
        TestSupport::Run({"echoscu", "-aet", "MODALITY", "-aec", "ROUTER", "127.0.0.1", std::to_string(router.Port())});
    EXPECT_EQ(echo.code, 0) << echo.err << router.Diagnostics();

    // A crash leaves the lock file behind, but not the lock.
    router.Process().Signal(SIGKILL);
    EXPECT_EQ(router.WaitForExit(), 128 + SIGKILL);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_EQ(ReadFile(lockFile), std::to_string(router.Pid()) + "\n");
    EXPECT_EQ(router.Stop(), 0);
}

// The TLS port is said to listen only when it does: enabled without a key and certificate, it
// stays closed (openssl cannot connect), a warning says that TLS is off and the error before it
// why; with them, it listens and says so.
TEST(RouterStartup, TheTlsPortIsSaidToListenOnlyWhenItDoes)
{
    for (const bool withKey : {false, true}) {
        SCOPED_TRACE(withKey ? "key and certificate" : "neither key nor certificate");
        RouterFixture router;
        const int tlsPort = router.EnableTls();
        router.Config().Entity("MODALITY", 104).Set("common", "loglevel", 20000);
        if (withKey) {
            const TestCertificates certificates = MakeTestCertificates(router.Folder());
            ASSERT_TRUE(certificates.ok);
            router.Config()
                .Set("ssl", "privatekeyfile", certificates.serverKey.string())
                .Set("ssl", "certificatefile", certificates.serverCertificate.string());
        }
        ASSERT_TRUE(router.Start()) << router.Diagnostics();
        const std::string listening = "Server is listening to TLS/SSL network port " + std::to_string(tlsPort);
        const RunResult probe =
            TestSupport::Run({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(tlsPort)});
        if (withKey) {
            EXPECT_TRUE(router.HasLogLine("INFO", listening)) << router.Log();
            EXPECT_NE(probe.out.find("CONNECTED("), std::string::npos) << probe.out << probe.err;
        } else {
            EXPECT_FALSE(router.LogContains("INFO", "TLS/SSL network port")) << router.Log();
            EXPECT_TRUE(router.HasLogLine("ERROR", "SCP: TLS: Private key '{unknown}' and certificate '{unknown}' do "
                                                   "not match"))
                << router.Log();
            EXPECT_TRUE(router.HasLogLine("WARN", "SCP: TLS: Secure transport layer not initialized (requests to "
                                                  "port " +
                                                      std::to_string(tlsPort) + " will fail)"))
                << router.Log();
            EXPECT_NE(probe.code, 0);
            EXPECT_NE(probe.err.find("Connection refused"), std::string::npos) << probe.out << probe.err;
        }
        // The plain port listens either way, and says so.
        EXPECT_TRUE(router.HasLogLine("INFO", "Server is listening to network port " + std::to_string(router.Port())));
        EXPECT_EQ(router.Stop(), 0);
    }
}
