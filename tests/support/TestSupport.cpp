/*
 * Implements the test helpers on POSIX calls and the Linux /proc tree: scoped temporary folders,
 * sample and build paths, port probing and holding, polling waits, small file readers and child
 * processes. ChildProcess forks and execs a program with its output sent to files, and tracks its
 * end by non-blocking waitpid. Running, Wait and the destructor share pid_, reaped_ and status_:
 * whichever reaps first records the status the others then read. WaitForListener matches the
 * listening socket inodes in the kernel's TCP tables against the child's open descriptors. Run
 * wraps a ChildProcess for one command run to its end.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process environment, copied into the child's environment in ChildProcess::Start.
extern char** environ;

namespace TestSupport {

TempDir::TempDir(const std::string& prefix)
{
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer, and creates a
    // folder only its owner can use. Failure throws, so a constructed TempDir names an existing
    // folder.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make read-only folders removable again before deleting.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

fs::path TestProgramData()
{
    const char* value = std::getenv("PROGRAMDATA");
    // Empty when PROGRAMDATA is unset, e.g. when the test main's mkdtemp failed.
    return value ? fs::path(value) : fs::path();
}

fs::path SamplePath(const std::string& name)
{
    // A fixed location of the system's pydicom package, so sample-based tests depend on it being
    // installed there.
    return fs::path("/usr/lib/python3/dist-packages/pydicom/data/test_files") / name;
}

fs::path CharsetSamplePath(const std::string& name)
{
    return fs::path("/usr/lib/python3/dist-packages/pydicom/data/charset_files") / name;
}

fs::path BinDir()
{
    return QUENDRA_BIN_DIR;
}
fs::path SourceDir()
{
    return QUENDRA_SOURCE_DIR;
}

int FreePort()
{
    // Ports are drawn below the kernel's ephemeral range (32768 and up here): a port handed out by
    // bind(0) comes from that range, where any outgoing connection of a parallel test could take it
    // before the server binds it. A random draw, kept only when it can be bound right now.
    static std::mt19937 generator(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    // Up to 200 draws between 20000 and 32000. The result is -1 when no socket can be made or
    // every draw was taken. Seeding with the pid as well keeps parallel test processes from
    // drawing the same sequence.
    std::uniform_int_distribution<int> draw(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int candidate = draw(generator);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(candidate));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (free)
            return candidate;
    }
    return -1;
}

PortHolder::PortHolder(int port)
{
    // SO_REUSEADDR lets the port be bound while old connections on it linger in TIME_WAIT. listen
    // makes the kernel accept connections, so PortOpen reports the port as open. ok_ is false when
    // socket, bind or listen fails.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0;
}

PortHolder::~PortHolder()
{
    if (fd_ >= 0)
        close(fd_);
}

bool PortOpen(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The probe connection is closed at once, so the listener sees a connection that ends
    // immediately.
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return open;
}

bool WaitForPort(int port, std::chrono::milliseconds timeout)
{
    return WaitUntil([port] { return PortOpen(port); }, timeout, std::chrono::milliseconds(20));
}

namespace {

// The inodes of the sockets listening on the port, from the kernel's tables of TCP sockets.
std::vector<std::string> ListeningSocketInodes(int port)
{
    char local[8];
    // The tables write the local address as hex IP, colon and the port in four upper-case hex
    // digits; e.g. port 20000 gives ":4E20", the last five characters of "0100007F:4E20". Any
    // local address matches, not only 127.0.0.1.
    std::snprintf(local, sizeof local, ":%04X", port);
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            // 0A is the kernel's state code for a listening socket. tcp6 addresses are longer but
            // end in the same colon-and-port form.
            if (state == "0A" && address.size() > 5 && address.compare(address.size() - 5, 5, local) == 0)
                inodes.push_back(inode);
        }
    }
    return inodes;
}

bool ListensOn(pid_t pid, int port)
{
    const std::vector<std::string> inodes = ListeningSocketInodes(port);
    if (inodes.empty())
        return false;
    std::error_code ec;
    // A socket descriptor under /proc/<pid>/fd links to "socket:[inode]", so a match means the
    // process itself holds the listening socket. Unreadable links are skipped.
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        for (const std::string& inode : inodes)
            if (!linkError && target == "socket:[" + inode + "]")
                return true;
    }
    return false;
}

} // namespace

bool WaitForListener(ChildProcess& child, int port, std::chrono::milliseconds timeout)
{
    // The wait also ends when the child exits, so both conditions are checked once more
    // afterwards; an exit then gives false instead of true.
    return WaitUntil([&] { return !child.Running() || ListensOn(child.Pid(), port); }, timeout,
                     std::chrono::milliseconds(20)) &&
           child.Running() && ListensOn(child.Pid(), port);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so it runs at least once even with a zero
    // time-out, and a check made after the last sleep can still return true.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

bool HoldsFor(const std::function<bool()>& condition, std::chrono::milliseconds duration,
              std::chrono::milliseconds interval)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // The condition is checked at the start, after each sleep and once more after the deadline, so
    // a failure right at the end still counts.
    do {
        if (!condition())
            return false;
        std::this_thread::sleep_for(interval);
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

long ProcessMemoryKiB(pid_t pid, const std::string& field)
{
    // A status line reads like "VmHWM:   1234 kB". The colon in the prefix keeps a field from
    // matching a longer name, and strtol skips the spaces and stops at " kB", giving 1234.
    for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/status"))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream state is checked after writing, so a failure to open and a failure to write both
    // throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

ChildProcess::~ChildProcess()
{
    // SIGKILL and up to 10 s of waiting reap the child, so it is not left as a zombie; a child
    // already reaped is left alone.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(10));
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& env, const fs::path& outputDir)
{
    fs::path dir = outputDir;
    if (dir.empty()) {
        // Without an output folder, the logs go into a TempDir owned by this object and removed
        // with it, so Stdout and Stderr work only while it lives.
        ownDir_.emplace("quendra-child");
        dir = ownDir_->path();
    }
    static int sequence = 0;
    // The stem joins the program name, this process's id and a running count, e.g.
    // "storescp-4242-3", so children sharing a folder keep separate logs.
    const std::string stem =
        fs::path(argv.at(0)).filename().string() + "-" + std::to_string(getpid()) + "-" + std::to_string(++sequence);
    out_ = dir / (stem + ".out");
    err_ = dir / (stem + ".err");

    // Build the environment before forking (no allocation after fork).
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // This is set before the caller's entries are applied, so an entry in env can replace or
    // remove it.
    vars["TCP_NODELAY"] = "1";
    for (const auto& [key, value] : env) {
        if (value)
            vars[key] = *value;
        else
            vars.erase(key);
    }
    // envStrings and args must outlive the exec, since envp and argp point into their buffers.
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : vars)
        envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    const std::string outPath = out_.string(), errPath = err_.string();

    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Between fork and exec, only data prepared beforehand is used. A descriptor that fails to
        // open leaves the inherited stream in place.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out >= 0)
            dup2(out, 1);
        if (err >= 0)
            dup2(err, 2);
        if (in >= 0)
            dup2(in, 0);
        // Signals blocked in the test process (for example by a signal thread) must not stay blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The test main ignores SIGPIPE, and an ignored signal stays ignored across exec, so the
        // child gets the default back.
        signal(SIGPIPE, SIG_DFL);
        // The child leads a process group of its own, apart from the test program's.
        setpgid(0, 0);
        execvpe(argp[0], argp.data(), envp.data());
        // When the program cannot be executed, Wait reports exit code 127.
        _exit(127);
    }
    pid_ = pid;
    reaped_ = false;
    return true;
}

bool ChildProcess::Running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    int status = 0;
    // A non-blocking reap. Once reaped, the status is kept for Wait and the pid, which may be
    // reused, is never waited on again.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        reaped_ = true;
        return false;
    }
    return true;
}

void ChildProcess::Signal(int sig)
{
    // Running reaps an exited child first, so no signal goes to a reaped pid.
    if (Running())
        ::kill(pid_, sig);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            reaped_ = true;
            break;
        }
        // EINTR is retried. Any other waitpid error, or the deadline, gives -1 while the child
        // keeps running.
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    // A killed child maps to 128 plus the signal number, e.g. 137 for SIGKILL (9).
    if (WIFSIGNALED(status_))
        return 128 + WTERMSIG(status_);
    return -1;
}

std::string ChildProcess::Stdout() const
{
    return ReadFile(out_);
}
std::string ChildProcess::Stderr() const
{
    return ReadFile(err_);
}

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
              std::chrono::milliseconds timeout)
{
    ChildProcess child;
    RunResult result;
    if (!child.Start(argv, env))
        return result;
    result.code = child.Wait(timeout);
    // On a time-out the child is killed and waited for up to 5 s. code stays -1 even if that wait
    // returns 137, so callers can tell a time-out apart.
    if (result.code == -1) {
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(5));
        result.code = -1;
    }
    // Output is read even after a time-out, giving whatever the command wrote until then.
    result.out = child.Stdout();
    result.err = child.Stderr();
    return result;
}

} // namespace TestSupport
