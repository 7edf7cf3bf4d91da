#pragma once
// Status reports of a running service to whoever started it: systemd (sd_notify), the own
// supervisor (a state file), or nobody (console).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Platform {

// Service states, numbered as the service manager interface numbers them.
enum class ServiceState : int { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

// Text of a state: "stopped", "start pending", "stop pending", "running".
const char* ServiceStateText(ServiceState state);

class StatusReporter {
public:
    virtual ~StatusReporter() = default;
    // One report: the state, the progress checkpoint and the time (ms) until the next report.
    virtual void Report(ServiceState state, uint32_t checkpoint, uint32_t waitHintMs) = 0;
};

// sd_notify: READY=1 when running, STOPPING=1 when stopping, STATUS=... always, and
// EXTEND_TIMEOUT_USEC=<wait hint> with each pending report.
class SystemdStatusReporter : public StatusReporter {
public:
    void Report(ServiceState state, uint32_t checkpoint, uint32_t waitHintMs) override;
};

// The own supervisor's state file <folder>/<name>.state, replaced atomically with each report:
// "state=N checkpoint=N waithint=MS pid=P".
class StateFileReporter : public StatusReporter {
public:
    StateFileReporter(std::filesystem::path folder, std::string serviceName);
    void Report(ServiceState state, uint32_t checkpoint, uint32_t waitHintMs) override;
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path folder_, file_;
};

// Console mode: reports go nowhere.
class NullStatusReporter : public StatusReporter {
public:
    void Report(ServiceState, uint32_t, uint32_t) override {}
};

// Reads a state file written by StateFileReporter. False when missing or unreadable.
// failures (when given): the supervisor's count of runs in a row that failed, written after its
// " pid=P" as " failures=N"; 0 when the file has none.
bool ReadStateFile(const std::filesystem::path& file, ServiceState& state, long& pid, int* failures = nullptr);

} // namespace Platform
