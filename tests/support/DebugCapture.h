#pragma once
// Captures the texts written to the debugger output channel (Platform::DebugOutput) for assertions.

#include <mutex>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"

namespace TestSupport {

// Installs itself as the channel's sink for its lifetime; the previous sink comes back on
// destruction.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> Texts() const;
    // The texts joined with newlines (for failure output).
    std::string Dump() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    Platform::DebugOutputSink previous_;
};

} // namespace TestSupport
