/*
 * Runs a helper program without a shell and collects its output. RunProgram wires two pipes to the
 * child's standard output and error, spawns it with signal handling reset, drains both pipes to
 * end of file, then reaps the child. CloseOnExecAll marks already-open descriptors close-on-exec
 * after the fact.
 */
#include "platform/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace Platform {

namespace {

// Owns both ends of a pipe and closes whichever are still open on scope exit, so every early
// return releases them.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void CloseWrite()
    {
        if (fd[1] >= 0)
            close(fd[1]);
        fd[1] = -1;
    }
};

} // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv)
{
    ProgramResult result;
    if (argv.empty()) {
        result.errors = "no program given";
        return result;
    }
    Pipe out, err;
    // O_CLOEXEC keeps these ends out of any other program; the dup2 actions give the child copies
    // on 1 and 2 without the flag.
    if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0) {
        result.errors = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    // The program gets its standard descriptors only, whatever this process left inheritable.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A blocked or ignored signal survives exec, and the service framework blocks the stop
    // signals, so the child gets an empty mask and default handling for every signal.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its write ends, or the reads below would never see end of file after
    // the child exits.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0) {
        result.errors = argv[0] + ": " + std::strerror(spawned);
        return result;
    }

    // Both pipes are read together so a child filling one while the other is unread cannot stall;
    // a pipe leaves the set at end of file or a read error.
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                targets[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Numbers are collected before any change; the listing's own descriptor is closed by then, so
// F_GETFD fails on it and it is skipped. If /proc cannot be read, nothing changes.
void CloseOnExecAll()
{
    std::error_code ec;
    std::vector<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
        descriptors.push_back(std::atoi(entry.path().filename().c_str()));
    for (int fd : descriptors) {
        if (fd <= 2)
            continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace Platform
