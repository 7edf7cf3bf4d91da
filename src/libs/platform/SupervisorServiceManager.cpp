#include "platform/ServiceManager.h"

#include "platform/ServiceEnvironment.h"
#include "platform/ServiceUnit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

extern char** environ;

namespace Platform {

namespace {

// Closes a descriptor on scope exit.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f = -1) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// What the daemon child tells the starter through the close-on-exec pipe when it fails.
struct ChildFailure {
    int stage; // 1 lock held by another process, 2 pid file write, 3 exec
    int error; // errno
};

// Async-signal-safe decimal text of a non-negative number.
size_t FormatNumber(long value, char* out)
{
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof digits);
    for (size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

// Closes every descriptor from 3 up but the two given (either may be -1). Async-signal-safe.
void CloseAllBut(int first, int second)
{
    const int low = first < second ? first : second;
    const int high = first < second ? second : first;
    auto closeRange = [](int from, int to) { // inclusive; `to` -1: to the last descriptor
        if (to >= 0 && from > to)
            return;
        const unsigned last = to < 0 ? ~0U : static_cast<unsigned>(to);
        if (close_range(static_cast<unsigned>(from), last, 0) == 0)
            return;
        rlimit limit{};
        const long end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? static_cast<long>(limit.rlim_cur)
                             : 65536;
        for (long fd = from; fd < end && (to < 0 || fd <= to); ++fd)
            close(static_cast<int>(fd));
    };
    int from = 3;
    for (int keep : {low, high}) {
        if (keep < from)
            continue;
        closeRange(from, keep - 1);
        from = keep + 1;
    }
    closeRange(from, -1);
}

// The parent of a process, from /proc; 0 when unknown.
pid_t ParentOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
        return 0;
    return static_cast<pid_t>(parent);
}

// What the daemon needs once forked: everything prepared before the fork (the starting process
// may have other threads, so the daemon allocates nothing and calls only async-signal-safe
// functions).
struct DaemonPlan {
    int pidFd = -1;
    int reportFd = -1;
    int devNull = -1;
    char** argv = nullptr;
    char** envp = nullptr;
    const char* stateFile = nullptr;
    const char* stateTemp = nullptr;
    bool restartOnFailure = false;
    int restartSeconds = 0;
    unsigned long openFileLimit = 0; // the unit's LimitNOFILE=, 0 for none
};

volatile sig_atomic_t stopRequested = 0;
volatile pid_t servicePid = 0;

// SIGTERM (or SIGINT, SIGHUP) to the supervising daemon: passed on to the service, and no
// restart afterwards.
void OnStopSignal(int)
{
    stopRequested = 1;
    const pid_t child = servicePid;
    if (child > 0)
        kill(child, SIGTERM);
}

// The state file as StateFileReporter writes it, for the daemon's own reports (its pid), with
// the number of the service's runs in a row that failed when there are any.
void WriteDaemonState(const DaemonPlan& plan, int state, long waitHintMs, int failures)
{
    char text[96];
    size_t n = 0;
    auto put = [&](const char* part) {
        while (*part != '\0' && n < sizeof text)
            text[n++] = *part++;
    };
    auto number = [&](long value) {
        if (n + 24 < sizeof text)
            n += FormatNumber(value, text + n);
    };
    put("state=");
    number(state);
    put(" checkpoint=0 waithint=");
    number(waitHintMs);
    put(" pid=");
    number(static_cast<long>(getpid()));
    if (failures > 0) {
        put(" failures=");
        number(failures);
    }
    put("\n");
    const int fd = open(plan.stateTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    const bool written = write(fd, text, n) == static_cast<ssize_t>(n);
    close(fd);
    if (written)
        rename(plan.stateTemp, plan.stateFile);
    else
        unlink(plan.stateTemp);
}

class SupervisorServiceManager : public ServiceManager {
public:
    explicit SupervisorServiceManager(std::string name)
        : name_(std::move(name)), pidFile_(RunDirectory() / (name_ + ".pid")),
          stateFile_(RunDirectory() / (name_ + ".state"))
    {
    }

    bool Query(ServiceState& state) override
    {
        ServiceFailure failure;
        return Inspect(state, failure);
    }

    // A failure is what the daemon wrote last: while it holds the lock, its pause before starting
    // a failed service again; after it ended, the run it ended with.
    bool Inspect(ServiceState& state, ServiceFailure& failure) override
    {
        failure = {};
        long pid = 0;
        int failures = 0;
        ServiceState written = ServiceState::StartPending;
        const bool report = ReadStateFile(stateFile_, written, pid, &failures);
        const pid_t holder = LockHolder();
        if (holder > 0) {
            // The holder is the supervising daemon; the state comes from it (between two runs)
            // or from the service it runs.
            if (report && (pid == holder || ParentOf(pid) == holder)) {
                state = written == ServiceState::Stopped ? ServiceState::StopPending : written;
                failure.failed = pid == holder && failures > 0;
                failure.restarting = failure.failed && written == ServiceState::StartPending;
            } else {
                state = ServiceState::StartPending; // running, but no report of its own yet
            }
            return true;
        }
        std::error_code ec;
        if (!std::filesystem::exists(UnitFilePath(name_), ec))
            return Fail(kServiceNotInstalledText);
        state = ServiceState::Stopped;
        failure.failed = report && written == ServiceState::Stopped && failures > 0;
        return true;
    }

    bool Start() override
    {
        ServiceUnitSettings unit;
        std::string error;
        if (!IsValidServiceName(name_))
            return Fail("Invalid service name '" + name_ + "'");
        if (!ReadUnitFile(UnitFilePath(name_), unit, error))
            return Fail(error);
        if (LockHolder() > 0)
            return Fail("An instance of the service is already running.");
        std::error_code ec;
        std::filesystem::create_directories(RunDirectory(), ec);

        // The pid file is opened here, without close-on-exec, so the daemon has it; the daemon
        // takes the lock itself (record locks are not inherited).
        Descriptor pidFile(open(pidFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644));
        if (pidFile.fd < 0)
            return Fail("Cannot open " + pidFile_.string() + ": " + std::strerror(errno));
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return Fail(std::string("Cannot create a pipe: ") + std::strerror(errno));
        Descriptor reportRead(report[0]), reportWrite(report[1]);

        // Everything the children need is built before forking (no allocation after fork). The
        // service's environment: this one, with the unit's Environment= entries on top (the data
        // folder the installation was made with), and the supervisor's own variables.
        std::vector<std::string> envStrings;
        auto setByUnit = [&](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const auto& own : unit.environment)
                if (own.rfind(name, 0) == 0)
                    return true;
            return false;
        };
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("QUENDRA_SERVICE_NAME=", 0) != 0 && entry.rfind("QUENDRA_PIDFILE_FD=", 0) != 0 &&
                entry.rfind("NOTIFY_SOCKET=", 0) != 0 && !setByUnit(entry))
                envStrings.push_back(entry);
        }
        envStrings.insert(envStrings.end(), unit.environment.begin(), unit.environment.end());
        envStrings.push_back("QUENDRA_SERVICE_NAME=" + name_);
        std::vector<char*> envp, argv;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        for (auto& s : unit.command)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string stateTemp = stateFile_.string() + ".supervisor";
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        Descriptor devNullGuard(devNull);

