// The service controller against real service managers: the own supervisor running the real
// Router (installed by -install into a private unit folder) or a small service script with a
// slow start or stop, and the systemd backend through a fake systemctl that moves its unit
// through the states systemd reports.

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "configurator/ui/dialogs/CServiceControlDlg.h"
#include "support/GuiTestSupport.h"
#include "configurator/core/dialogs/ServiceControlDlgLogic.h"
#include "platform/ServiceManager.h"
#include "platform/ServiceStatus.h"
#include "platform/ServiceUnit.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using namespace TestSupport;
using namespace std::chrono_literals;
using Platform::ServiceState;
namespace fs = std::filesystem;

namespace {

const std::string kNotInstalled = "The specified service does not exist as an installed service.";

// Environment variables of this process, set for one test and put back afterwards (the service
// managers read them at each call, and the supervisor hands them on to the service).
class EnvironmentOverride {
public:
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// What one run of the controller showed.
struct Observed {
    std::vector<std::string> statuses; // after each call, repeats left out
    std::vector<int> progress;         // after each tick
    bool Saw(const std::string& status) const
    {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
    bool Wrapped() const
    {
        for (size_t i = 1; i < progress.size(); ++i)
            if (progress[i - 1] == 100 && progress[i] == 0)
                return true;
        return false;
    }
};

void Note(Observed& run, const Telvane::ServiceControl& control)
{
    if (run.statuses.empty() || run.statuses.back() != control.View().status)
        run.statuses.push_back(control.View().status);
}

// Ticks (more often than the dialog's one second; the controller counts ticks, not time) until
// the polling ends or the time-out passes.
void Drive(Telvane::ServiceControl& control, Observed& run, std::chrono::seconds timeout = 60s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (control.View().polling && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        control.Tick();
        run.progress.push_back(control.View().progress);
        Note(run, control);
    }
}

// A private data, unit and run folder for the service "Quendra" under the own supervisor.
class SupervisedService {
public:
    SupervisedService() : root_("quendra-service"), port_(FreePort())
    {
        fs::create_directories(root_ / "data/Quendra/conf");
        fs::create_directories(root_ / "units");
        fs::create_directories(root_ / "run");
        statusName_ = "QuendraTest-" + std::to_string(getpid()) + "-service";
        env_.Set("PROGRAMDATA", (root_ / "data").string());
        env_.Set("QUENDRA_UNIT_DIR", (root_ / "units").string());
        env_.Set("QUENDRA_RUN_DIR", (root_ / "run").string());
        env_.Set("QUENDRA_SERVICE_BACKEND", std::string("supervisor"));
        env_.Set("QUENDRA_STATUS_NAME", statusName_);
        env_.Set("QUENDRA_SERVICE_NAME", std::nullopt);
        env_.Set("NOTIFY_SOCKET", std::nullopt);
        env_.Set("TCP_NODELAY", std::string("1"));
    }
    ~SupervisedService()
    {
        auto manager = Manager();
        ServiceState state{};
        if (manager->Query(state) && state != ServiceState::Stopped) {
            manager->Stop();
            WaitFor(ServiceState::Stopped);
        }
        StatusTest::UnlinkBlock(statusName_);
    }

    std::unique_ptr<Platform::ServiceManager> Manager() const { return Platform::CreateServiceManager("Quendra"); }

