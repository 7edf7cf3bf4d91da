#pragma once
// Running a helper program with a fixed argument vector (no shell) and collecting its output.

#include <string>
#include <vector>

namespace Platform {

struct ProgramResult {
    int exitCode = -1;  // the program's exit code; -1 when it could not run or was killed
    std::string output; // standard output
    std::string errors; // standard error, or why the program could not be started
};

// Runs argv[0] (looked up on PATH when it holds no '/') with argv as its arguments and waits
// for its end. Standard input is /dev/null; the program gets no other descriptor of this process.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// Sets close-on-exec on every descriptor of this process from 3 up, so that a program started
// afterwards by other means (a library's own process start, such as the desktop's opener) gets
// none of those a library opened without it (a log file, sockets, pipes).
void CloseOnExecAll();

} // namespace Platform
