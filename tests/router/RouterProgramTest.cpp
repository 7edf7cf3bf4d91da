// The Router program as a real process: its verbs, the console run with real peers (echoscu,
// plain and TLS, and a raw upper-layer client), SIGTERM, the unit file of -install, and the
// service manager verbs against a fake systemctl and against the own supervisor.

#include "common/UidRoot.h"

#include "support/RawPdu.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>
#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// The service framework's results are the platform's error numbers (1063: not started by a
// service manager, 1060: not installed, 1073: already installed); a process exit status keeps
// their low byte.
constexpr int ExitStatus(int result)
{
    // Worked numbers: 1063 is 0x427, so the exit status is 0x27 = 39; 1060 gives 36 and 1073 gives
    // 49.
    return result & 0xFF;
}

// Compared byte for byte with the Router's standard output, including the two leading blank lines
// and the banner, so any change to the program's usage text or version must be made here too.
const std::string kUsage =
    "\n\n***************************************\n\nQuendra 3.1.0.0 (3.1.0.0)\n"
    "***************************************\n\n"
    "Usage: Router [option]\n\n"
    "General Options:\n\n"
    "  -console          run as console application (debug mode)\n"
    "  -help,-?          show this help\n\n"
    "Service Options (needs administrative privileges):\n\n"
    "  -install          install the service\n"
    "  -uninstall        uninstall the service\n"
    "  -start            start the installed service\n"
    "  -stop             stop the service\n"
    "  -status           show the service's state\n\n"
    "Name Options (with -install, -uninstall, -start, -stop, -status and -console):\n\n"
    "  -name:NAME        service name (default Quendra)\n"
    "  -display:TEXT     display name (default Quendra)\n"
    "  -description:TEXT service description (with -install)\n"
    "  -append:\"ARGS\"    further arguments of the installed command line (with -install)\n\n"
    "Without an option the program runs as the service, which only a service manager can start.\n";

// The built Router executable, next to the test binaries.
std::string RouterPath()
{
    return (BinDir() / "Router").string();
}

// Port 0 and tls false leave the secure port disabled; key, certificate and trusted stay empty
// unless a test fills them.
struct RouterSettings {
    int port = 0;
    bool tls = false;
    int tlsPort = 0;
    std::string key, certificate, trusted;
};

// Builds the router.xml that every console and supervisor test runs with: AE title ROUTER, a plain
// port, optionally a TLS port, and two known entities.
std::string RouterXml(const RouterSettings& s)
{
    std::string xml = "<vedazoriv version=\"3\">\n";
    xml += "  <common loglevel=\"0\" />\n";
    xml += "  <dicom aetitle=\"ROUTER\" enableinsecure=\"true\" insecureport=\"" + std::to_string(s.port) +
           "\" enablesecure=\"" + (s.tls ? "true" : "false") + "\" secureport=\"" + std::to_string(s.tlsPort) +
           "\" maxassociations=\"5\" maxassociationsae=\"2\" acsetimeout=\"30\" />\n";
    xml +=
        "  <ssl privatekeyfile=\"" + s.key + "\" certificatefile=\"" + s.certificate + "\" certverification=\"0\">\n";
    // The trusted certificate list is written only when a CA file is given, as in the TLS test.
    if (!s.trusted.empty())
        xml += "    <trustedcertfiles><trustedcertfile filename=\"" + s.trusted + "\" /></trustedcertfiles>\n";
    xml += "  </ssl>\n";
    // MODALITY and ARCHIVE are the only calling AE titles known to the router, which is why
    // echoscu as MODALITY is accepted and as STRANGER is refused; nothing listens on their ports
    // 104 and 105.
    xml += "  <entities><entitylist>\n"
           "    <entity alias=\"Modality\" aetitle=\"MODALITY\" hostname=\"127.0.0.1\" port=\"104\" />\n"
           "    <entity alias=\"Archive\" aetitle=\"ARCHIVE\" hostname=\"127.0.0.1\" port=\"105\" />\n"
           "  </entitylist></entities>\n";
    xml += "  <attributes enable=\"false\" />\n</vedazoriv>\n";
    return xml;
}

