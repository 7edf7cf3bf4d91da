#include "ServiceManager.h"

#include "ServiceEnvironment.h"
#include "ServiceUnit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace plat {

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
    int stage;  // 1 lock held by another process, 2 pid file write, 3 exec
    int error;  // errno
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

class SupervisorServiceManager : public ServiceManager {
public:
    explicit SupervisorServiceManager(std::string name)
        : name_(std::move(name)), pidFile_(RunDirectory() / (name_ + ".pid")),
          stateFile_(RunDirectory() / (name_ + ".state"))
    {
    }

    bool Query(ServiceState& state) override
    {
        const pid_t holder = LockHolder();
        if (holder > 0) {
            long pid = 0;
            ServiceState written = ServiceState::StartPending;
            if (ReadStateFile(stateFile_, written, pid) && pid == holder)
                state = written == ServiceState::Stopped ? ServiceState::StopPending : written;
            else
                state = ServiceState::StartPending; // running, but no report of its own yet
            return true;
        }
        std::error_code ec;
        if (!std::filesystem::exists(UnitFilePath(name_), ec))
            return Fail(kServiceNotInstalledText);
        state = ServiceState::Stopped;
        return true;
    }

    bool Start() override
    {
        std::vector<std::string> command;
        std::string error;
        if (!IsValidServiceName(name_))
            return Fail("Invalid service name '" + name_ + "'");
        if (!ReadUnitCommand(UnitFilePath(name_), command, error))
            return Fail(error);
        if (LockHolder() > 0)
            return Fail("An instance of the service is already running.");
        std::error_code ec;
        std::filesystem::create_directories(RunDirectory(), ec);

        // The pid file is opened here, without close-on-exec, so its number can go into the
        // daemon's environment; the daemon takes the lock itself (record locks are not inherited).
        Descriptor pidFile(open(pidFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644));
        if (pidFile.fd < 0)
            return Fail("Cannot open " + pidFile_.string() + ": " + std::strerror(errno));
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return Fail(std::string("Cannot create a pipe: ") + std::strerror(errno));
        Descriptor reportRead(report[0]), reportWrite(report[1]);

        // Everything the children need is built before forking (no allocation after fork).
        std::vector<std::string> envStrings;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("QUENDRA_SERVICE_NAME=", 0) != 0 && entry.rfind("QUENDRA_PIDFILE_FD=", 0) != 0 &&
                entry.rfind("NOTIFY_SOCKET=", 0) != 0)
                envStrings.push_back(entry);
        }
        envStrings.push_back("QUENDRA_SERVICE_NAME=" + name_);
        envStrings.push_back("QUENDRA_PIDFILE_FD=" + std::to_string(pidFile.fd));
        std::vector<char*> envp, argv;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        for (auto& s : command)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        Descriptor devNullGuard(devNull);

        const pid_t middle = fork();
        if (middle < 0)
            return Fail(std::string("Cannot start the service: ") + std::strerror(errno));
        if (middle == 0)
            RunDaemon(pidFile.fd, report[1], devNull, argv.data(), envp.data());

        close(reportWrite.fd);
        reportWrite.fd = -1;
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        ChildFailure failure{};
        ssize_t n;
        do {
            n = read(reportRead.fd, &failure, sizeof failure);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof failure)) {
            if (failure.stage == 1)
                return Fail("An instance of the service is already running.");
            return Fail("Cannot start the service '" + command.front() + "': " + std::strerror(failure.error));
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
        // The pid comes from the kernel's lock table, never from the file's text.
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

    // In the first child: detach, fork the daemon, and leave. Only async-signal-safe calls.
    [[noreturn]] static void RunDaemon(int pidFd, int reportFd, int devNull, char** argv, char** envp)
    {
        setsid();
        const pid_t daemon = fork();
        if (daemon != 0)
            _exit(daemon < 0 ? 1 : 0);

        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(pidFd, F_SETLK, &lock) != 0) {
            const ChildFailure failure{1, errno};
            (void)!write(reportFd, &failure, sizeof failure);
            _exit(1);
        }
        char text[32];
        const size_t length = FormatNumber(static_cast<long>(getpid()), text);
        text[length] = '\n';
        if (ftruncate(pidFd, 0) != 0 || pwrite(pidFd, text, length + 1, 0) != static_cast<ssize_t>(length + 1)) {
            const ChildFailure failure{2, errno};
            (void)!write(reportFd, &failure, sizeof failure);
            _exit(1);
        }
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        if (chdir("/") != 0) {
            // The daemon runs from wherever it is; not a reason to fail.
        }
        execve(argv[0], argv, envp);
        const ChildFailure failure{3, errno};
        (void)!write(reportFd, &failure, sizeof failure);
        _exit(127);
    }

    std::string name_;
    std::filesystem::path pidFile_, stateFile_;
};

} // namespace

std::unique_ptr<ServiceManager> CreateSupervisorServiceManager(const std::string& serviceName)
{
    return std::make_unique<SupervisorServiceManager>(serviceName);
}

} // namespace plat
