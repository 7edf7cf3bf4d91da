#pragma once
// Helpers shared by the tests: temporary folders, sample files, free ports, child processes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace TestSupport {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "quendra-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The per-run data root the test main puts into PROGRAMDATA.
fs::path TestProgramData();

// pydicom's sample files: test_files/<name> and charset_files/<name>.
fs::path SamplePath(const std::string& name);
fs::path CharsetSamplePath(const std::string& name);

// build/bin and the source tree.
fs::path BinDir();
fs::path SourceDir();

// A port on 127.0.0.1 that was free a moment ago: drawn at random below the ephemeral range (so
// no outgoing connection takes it in the meantime) and kept when it could be bound.
int FreePort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool PortOpen(int port);
// Waits until PortOpen(port) or the time-out passes.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Polls the condition until it holds (true) or the time-out passes (false). Use it instead of a
// fixed sleep wherever the test waits for something to happen.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));
// Polls the condition for the whole duration: false as soon as it fails, true when it held
// throughout. For what must not happen within a while (a call that must still block, a file that
// must not arrive yet).
bool HoldsFor(const std::function<bool()>& condition, std::chrono::milliseconds duration,
              std::chrono::milliseconds interval = std::chrono::milliseconds(10));

// Listens on 127.0.0.1:port for its lifetime (another program holding a router's port).
class PortHolder {
public:
    explicit PortHolder(int port);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& content);
// The lines of a text file without their line ends; empty when it cannot be read.
std::vector<std::string> ReadLines(const fs::path& path);

// A memory figure of a running process in KiB, from /proc/<pid>/status: "VmPeak" (the largest
// address space it had), "VmHWM" (the most memory it held), ...; -1 when it cannot be read.
long ProcessMemoryKiB(pid_t pid, const std::string& field);

// A child process started from argv, with extra environment variables, stdout and stderr
// going to files in a log folder. Killed (SIGKILL) on destruction when still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up on PATH when it has no '/'). Returns false when fork fails.
    // env: variables set (or, with an empty optional, removed) on top of this process's
    // environment. TCP_NODELAY=1 is always set.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {},
               const fs::path& outputDir = {});
    pid_t Pid() const { return pid_; }
    bool Running();
    // Sends a signal; no-op when not running.
    void Signal(int sig);
    // Waits for the end; returns the exit code, 128+signal when killed, or -1 on time-out.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    fs::path out_, err_;
    std::optional<TempDir> ownDir_;
};

// Waits until the child itself listens on 127.0.0.1:port (one of its own descriptors is the
// listening socket): false when it ends first or the time-out passes. Unlike WaitForPort, another
// program that took the same port in the meantime does not count.
bool WaitForListener(ChildProcess& child, int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs a command to its end and gives its exit code (and output when wanted).
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace TestSupport
