/*
 * Routes diagnostic texts either to a replaceable sink or to stderr. DebugOutput and
 * SetDebugOutputSink share one mutex, so a sink is never swapped while it is being called.
 */
#include "platform/DebugOutput.h"

#include <mutex>
#include <string>

#include <unistd.h>

namespace Platform {
namespace {

// Function-local statics are built on their first call, so the channel also works when it is used
// during the static initialization of other files.
std::mutex& ChannelMutex()
{
    static std::mutex mutex;
    return mutex;
}

DebugOutputSink& CurrentSink()
{
    static DebugOutputSink sink;
    return sink;
}

void WriteToStderr(std::string_view text)
{
    std::string line(text);
    // A newline is added only when missing, so "abc" and "abc\n" both give one line, and an empty
    // text gives just "\n".
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return; // nowhere to report a failing stderr
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

void DebugOutput(std::string_view text)
{
    std::lock_guard<std::mutex> lock(ChannelMutex());
    if (CurrentSink())
        CurrentSink()(text);
    else
        WriteToStderr(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard<std::mutex> lock(ChannelMutex());
    DebugOutputSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

} // namespace Platform