// A private data folder, run folder and unit folder for one Router process.
class RouterProcess {
public:
    // Creates the conf folder that WriteConfiguration writes into, plus the unit and run folders
    // that Env points the service verbs at.
    RouterProcess() : root_("quendra-router")
    {
        fs::create_directories(root_ / "data" / "Quendra" / "conf");
        fs::create_directories(root_ / "units");
        fs::create_directories(root_ / "run");
    }
    // Entries holding nullopt leave the variable out of the child's environment (a later test
    // relies on this to start without PROGRAMDATA). NOTIFY_SOCKET and QUENDRA_SYSTEMCTL are
    // removed so the test's own environment cannot steer the child, and the supervisor backend is
    // the default unless a test overrides it.
    std::map<std::string, std::optional<std::string>> Env() const
    {
        return {{"PROGRAMDATA", (root_ / "data").string()},
                {"QUENDRA_UNIT_DIR", (root_ / "units").string()},
                {"QUENDRA_RUN_DIR", (root_ / "run").string()},
                {"NOTIFY_SOCKET", std::nullopt},
                {"QUENDRA_SERVICE_NAME", std::nullopt},
                {"QUENDRA_SERVICE_BACKEND", std::string("supervisor")},
                {"QUENDRA_SYSTEMCTL", std::nullopt}};
    }
    void WriteConfiguration(const RouterSettings& settings)
    {
        WriteFile(root_ / "data" / "Quendra" / "conf" / "router.xml", RouterXml(settings));
    }
    // The router's log, as the tests read it after or during a run, under the data folder from
    // Env.
    std::string Log() const { return ReadFile(root_ / "data" / "Quendra" / "log" / "router.log"); }
    fs::path Path(const std::string& name) const { return root_ / name; }
    // With waitPort 0 it returns as soon as the process is started, for runs that are expected to
    // end without ever listening; otherwise it waits up to 10 s for the port to accept
    // connections.
    bool StartConsole(int waitPort)
    {
        if (!child.Start({RouterPath(), "-console"}, Env(), root_.path()))
            return false;
        return waitPort == 0 || WaitForPort(waitPort, 10s);
    }
    // Entries of extra replace those of Env, so a test can switch the backend or unset
    // PROGRAMDATA; each verb run is limited to 20 s.
    RunResult Verb(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& extra = {}) const
    {
        auto env = Env();
        for (const auto& [k, v] : extra)
            env[k] = v;
        std::vector<std::string> argv = {RouterPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv, env, 20s);
    }

    // Public so the console tests can signal the process, wait for its exit status and read its
    // standard error.
    ChildProcess child;

private:
    // Holds every folder of this router; the data, unit and run folders are its subfolders.
    TempDir root_;
};

// The called AE title defaults to ROUTER, the title RouterXml configures; whether the association
// is accepted depends on the calling title.
RunResult Echo(int port, const std::string& calling, const std::string& called = "ROUTER")
{
    return TestSupport::Run({"echoscu", "-aet", calling, "-aec", called, "127.0.0.1", std::to_string(port)});
}

} // namespace

// Four spellings, including a slash form and mixed case, must all print the same usage text with
// exit status 0; an unknown argument ends with 1 and a message on standard error.
TEST(RouterProgram, HelpPrintsTheUsageText)
{
    RouterProcess router;
    for (const char* verb : {"-help", "-?", "/HELP", "-Help"}) {
        SCOPED_TRACE(verb);
        const RunResult result = router.Verb({verb});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.out, kUsage);
    }
    const RunResult unknown = router.Verb({"-bogus"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("Unknown or repeated argument '-bogus'"), std::string::npos) << unknown.err;
}

// Env removes NOTIFY_SOCKET, so a run without arguments has no service manager behind it and must
// end with 1063's low byte, 39.
TEST(RouterProgram, NoArgumentOutsideAServiceManagerExits1063)
{
    RouterProcess router;
    const RunResult result = router.Verb({});
    EXPECT_EQ(result.code, ExitStatus(1063));
    EXPECT_NE(result.err.find("not started by a service manager"), std::string::npos) << result.err;
}