    // router.xml: a router listening on Port(), or a file that cannot be read.
    void WriteRouterXml(bool broken)
    {
        const std::string xml =
            "<vedazoriv version=\"3\">\n"
            "  <common loglevel=\"0\" />\n"
            "  <dicom aetitle=\"ROUTER\" enableinsecure=\"true\" insecureport=\"" +
            std::to_string(port_) +
            "\" enablesecure=\"false\" />\n"
            "  <entities><entitylist>\n"
            "    <entity alias=\"Modality\" aetitle=\"MODALITY\" hostname=\"127.0.0.1\" port=\"104\" />\n"
            "  </entitylist></entities>\n"
            "  <attributes enable=\"false\" />\n"
            "</vedazoriv>\n";
        WriteFile(root_ / "data/Quendra/conf/router.xml", broken ? xml.substr(0, 40) : xml);
    }
    // Router -install, with Restart=no in the unit when asked.
    void InstallRouter(bool restartOnFailure = true)
    {
        const RunResult result = TestSupport::Run({(BinDir() / "Router").string(), "-install"});
        ASSERT_EQ(result.code, 0) << result.out << result.err;
        if (!restartOnFailure) {
            std::string text = ReadFile(UnitFile());
            const auto at = text.find("Restart=on-failure\n");
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, 19, "Restart=no\n");
            WriteFile(UnitFile(), text);
        }
    }
    // A service script that reports start pending for startSeconds, then running, and on SIGTERM
    // stop pending for stopSeconds before it ends.
    void InstallScript(int startSeconds, int stopSeconds)
    {
        const fs::path script = root_ / "service.sh";
        WriteFile(script,
                  "state() {\n"
                  "  printf 'state=%s checkpoint=0 waithint=0 pid=%s\\n' \"$1\" \"$$\" > \"$QUENDRA_RUN_DIR/x.state\"\n"
                  "  mv \"$QUENDRA_RUN_DIR/x.state\" \"$QUENDRA_RUN_DIR/Quendra.state\"\n"
                  "}\n"
                  "stopSeconds=$2\n"
                  "stop() { kill $! 2>/dev/null; state 3; sleep \"$stopSeconds\"; exit 0; }\n"
                  "trap stop TERM\n"
                  "state 2\n"
                  "sleep \"$1\" & wait $!\n"
                  "state 4\n"
                  "while :; do sleep 1 & wait $!; done\n");
        Platform::ServiceUnitSettings unit;
        unit.name = "Quendra";
        unit.description = "test service";
        unit.command = {"/bin/sh", script.string(), std::to_string(startSeconds), std::to_string(stopSeconds)};
        unit.restartOnFailure = false;
        WriteFile(UnitFile(), Platform::UnitFileText(unit));
    }
    bool WaitFor(ServiceState wanted, std::chrono::seconds timeout = 30s) const
    {
        auto manager = Manager();
        return WaitUntil(
            [&] {
                ServiceState state{};
                return manager->Query(state) && state == wanted;
            },
            timeout);
    }
    // The pid the running service reported.
    long ServicePid() const
    {
        ServiceState state{};
        long pid = 0;
        Platform::ReadStateFile(root_ / "run/Quendra.state", state, pid);
        return pid;
    }
    // The supervising daemon (the keeper of the pid file's lock), as it wrote itself there.
    long KeeperPid() const { return std::atol(ReadFile(PidFile()).c_str()); }
    fs::path PidFile() const { return root_ / "run/Quendra.pid"; }
    int Port() const { return port_; }
    std::string RouterLog() const { return ReadFile(root_ / "data/Quendra/log/router.log"); }

private:
    fs::path UnitFile() const { return root_ / "units/Quendra.service"; }