        DaemonPlan plan;
        plan.pidFd = pidFile.fd;
        plan.reportFd = report[1];
        plan.devNull = devNull;
        plan.argv = argv.data();
        plan.envp = envp.data();
        plan.stateFile = stateFile_.c_str();
        plan.stateTemp = stateTemp.c_str();
        plan.restartOnFailure = unit.restartOnFailure;
        plan.restartSeconds = unit.restartSeconds;
        plan.openFileLimit = unit.openFileLimit;

        const pid_t middle = fork();
        if (middle < 0)
            return Fail(std::string("Cannot start the service: ") + std::strerror(errno));
        if (middle == 0)
            RunDaemon(plan);

        close(reportWrite.fd);
        reportWrite.fd = -1;
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
        ChildFailure failure{};
        ssize_t n;
        do {
            n = read(reportRead.fd, &failure, sizeof failure);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof failure)) {
            if (failure.stage == 1)
                return Fail("An instance of the service is already running.");
            return Fail("Cannot start the service '" + unit.command.front() + "': " + std::strerror(failure.error));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return Fail("Cannot start the service (fork failed)");
        return true;
    }

    bool Stop() override
    {
        const pid_t holder = LockHolder();
        if (holder <= 0) {
            std::error_code ec;
            if (!std::filesystem::exists(UnitFilePath(name_), ec))
                return Fail(kServiceNotInstalledText);
            return Fail("The service has not been started.");
        }
        // The pid comes from the kernel's lock table, never from the file's text. The holder is
        // the supervising daemon, which passes the request on to the service.
        if (kill(holder, SIGTERM) != 0)
            return Fail(errno == EPERM ? "Operation not permitted" : std::strerror(errno));
        return true;
    }

private:
    // The process that holds the pid file's lock, or 0 when none does.
    pid_t LockHolder() const
    {
        Descriptor fd(open(pidFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.fd < 0)
            return 0;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd.fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
            return 0;
        return lock.l_pid;
    }

    // In the first child: detach, fork the daemon, and leave. The daemon holds the pid file's
    // lock for its life and runs the service as its child: again after a failure (an exit
    // status other than 0, or a signal it did not send) when the unit says Restart=on-failure,
    // after RestartSec; never after a stop request. Only async-signal-safe calls.
    [[noreturn]] static void RunDaemon(const DaemonPlan& plan)
    {
        setsid();
        const pid_t daemon = fork();
        if (daemon != 0)
            _exit(daemon < 0 ? 1 : 0);

        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(plan.pidFd, F_SETLK, &lock) != 0) {
            const ChildFailure failure{1, errno};
            (void)!write(plan.reportFd, &failure, sizeof failure);
            _exit(1);
        }
        char text[32];
        const size_t length = FormatNumber(static_cast<long>(getpid()), text);
        text[length] = '\n';
        if (ftruncate(plan.pidFd, 0) != 0 ||
            pwrite(plan.pidFd, text, length + 1, 0) != static_cast<ssize_t>(length + 1)) {
            const ChildFailure failure{2, errno};
            (void)!write(plan.reportFd, &failure, sizeof failure);
            _exit(1);
        }
        // The service does not inherit the pid file: the lock is the daemon's alone.
        fcntl(plan.pidFd, F_SETFD, FD_CLOEXEC);
        if (plan.devNull >= 0) {
            dup2(plan.devNull, 0);
            dup2(plan.devNull, 1);
            dup2(plan.devNull, 2);
        }
        // The daemon is a copy of the starting program that never executes another: of that
        // program's descriptors (its log, sockets, pipes, ...) it keeps only the pid file and the
        // report pipe, and the service starts with its standard descriptors alone.
        CloseAllBut(plan.pidFd, plan.reportFd);
        if (chdir("/") != 0) {
            // The daemon runs from wherever it is; not a reason to fail.
        }
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        struct sigaction onStop {};
        onStop.sa_handler = OnStopSignal;
        sigemptyset(&onStop.sa_mask);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            sigaction(s, &onStop, nullptr);
        sigset_t stops, none;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGHUP);
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &stops, nullptr);
        WriteDaemonState(plan, static_cast<int>(ServiceState::StartPending), 0, 0);

        int reportFd = plan.reportFd;
        int failures = 0;
        for (;;) {
            // The stop signals stay blocked from the fork until the child's pid is known, so a
            // stop that comes meanwhile reaches the service.
            const pid_t child = fork();
            if (child == 0) {
                signal(SIGTERM, SIG_DFL);
                signal(SIGINT, SIG_DFL);
                signal(SIGHUP, SIG_DFL);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                if (plan.openFileLimit > 0) {
                    // LimitNOFILE= as systemd applies it (soft and hard); without the privilege
                    // to raise the hard limit, the soft one goes as far as the hard one allows.
                    rlimit limit{static_cast<rlim_t>(plan.openFileLimit), static_cast<rlim_t>(plan.openFileLimit)};
                    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0) {
                        limit.rlim_cur = std::min(static_cast<rlim_t>(plan.openFileLimit), limit.rlim_max);
                        setrlimit(RLIMIT_NOFILE, &limit);
                    }
                }
                execve(plan.argv[0], plan.argv, plan.envp);
                const ChildFailure failure{3, errno};
                if (reportFd >= 0)
                    (void)!write(reportFd, &failure, sizeof failure);
                _exit(127);
            }
            if (reportFd >= 0) {
                close(reportFd); // the starter learns of the first exec's failure, or of none
                reportFd = -1;
            }
            if (child < 0)
                break;
            servicePid = child;
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (stopRequested)
                kill(child, SIGTERM);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            sigprocmask(SIG_SETMASK, &stops, nullptr);
            servicePid = 0;
            const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            const bool cannotRun = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            failures = failed && !stopRequested ? failures + 1 : 0;
            if (stopRequested || !failed || cannotRun || !plan.restartOnFailure)
                break;
            // A pause before the next start; a stop request ends it.
            WriteDaemonState(plan, static_cast<int>(ServiceState::StartPending), plan.restartSeconds * 1000L, failures);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            timespec pause{plan.restartSeconds, 0};
            while (!stopRequested && nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
            sigprocmask(SIG_SETMASK, &stops, nullptr);
            if (stopRequested)
                break;
        }
        WriteDaemonState(plan, static_cast<int>(ServiceState::Stopped), 0, failures);
        _exit(0);
    }

    std::string name_;
    std::filesystem::path pidFile_, stateFile_;
};

} // namespace

std::unique_ptr<ServiceManager> CreateSupervisorServiceManager(const std::string& serviceName)
{
    return std::make_unique<SupervisorServiceManager>(serviceName);
}

} // namespace Platform