// One console process serves every step: accepted and refused echoes, two raw associations, then
// SIGTERM, after which its standard error and log are checked.
TEST(RouterProgram, ConsoleAcceptsAndRejectsAndStopsOnSigterm)
{
    RouterProcess router;
    RouterSettings settings;
    settings.port = FreePort();
    router.WriteConfiguration(settings);
    ASSERT_TRUE(router.StartConsole(settings.port)) << router.child.Stderr();

    // MODALITY is a configured entity, so the echo succeeds.
    RunResult echo = Echo(settings.port, "MODALITY");
    EXPECT_EQ(echo.code, 0) << echo.err;
    // STRANGER is in no entity, so echoscu reports the rejection as an unrecognised calling AE
    // title.
    echo = Echo(settings.port, "STRANGER");
    EXPECT_NE(echo.code, 0);
    EXPECT_NE(echo.err.find("Calling AE Title Not Recognized"), std::string::npos) << echo.err;
    // A known caller but a called title other than ROUTER is refused for the called AE title.
    echo = Echo(settings.port, "MODALITY", "NOBODY");
    EXPECT_NE(echo.err.find("Called AE Title Not Recognized"), std::string::npos) << echo.err;

    // Reject bytes and the identity of the acknowledgement, seen by a raw client.
    {
        RawDicomClient client;
        ASSERT_TRUE(client.Connect(settings.port));
        RawAssociateRQ rq;
        rq.callingAETitle = "MODALITY";
        rq.calledAETitle = "ROUTER";
        rq.contexts[0].abstractSyntax = "1.2.826.0.1.3680043.2.1143.555"; // unknown class: not served
        const RawAssociateAnswer answer = client.Associate(rq);
        // In the DICOM upper layer 0x03 is an A-ASSOCIATE-RJ; the test expects result 1, source 1
        // and reason 1 for a context list the router does not serve.
        EXPECT_EQ(answer.type, 0x03);
        EXPECT_EQ(answer.result, 1);
        EXPECT_EQ(answer.source, 1);
        EXPECT_EQ(answer.reason, 1);
    }
    {
        RawDicomClient client;
        ASSERT_TRUE(client.Connect(settings.port));
        RawAssociateRQ rq;
        rq.callingAETitle = "ARCHIVE";
        rq.calledAETitle = "ROUTER";
        const RawAssociateAnswer answer = client.Associate(rq);
        // 0x02 is an A-ASSOCIATE-AC; the acknowledgement must carry the implementation class UID
        // from UidRoot.h and the version name "HLV_363", and the association is released before
        // the client goes out of scope.
        ASSERT_EQ(answer.type, 0x02);
        EXPECT_EQ(answer.implementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID);
        EXPECT_EQ(answer.versionName, "HLV_363");
        EXPECT_TRUE(client.Release());
    }

    // Measured from the signal, SIGTERM must end the process with status 0 in under 4 s.
    const auto start = std::chrono::steady_clock::now();
    router.child.Signal(SIGTERM);
    EXPECT_EQ(router.child.Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    const std::string err = router.child.Stderr();
    // The start and stop lines go to standard error; the banner, the rejection of STRANGER and the
    // server's stop are expected in the log file.
    EXPECT_NE(err.find("Quendra: \"Quendra\" started successfully."), std::string::npos) << err;
    EXPECT_NE(err.find("Quendra: \"Quendra\" stopped successfully."), std::string::npos) << err;
    const std::string log = router.Log();
    EXPECT_NE(log.find("Quendra 3.1.0.0 (3.1.0.0)"), std::string::npos) << log;
    EXPECT_NE(log.find(": Reject association (bad AE sender)"), std::string::npos) << log;
    EXPECT_NE(log.find("DEBUG  SCP: Server stopped"), std::string::npos) << log;
}

TEST(RouterProgram, ConsoleStopsOnCtrlCAndEndsWithoutConfiguration)
{
    {
        RouterProcess router;
        RouterSettings settings;
        settings.port = FreePort();
        router.WriteConfiguration(settings);
        ASSERT_TRUE(router.StartConsole(settings.port));
        // SIGINT, as Ctrl+C sends it, must end the console run with status 0, like SIGTERM.
        router.child.Signal(SIGINT);
        EXPECT_EQ(router.child.Wait(10s), 0);
    }
    {
        // No router.xml: start-up fails, the router thread ends, and so does the service, with
        // a failing exit status.
        RouterProcess router;
        // No port is waited for, since without router.xml nothing will listen; the process must
        // end by itself with status 1.
        ASSERT_TRUE(router.StartConsole(0));
        EXPECT_EQ(router.child.Wait(10s), 1);
        EXPECT_NE(router.child.Stderr().find("Failed to start the service"), std::string::npos);
        EXPECT_NE(router.Log().find("ERROR  Initialization failed (Configuration error)"), std::string::npos)
            << router.Log();
    }
}

TEST(RouterProgram, ConsoleServesTls)
{
    RouterProcess router;
    // Keys and certificates are created inside this router's folder, so they vanish with it.
    const TestCertificates certificates = MakeTestCertificates(router.Path(""));
    ASSERT_TRUE(certificates.ok);
    RouterSettings settings;
    settings.port = FreePort();
    settings.tls = true;
    settings.tlsPort = FreePort();
    settings.key = certificates.serverKey;
    settings.certificate = certificates.serverCertificate;
    settings.trusted = certificates.caCertificate;
    router.WriteConfiguration(settings);
    // Only the TLS port is waited for; the plain port is also open, but the test talks TLS only.
    ASSERT_TRUE(router.StartConsole(settings.tlsPort)) << router.child.Stderr();
    const RunResult echo = TestSupport::Run({"echoscu", "+tls", certificates.clientKey, certificates.clientCertificate,
                                             "+cf", certificates.caCertificate, "-aet", "MODALITY", "-aec", "ROUTER",
                                             "127.0.0.1", std::to_string(settings.tlsPort)});
    EXPECT_EQ(echo.code, 0) << echo.err << router.Log();
    // A TLS 1.2 peer with the old cipher of the default list is served too.
    const RunResult legacy =
        TestSupport::Run({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(settings.tlsPort), "-tls1_2",
                          "-cipher", "AES128-SHA", "-cert", certificates.clientCertificate, "-key",
                          certificates.clientKey, "-CAfile", certificates.caCertificate},
                         {}, 20s);
    EXPECT_NE(legacy.out.find("Cipher is AES128-SHA"), std::string::npos) << legacy.out << legacy.err;
    router.child.Signal(SIGTERM);
    EXPECT_EQ(router.child.Wait(10s), 0);
}

// Env selects the supervisor backend, so -install writes the unit but reports that systemd does
// not run here and does not enable it.
TEST(RouterProgram, InstallWritesAUnitAndUninstallRemovesIt)
{
    RouterProcess router;
    // The data folder the installation is made with goes into the unit.
    RunResult result = router.Verb({"-install"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("Environment of the service: PROGRAMDATA=" + router.Path("data").string() + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("systemd does not run here, so the unit is not enabled"), std::string::npos)
        << result.out;
    // The unit goes to QUENDRA_UNIT_DIR under the name of the service, Quendra by default.
    const fs::path unit = router.Path("units") / "Quendra.service";
    const std::string text = ReadFile(unit);
    for (const std::string& line :
         {std::string("ExecStart=\"") + RouterPath() + "\"\n", std::string("Type=notify\n"),
          std::string("NotifyAccess=main\n"), std::string("TimeoutStopSec=220\n"), std::string("KillSignal=SIGTERM\n"),
          std::string("LimitNOFILE=16384\n"), std::string("Restart=on-failure\n"), std::string("RestartSec=10\n"),
          "Environment=\"PROGRAMDATA=" + router.Path("data").string() + "\"\n",
          std::string("WantedBy=multi-user.target\n"),
          std::string("Description=The DICOM SCP application handles ECHO, STORE, MOVE and FIND requests and "
                      "provides routing, forwarding and converting of DICOM requests.\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The unit text must mention both -install and -uninstall and must not contain PrivateDevices.
    EXPECT_NE(text.find("-install"), std::string::npos);
    EXPECT_NE(text.find("-uninstall"), std::string::npos);
    EXPECT_EQ(text.find("PrivateDevices"), std::string::npos);

    // The unit passes systemd's own check (offline).
    const RunResult verify = TestSupport::Run({"systemd-analyze", "verify", unit.string()}, {}, 30s);
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;

    // A second -install ends with 1073's low byte, 49; after -uninstall removes the unit a second
    // -uninstall ends with 1060's low byte, 36.
    result = router.Verb({"-install"});
    EXPECT_EQ(result.code, ExitStatus(1073));
    result = router.Verb({"-uninstall"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_FALSE(fs::exists(unit));
    result = router.Verb({"-uninstall"});
    EXPECT_EQ(result.code, ExitStatus(1060));
    EXPECT_NE(result.err.find("The specified service does not exist as an installed service."), std::string::npos);
}

TEST(RouterProgram, InstallCarriesNameOptionsAndRefusesUnsafeNames)
{
    RouterProcess router;
    // A relative data folder becomes absolute (the service runs from "/"); '%' and '"' are
    // quoted for systemd.
    RunResult result = router.Verb({"-install", "-name:Quendra-2", "-display:Second router", "-append:\"a b\" c%d"},
                                   {{"PROGRAMDATA", std::string("rel/d%a \"ta\"")}});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string text = ReadFile(router.Path("units") / "Quendra-2.service");
    EXPECT_NE(text.find("Environment=\"PROGRAMDATA=" + (fs::current_path() / "rel").string() + "/d%%a \\\"ta\\\"\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ExecStart=\"" + RouterPath() +
                        "\" \"-name:Quendra-2\" \"-display:Second router\" \"a b\" \"c%%d\"\n"),
              std::string::npos)
        << text;
    const RunResult verify =
        TestSupport::Run({"systemd-analyze", "verify", (router.Path("units") / "Quendra-2.service").string()}, {}, 30s);
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    // A name that climbs out of the unit folder, contains a slash or is empty, and a display name
    // with a line break, must each be refused.
    for (const char* bad : {"-name:../evil", "-name:a/b", "-name:", "-display:two\nlines"}) {
        SCOPED_TRACE(bad);
        result = router.Verb({"-install", bad});
        EXPECT_NE(result.code, 0);
    }
    // Only Quendra-2.service may remain, so none of the refused installs may have written a unit
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(router.Path("units")), fs::directory_iterator()), 1);
}

TEST(RouterProgram, ServiceVerbsThroughSystemctl)
{
    RouterProcess router;
    const fs::path fake = router.Path("systemctl");
    const fs::path calls = router.Path("systemctl.calls");
    // The fake systemctl appends its arguments to the calls file; "show" prints the two states
    // taken from FAKE_LOAD and FAKE_ACTIVE, and any call containing "start" fails with FAKE_FAIL
    // on standard error when that is set.
    WriteFile(fake, "#!/bin/sh\n"
                    "echo \"$*\" >> '" +
                        calls.string() +
                        "'\n"
                        "case \"$*\" in\n"
                        "  show*) printf 'LoadState=%s\\nActiveState=%s\\n' \"$FAKE_LOAD\" \"$FAKE_ACTIVE\" ;;\n"
                        "  *start*) [ -n \"$FAKE_FAIL\" ] && { echo \"$FAKE_FAIL\" >&2; exit 1; } ;;\n"
                        "esac\n"
                        "exit 0\n");
    // Owner-only permissions that include execute, so the Router can run the script.
    fs::permissions(fake, fs::perms::owner_all);
    const std::map<std::string, std::optional<std::string>> systemd = {
        {"QUENDRA_SERVICE_BACKEND", std::string("systemd")}, {"QUENDRA_SYSTEMCTL", fake.string()}};
    // insert keeps existing keys, so an entry a test passes in extra would win over the systemd
    // pair; the two sets share no key here.
    auto with = [&](std::map<std::string, std::optional<std::string>> extra) {
        extra.insert(systemd.begin(), systemd.end());
        return extra;
    };

    RunResult r = router.Verb({"-install"}, systemd);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("The unit is enabled: systemd starts the service at boot."), std::string::npos) << r.out;
    // Worked mapping: loaded and active read "running", loaded and deactivating read "stop
    // pending", and not-found ends with 36, the low byte of 1060.
    r = router.Verb({"-status"}, with({{"FAKE_LOAD", "loaded"}, {"FAKE_ACTIVE", "active"}}));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Quendra: running\n");
    r = router.Verb({"-status"}, with({{"FAKE_LOAD", "loaded"}, {"FAKE_ACTIVE", "deactivating"}}));
    EXPECT_EQ(r.out, "Quendra: stop pending\n");
    r = router.Verb({"-status"}, with({{"FAKE_LOAD", "not-found"}, {"FAKE_ACTIVE", "inactive"}}));
    EXPECT_EQ(r.code, ExitStatus(1060));
    EXPECT_NE(r.err.find("The specified service does not exist as an installed service."), std::string::npos);
    r = router.Verb({"-start"}, systemd);
    EXPECT_EQ(r.code, 0) << r.err;
    r = router.Verb({"-stop"}, systemd);
    EXPECT_EQ(r.code, 0) << r.err;
    // A failing systemctl start makes the verb end with 1 and pass systemctl's message on.
    r = router.Verb({"-start"}, with({{"FAKE_FAIL", "Failed to start Quendra.service: Access denied"}}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Failed to start Quendra.service: Access denied"), std::string::npos) << r.err;
    r = router.Verb({"-uninstall"}, systemd);
    EXPECT_EQ(r.code, 0) << r.err;

    // The exact call sequence: install reloads and enables, each -status makes one show call for
    // three properties, start and stop do not block, and uninstall disables and reloads; any extra
    // or reordered call fails the test.
    EXPECT_EQ(ReadFile(calls), "daemon-reload\n"
                               "enable Quendra.service\n"
                               "show -p LoadState -p ActiveState -p SubState Quendra.service\n"
                               "show -p LoadState -p ActiveState -p SubState Quendra.service\n"
                               "show -p LoadState -p ActiveState -p SubState Quendra.service\n"
                               "--no-block --no-ask-password start Quendra.service\n"
                               "--no-block --no-ask-password stop Quendra.service\n"
                               "--no-block --no-ask-password start Quendra.service\n"
                               "disable Quendra.service\n"
                               "daemon-reload\n");
}

// Before -install, -status and -start both end with 36; an installed but stopped service reads
// "stopped", and -stop then ends with 1.
TEST(RouterProgram, ServiceVerbsThroughTheOwnSupervisor)
{
    RouterProcess router;
    RouterSettings settings;
    settings.port = FreePort();
    router.WriteConfiguration(settings);

    RunResult r = router.Verb({"-status"});
    EXPECT_EQ(r.code, ExitStatus(1060));
    r = router.Verb({"-start"});
    EXPECT_EQ(r.code, ExitStatus(1060));
    ASSERT_EQ(router.Verb({"-install"}).code, 0);
    r = router.Verb({"-status"});
    EXPECT_EQ(r.out, "Quendra: stopped\n");
    r = router.Verb({"-stop"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("The service has not been started."), std::string::npos);

    // -start returns before the service is up, so the status is polled until it reads "running"; a
    // second -start is refused while it runs.
    r = router.Verb({"-start"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto status = [&] { return router.Verb({"-status"}).out; };
    EXPECT_TRUE(WaitUntil([&] { return status().find("Quendra: running\n") != std::string::npos; })) << status();
    EXPECT_EQ(router.Verb({"-start"}).err, "Quendra: An instance of the service is already running.\n");
    const RunResult echo = Echo(settings.port, "MODALITY");
    EXPECT_EQ(echo.code, 0) << echo.err;
    // The run folder's state file must begin with state=4 while running and with state=1 after
    // -stop.
    const std::string state = ReadFile(router.Path("run") / "Quendra.state");
    EXPECT_EQ(state.rfind("state=4 checkpoint=", 0), 0u) << state;
    // The unit's LimitNOFILE= holds under the supervisor as under systemd.
    const size_t pidAt = state.find("pid=");
    ASSERT_NE(pidAt, std::string::npos) << state;
    const std::string limits =
        ReadFile(fs::path("/proc") / std::to_string(std::stol(state.substr(pidAt + 4))) / "limits");
    // Soft and hard limits must both be 16384, the unit's LimitNOFILE.
    EXPECT_NE(limits.find("Max open files            16384                16384"), std::string::npos) << limits;

    r = router.Verb({"-stop"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(WaitUntil([&] { return status().find("Quendra: stopped\n") != std::string::npos; })) << status();
    EXPECT_EQ(ReadFile(router.Path("run") / "Quendra.state").rfind("state=1 ", 0), 0u);
    // After the stop the configured port must no longer accept connections.
    EXPECT_FALSE(PortOpen(settings.port));
}

// Under the own supervisor the unit holds as it would under systemd: the data folder of the
// installation, and Restart=on-failure with the pause of RestartSec, both read from the file.
TEST(RouterProgram, SupervisorRestartsAFailedServiceAfterThePause)
{
    RouterProcess router;
    RouterSettings settings;
    settings.port = FreePort();
    router.WriteConfiguration(settings);
    ASSERT_EQ(router.Verb({"-install"}).code, 0);
    const fs::path unit = router.Path("units") / "Quendra.service";
    std::string text = ReadFile(unit);
    ASSERT_NE(text.find("RestartSec=10\n"), std::string::npos) << text;
    // Worked number: "RestartSec=10\n" is 14 characters, replaced by "RestartSec=1\n" so that two
    // failed attempts and a success fit in the 15 s waits below.
    text.replace(text.find("RestartSec=10\n"), 14, "RestartSec=1\n");
    WriteFile(unit, text);

    // The port is taken: the start-up fails, again and again, until it is free.
    auto holder = std::make_unique<PortHolder>(settings.port);
    ASSERT_TRUE(holder->ok());
    // Started without PROGRAMDATA: the unit's Environment= line names the data folder.
    RunResult r = router.Verb({"-start"}, {{"PROGRAMDATA", std::nullopt}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string refused = "Cannot bind server to network port " + std::to_string(settings.port);
    // Counts each occurrence of the bind failure in the log, searching on one character past each
    // match.
    auto refusals = [&] {
        const std::string log = router.Log();
        int count = 0;
        for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1))
            ++count;
        return count;
    };
    const auto status = [&] { return router.Verb({"-status"}).out; };
    // At least two refusals show that the supervisor ran the service again after the first
    // failure.
    EXPECT_TRUE(WaitUntil([&] { return refusals() >= 2; }, 15s)) << router.Log();
    // Between two runs (the failed one has ended, the next waits out its pause) the service is
    // being started again; right after a run ends it may still read "stop pending".
    EXPECT_TRUE(WaitUntil([&] { return status() == "Quendra: start pending\n"; }, 15s)) << status();
    // Releasing the port lets the next restart bind, so the status must reach "running" and an
    // echo must succeed.
    holder.reset();
    EXPECT_TRUE(WaitUntil([&] { return status() == "Quendra: running\n"; }, 15s)) << status() << router.Log();
    const RunResult echo = Echo(settings.port, "MODALITY");
    EXPECT_EQ(echo.code, 0) << echo.err;

    r = router.Verb({"-stop"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(WaitUntil([&] { return status() == "Quendra: stopped\n"; })) << status();
    EXPECT_FALSE(PortOpen(settings.port));
}

TEST(RouterProgram, ReportsToSystemdThroughTheNotifySocket)
{
    RouterProcess router;
    RouterSettings settings;
    settings.port = FreePort();
    router.WriteConfiguration(settings);
    const std::string socketPath = router.Path("notify").string();
    // A Unix datagram socket in the router's folder stands in as the systemd notify socket the
    // child is told about.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most size - 1 bytes are copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto env = router.Env();
    env["NOTIFY_SOCKET"] = socketPath;
    ChildProcess child;
    // Started without arguments but with NOTIFY_SOCKET, the Router runs as the service instead of
    // ending with 39.
    ASSERT_TRUE(child.Start({RouterPath()}, env));
    std::string messages;
    // Polls in 100 ms slices for up to 10 s, appending each datagram followed by "|" so that
    // separate messages stay apart; messages keeps everything received so far, so earlier
    // datagrams also count.
    auto receive = [&](const std::string& wanted) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (messages.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[512];
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    messages.append(buffer, static_cast<size_t>(n)).append("|");
            }
        }
        return messages.find(wanted) != std::string::npos;
    };
    EXPECT_TRUE(receive("READY=1")) << messages;
    // Within one datagram the starting status must come with a 5 s (5000000 µs) timeout extension;
    // the stopping one below asks for 10 s.
    EXPECT_NE(messages.find("STATUS=Starting\nEXTEND_TIMEOUT_USEC=5000000"), std::string::npos) << messages;
    EXPECT_TRUE(WaitForPort(settings.port, 10s));
    child.Signal(SIGTERM);
    EXPECT_TRUE(receive("STATUS=Stopped")) << messages;
    EXPECT_NE(messages.find("STOPPING=1\nSTATUS=Stopping (step 1)\nEXTEND_TIMEOUT_USEC=10000000"), std::string::npos)
        << messages;
    EXPECT_EQ(child.Wait(10s), 0);

    // A start-up that fails (the port is taken) never says READY=1 and ends with a failing
    // exit status, so systemd sees the failure (and restarts the service after the pause).
    messages.clear();
    PortHolder holder(settings.port);
    ASSERT_TRUE(holder.ok());
    ChildProcess failing;
    ASSERT_TRUE(failing.Start({RouterPath()}, env));
    EXPECT_TRUE(receive("STATUS=Stopped")) << messages;
    // The failing run must still report STATUS=Stopped, end with status 1 and never send READY=1.
    EXPECT_EQ(failing.Wait(10s), 1);
    EXPECT_EQ(messages.find("READY=1"), std::string::npos) << messages;
    close(fd);
}

// make run's hint comes from the configuration it runs: its AE title, its port (plain, else TLS)
// and its first entity as the caller. The ports are held, so each router ends at once.
TEST(RouterProgram, RunScriptHintsAtTheConfigurationItRuns)
{
    // dicom is spliced into the <dicom> element, entity becomes the only entity's AE title, and
    // hint is the line the script must print.
    struct Case {
        std::string dicom;
        std::string entity;
        std::string hint;
    };
    // Both ports are held so that each router fails to bind and ends at once, making the script
    // end with 1.
    const int port = FreePort(), tlsPort = FreePort();
    PortHolder plainHolder(port), tlsHolder(tlsPort);
    ASSERT_TRUE(plainHolder.ok() && tlsHolder.ok());
    // The first case has a leading space in the port value, yet the hint must show the bare port;
    // the second sets no AE title, so the hint must name VEDAZORIV, and uses "no" and "TRUE" as
    // flag values.
    const std::vector<Case> cases = {
        {"aetitle=\"GATEWAY\" insecureport=\" " + std::to_string(port) + "\"", "CT_SCANNER",
         "Try: echoscu -aet CT_SCANNER -aec GATEWAY 127.0.0.1 " + std::to_string(port) + "\n"},
        {"enableinsecure=\"no\" enablesecure=\"TRUE\" secureport=\"" + std::to_string(tlsPort) + "\"", "MR1",
         "Try (TLS only): echoscu +tls <key> <certificate> +cf <CA certificate> -aet MR1 -aec VEDAZORIV 127.0.0.1 " +
             std::to_string(tlsPort) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        RouterProcess router;
        WriteFile(router.Path("data") / "Quendra" / "conf" / "router.xml",
                  "<vedazoriv version=\"3\"><dicom " + c.dicom + " /><entities><entitylist><entity aetitle=\"" +
                      c.entity +
                      "\" hostname=\"127.0.0.1\" port=\"104\" /></entitylist></entities>"
                      "<attributes/></vedazoriv>\n");
        auto env = router.Env();
        // The script gets the folder above the binaries; the environment from Env points it at
        // this router's data folder.
        const RunResult run = TestSupport::Run(
            {(SourceDir() / "scripts" / "run-example.sh").string(), (BinDir() / "..").string()}, env, 30s);
        EXPECT_NE(run.out.find(c.hint), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.code, 1) << "the ports are taken: the router fails to start";
    }
}
