/*
 * Checks the process-wide debug output. By default each text goes to stderr as one line, with a
 * newline added only when the text lacks one. A sink set with SetDebugOutputSink receives the
 * texts instead, until an empty sink gives stderr back. DebugCapture collects the texts of every
 * thread, and a nested capture hands output back to the outer one when it is destroyed.
 */
#include "support/DebugCapture.h"
#include "platform/DebugOutput.h"
#include "support/TestSupport.h"

#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

TEST(DebugOutput, DefaultsToOneLinePerTextOnStderr)
{
    TempDir dir;
    const std::string file = (dir / "stderr.txt").string();
    // Forking keeps the stderr redirection and the sink changes inside the child, so the test
    // runner's own stderr and sink stay untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        Platform::DebugOutput("XMLParser::_getChild() error: parent is NULL");
        // This text already ends in a newline, and the expected file shows that no second one is
        // added.
        Platform::DebugOutput("already terminated\n");
        // A sink takes over; an empty sink gives stderr back.
        Platform::SetDebugOutputSink([](std::string_view) {});
        Platform::DebugOutput("swallowed");
        Platform::SetDebugOutputSink({});
        Platform::DebugOutput("back");
        // _exit ends the child without running the exit handlers and test teardown it copied from
        // the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadFile(file), "XMLParser::_getChild() error: parent is NULL\nalready terminated\nback\n");
}

TEST(DebugOutput, CaptureSeesEveryTextFromEveryThread)
{
    DebugCapture outer;
    {
        DebugCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 250; ++i)
                    Platform::DebugOutput("thread " + std::to_string(t));
            });
        for (std::thread& thread : threads)
            thread.join();
        // Four threads times 250 texts gives 1000, so a text lost or doubled under concurrent
        // calls changes the count.
        EXPECT_EQ(capture.Texts().size(), 1000u);
    }
    // The nested capture restored the outer one.
    Platform::DebugOutput("after");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"after"});
}