    TempDir root_;
    int port_;
    std::string statusName_;
    EnvironmentOverride env_;
};

} // namespace

TEST(ServiceControlProcess, ScenariosUnderTheOwnSupervisor)
{
    enum class Service { None, Router, BrokenRouter, SlowStart, SlowStop };
    struct Case {
        const char* name;
        Service service;
        bool runningAtOpen; // started (and waited for) before the controller opens
        std::string openStatus;
        std::string finalStatus; // after the click and the polling
        bool restartEnabledAtEnd;
    };
    const Case cases[] = {
        {"not installed", Service::None, false, kNotInstalled, kNotInstalled, false},
        {"stopped at open, then started", Service::Router, false, "Service is stopped",
         "Service is running (restarted)", false},
        {"running, then restarted", Service::Router, true, "Service is running", "Service is running (restarted)",
         false},
        {"pending at the click", Service::SlowStart, false, "Service is starting", "Service is starting", true},
        {"slow stop", Service::SlowStop, true, "Service is running", "Service is running (restarted)", false},
        {"router that exits at once", Service::BrokenRouter, false, "Service is stopped",
         "Service is stopped (start failed)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupervisedService service;
        switch (c.service) {
        case Service::None: break;
        case Service::Router:
            service.WriteRouterXml(false);
            service.InstallRouter();
            break;
        case Service::BrokenRouter:
            service.WriteRouterXml(true);
            service.InstallRouter(false);
            break;
        case Service::SlowStart:
            service.InstallScript(60, 0);
            ASSERT_TRUE(service.Manager()->Start()) << service.Manager()->LastError();
            ASSERT_TRUE(service.WaitFor(ServiceState::StartPending));
            break;
        case Service::SlowStop: service.InstallScript(0, 3); break;
        }
        if (c.runningAtOpen) {
            auto manager = service.Manager();
            ASSERT_TRUE(manager->Start()) << manager->LastError();
            ASSERT_TRUE(service.WaitFor(ServiceState::Running)) << service.RouterLog();
        }
        const long pidAtOpen = c.runningAtOpen ? service.ServicePid() : 0;

        Telvane::ServiceControl control(service.Manager());
        control.Open();
        EXPECT_EQ(control.View().status, c.openStatus);
        EXPECT_EQ(control.View().restartEnabled, c.service != Service::None);
        Observed run;
        if (control.View().restartEnabled) {
            control.Restart();
            Note(run, control);
            Drive(control, run);
        }
        EXPECT_FALSE(control.View().polling);
        EXPECT_EQ(control.View().status, c.finalStatus) << ::testing::PrintToString(run.statuses);
        EXPECT_EQ(control.View().restartEnabled, c.restartEnabledAtEnd);
        EXPECT_TRUE(control.View().closeEnabled);

        switch (c.service) {
        case Service::Router:
            EXPECT_TRUE(PortOpen(service.Port()));
            if (c.runningAtOpen) {
                EXPECT_NE(service.ServicePid(), pidAtOpen) << ::testing::PrintToString(run.statuses); // a new router
            }
            break;
        case Service::SlowStop:
            EXPECT_TRUE(run.Saw("Service is stopping")) << ::testing::PrintToString(run.statuses);
            EXPECT_TRUE(run.Wrapped()) << ::testing::PrintToString(run.progress);
            break;
        case Service::BrokenRouter: {
            // Started once by the click, never again by the controller. The supervising daemon
            // may still be on its way out when the dialog has seen the failure: stopped first.
            auto manager = service.Manager();
            EXPECT_TRUE(WaitUntil(
                [&] {
                    ServiceState state{};
                    return manager->Query(state) && state == ServiceState::Stopped;
                },
                10s));
            EXPECT_TRUE(HoldsFor(
                [&] {
                    ServiceState state{};
                    return manager->Query(state) && state == ServiceState::Stopped;
                },
                2s));
            const std::string log = service.RouterLog();
            const std::string failed = "Initialization failed (Configuration error)";
            const auto first = log.find(failed);
            EXPECT_NE(first, std::string::npos) << log;
            EXPECT_EQ(log.find(failed, first + 1), std::string::npos) << log;
            break;
        }
        default: break;
        }
    }
}

// The systemd backend: a fake systemctl keeps its unit's state in files, lets a start or stop
// request pass through "activating" / "deactivating" for two queries, and ends a start in
// "active" or, when told, in "failed" or in the pause before systemd starts a failed service
// again ("activating" with the sub-state "auto-restart").
TEST(ServiceControlProcess, ScenariosThroughSystemctl)
{
    TempDir root("quendra-systemctl");
    const fs::path fake = root / "systemctl";
    const std::string dir = root.path().string();
    WriteFile(fake,
              "#!/bin/sh\n"
              "d='" +
                  dir +
                  "'\n"
                  "case \"$1\" in\n"
                  "show)\n"
                  "  [ -e \"$d/loaded\" ] || { printf 'LoadState=not-found\\nActiveState=inactive\\n'; exit 0; }\n"
                  "  s=$(cat \"$d/state\"); n=$(cat \"$d/countdown\" 2>/dev/null || echo 0)\n"
                  "  if [ \"$n\" -gt 0 ]; then echo $((n - 1)) > \"$d/countdown\"\n"
                  "  else\n"
                  "    case $s in deactivating) s=inactive ;; activating) s=$(cat \"$d/outcome\") ;; esac\n"
                  "    echo \"$s\" > \"$d/state\"\n"
                  "  fi\n"
                  "  set -- $s\n"
                  "  printf 'LoadState=loaded\\nActiveState=%s\\nSubState=%s\\n' \"$1\" \"${2:-running}\" ;;\n"
                  "--no-block)\n"
                  "  echo \"$3\" >> \"$d/calls\"\n"
                  "  [ -e \"$d/refuse\" ] && { cat \"$d/refuse\" >&2; exit 1; }\n"
                  "  case $3 in stop) echo deactivating ;; start) echo activating ;; esac > \"$d/state\"\n"
                  "  echo 2 > \"$d/countdown\" ;;\n"
                  "esac\n"
                  "exit 0\n");
    fs::permissions(fake, fs::perms::owner_all);
    EnvironmentOverride env;
    env.Set("QUENDRA_SERVICE_BACKEND", std::string("systemd"));
    env.Set("QUENDRA_SYSTEMCTL", fake.string());

    struct Case {
        const char* name;
        bool loaded;
        std::string state;   // ActiveState at open
        std::string outcome; // what "activating" ends in
        std::string refuse;  // stderr of a refused start or stop
        std::string finalStatus;
        std::string calls;
    };
    const Case cases[] = {
        {"not installed", false, "inactive", "active", "", kNotInstalled, ""},
        {"running, then restarted", true, "active", "active", "", "Service is running (restarted)", "stop\nstart\n"},
        {"stopped, then started", true, "inactive", "active", "", "Service is running (restarted)", "start\n"},
        {"start that fails: no second start", true, "active", "failed", "", "Service is stopped (start failed)",
         "stop\nstart\n"},
        // Restart=on-failure: systemd waits RestartSec between the runs ("activating (auto-restart)").
        {"start that fails, restarted by systemd", true, "active", "activating auto-restart", "",
         "Service is stopped (start failed, the service manager tries again)", "stop\nstart\n"},
        {"refused", true, "inactive", "active",
         "Failed to start Quendra.service: Access denied\nSee system logs and 'systemctl status' for details.\n",
         "Failed to start Quendra.service: Access denied", "start\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"loaded", "state", "countdown", "outcome", "refuse", "calls"})
            fs::remove(root / file);
        if (c.loaded)
            WriteFile(root / "loaded", "");
        WriteFile(root / "state", c.state + "\n");
        WriteFile(root / "outcome", c.outcome + "\n");
        if (!c.refuse.empty())
            WriteFile(root / "refuse", c.refuse);

        Telvane::ServiceControl control(Platform::CreateServiceManager("Quendra"));
        control.Open();
        Observed run;
        if (control.View().restartEnabled) {
            control.Restart();
            Drive(control, run, 20s);
        }
        EXPECT_FALSE(control.View().polling);
        EXPECT_EQ(control.View().status, c.finalStatus) << ::testing::PrintToString(run.statuses);
        EXPECT_TRUE(control.View().closeEnabled);
        EXPECT_EQ(ReadFile(root / "calls"), c.calls);
    }
}

// The unit as Router -install writes it (Restart=on-failure, RestartSec=10) and the router's port
// held by another program: the router fails at each start and the supervisor starts it again
// every ten seconds. "Restart Service" in the real dialog ends, says so, and the dialog closes.
TEST(ServiceControlProcess, RestartOfARouterThatCannotListenEnds)
{
    TestSupport::EnsureGuiApplication();
    SupervisedService service;
    service.WriteRouterXml(false);
    service.InstallRouter();
    const std::string unit = ReadFile(fs::path(std::getenv("QUENDRA_UNIT_DIR")) / "Quendra.service");
    ASSERT_NE(unit.find("Restart=on-failure\n"), std::string::npos) << unit;
    ASSERT_NE(unit.find("RestartSec=10\n"), std::string::npos) << unit;
    PortHolder taken(service.Port());
    ASSERT_TRUE(taken.ok());

    TestSupport::FakePrompter prompter;
    CServiceControlDlg dialog(prompter, QStringLiteral("The changes in the configuration were saved successfully."),
                              service.Manager());
    dialog.OnInitDialog();
    dialog.show();
    auto& status = TestSupport::Control<QLabel>(dialog, ControlNames::ServiceControl::kStatus);
    auto& restart = TestSupport::Control<QPushButton>(dialog, ControlNames::ServiceControl::kRestart);
    auto& close = TestSupport::Control<QPushButton>(dialog, ControlNames::ServiceControl::kClose);
    EXPECT_EQ(status.text(), "Service is stopped");
    restart.click();
    EXPECT_FALSE(close.isEnabled());
    // Escape is ignored while the restart begins.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Timer().isActive(); }, 30000)) << status.text().toStdString();
    EXPECT_EQ(status.text(), "Service is stopped (start failed, the service manager tries again)");
    EXPECT_TRUE(close.isEnabled());
    EXPECT_TRUE(restart.isEnabled());
    TestSupport::SaveScreenshot(dialog, "telvane-service-start-failed");
    EXPECT_NE(service.RouterLog().find("network port in use"), std::string::npos) << service.RouterLog();

    // The supervisor goes on by the unit's policy: it is in its pause before the next start.
    Platform::ServiceState state{};
    Platform::ServiceFailure failure;
    auto manager = service.Manager();
    ASSERT_TRUE(manager->Inspect(state, failure)) << manager->LastError();
    EXPECT_EQ(state, ServiceState::StartPending);
    EXPECT_TRUE(failure.failed);
    EXPECT_TRUE(failure.restarting);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

namespace {

// Where each descriptor of a process leads (readlink of /proc/<pid>/fd/<n>), by number.
std::map<int, std::string> Descriptors(long pid)
{
    std::map<int, std::string> links;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        links[std::atoi(entry.path().filename().c_str())] = linkError ? std::string() : target.string();
    }
    return links;
}

std::string FdInfo(long pid, int fd)
{
    return ReadFile("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
}

// Inheritable descriptors of the kinds the configuration program holds (its log file, a unix
// socket, a pipe, an eventfd), none of which a program it starts may get.
struct LeakCandidates {
    explicit LeakCandidates(const fs::path& log) : logPath(fs::absolute(log))
    {
        logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        EXPECT_EQ(pipe(pipes), 0);
        eventFd = eventfd(kEventMark, 0);
        for (int fd : {logFd, sockets[0], sockets[1], pipes[0], pipes[1], eventFd}) {
            EXPECT_GE(fd, 0);
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "inheritable";
            links.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string());
        }
    }
    ~LeakCandidates()
    {
        for (int fd : {logFd, sockets[0], sockets[1], pipes[0], pipes[1], eventFd})
            if (fd >= 0)
                close(fd);
    }
    // The descriptors of pid that lead to one of these.
    std::vector<std::string> FoundIn(long pid) const
    {
        std::vector<std::string> found;
        for (const auto& [fd, target] : Descriptors(pid)) {
            const bool eventfd = target == "anon_inode:[eventfd]";
            const bool ours = std::find(links.begin(), links.end(), target) != links.end() &&
                              (!eventfd || FdInfo(pid, fd).find(kEventMarkText) != std::string::npos);
            if (ours)
                found.push_back(std::to_string(fd) + " -> " + target);
        }
        return found;
    }

    static constexpr unsigned kEventMark = 0x5eed39;
    static constexpr const char* kEventMarkText = "5eed39";
    fs::path logPath;
    int logFd = -1;
    int sockets[2] = {-1, -1};
    int pipes[2] = {-1, -1};
    int eventFd = -1;
    std::vector<std::string> links;
};

} // namespace

// The service started from the configuration program: the supervising daemon (a copy of the
// program) keeps only its standard descriptors on /dev/null and the pid file, and the router it
// starts, and a program the systemd backend runs, get none of the program's descriptors.
TEST(ServiceControlProcess, StartedProgramsInheritOnlyWhatTheyNeed)
{
    SupervisedService service;
    service.WriteRouterXml(false);
    service.InstallRouter();
    TempDir logs("telvane-log");
    const LeakCandidates leaks(logs / "config.log");

    Telvane::ServiceControl control(service.Manager());
    control.Open();
    control.Restart();
    Observed run;
    Drive(control, run, 30s);
    ASSERT_EQ(control.View().status, "Service is running (restarted)") << service.RouterLog();

    const long keeper = service.KeeperPid();
    const long router = service.ServicePid();
    ASSERT_GT(keeper, 0);
    ASSERT_GT(router, 0);
    ASSERT_NE(keeper, router);
    // The keeper: 0, 1 and 2 on /dev/null, and the pid file (under the number it had).
    const std::string pidFile = fs::canonical(service.PidFile()).string();
    const auto keeperFds = Descriptors(keeper);
    EXPECT_EQ(keeperFds.size(), 4u) << ::testing::PrintToString(keeperFds);
    for (const auto& [fd, target] : keeperFds)
        EXPECT_EQ(target, fd <= 2 ? "/dev/null" : pidFile) << fd;
    EXPECT_EQ(leaks.FoundIn(keeper), std::vector<std::string>());
    EXPECT_EQ(leaks.FoundIn(router), std::vector<std::string>());
    const auto routerFds = Descriptors(router);
    for (int fd : {0, 1, 2})
        EXPECT_EQ(routerFds.count(fd) ? routerFds.at(fd) : "", "/dev/null") << fd;

    // A program run for the systemd backend: its standard descriptors only.
    TempDir fake("fake-systemctl");
    const fs::path systemctl = fake / "systemctl";
    WriteFile(systemctl, "#!/bin/sh\n"
                         // Another shell writes the listing: this one keeps its descriptors as they came.
                         "sh -c \"ls -l /proc/$$/fd > '" +
                             (fake / "fds").string() +
                             "'\"\n"
                             "printf 'LoadState=loaded\\nActiveState=inactive\\nSubState=dead\\n'\n");
    fs::permissions(systemctl, fs::perms::owner_all);
    EnvironmentOverride env;
    env.Set("QUENDRA_SYSTEMCTL", systemctl.string());
    Platform::ServiceState state{};
    ASSERT_TRUE(Platform::CreateSystemdServiceManager("Quendra")->Query(state));
    const std::string fds = ReadFile(fake / "fds");
    std::istringstream lines(fds);
    std::map<int, std::string> shell;
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue; // "total 0"
        const auto name = line.rfind(' ', arrow - 1);
        shell[std::atoi(line.c_str() + name + 1)] = line.substr(arrow + 4);
    }
    ASSERT_EQ(shell.count(0) + shell.count(1) + shell.count(2), 3u) << fds;
    // Beside its standard descriptors the shell holds only the script it reads.
    for (const auto& [fd, target] : shell)
        EXPECT_TRUE(fd <= 2 || target == systemctl.string()) << fd << " -> " << target << "\n" << fds;
    for (const std::string& link : leaks.links)
        EXPECT_EQ(fds.find(link), std::string::npos) << link << "\n" << fds;
}
