/*
 * Turns service states into sd_notify messages for systemd or into one line of the supervisor's
 * state file, and parses that line back, including an optional failures count after the pid.
 */
#include "platform/ServiceStatus.h"

#include "platform/DurableFile.h"

#include <fcntl.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Platform {

const char* ServiceStateText(ServiceState state)
{
    switch (state) {
    case ServiceState::Stopped: return "stopped";
    case ServiceState::StartPending: return "start pending";
    case ServiceState::StopPending: return "stop pending";
    case ServiceState::Running: return "running";
    }
    // Reached only for a value outside the four enumerators, such as a cast integer.
    return "unknown";
}

void SystemdStatusReporter::Report(ServiceState state, uint32_t checkpoint, uint32_t waitHintMs)
{
    std::string message;
    switch (state) {
    case ServiceState::StartPending: message = "STATUS=Starting"; break;
    case ServiceState::Running: message = "READY=1\nSTATUS=Running"; break;
    case ServiceState::StopPending:
        message = "STOPPING=1\nSTATUS=Stopping (step " + std::to_string(checkpoint) + ")";
        break;
    case ServiceState::Stopped: message = "STATUS=Stopped"; break;
    }
    // Only pending states extend the timeout; widening to 64 bits first means 30000 ms gives
    // EXTEND_TIMEOUT_USEC=30000000 and even the largest 32-bit hint cannot overflow.
    if ((state == ServiceState::StartPending || state == ServiceState::StopPending) && waitHintMs > 0)
        message += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<uint64_t>(waitHintMs) * 1000);
    // With 0 the environment stays as it is, so NOTIFY_SOCKET remains for later reports.
    sd_notify(0, message.c_str());
}

// file_ is built from folder_, which works only because folder_ is declared first and so
// initialized first.
StateFileReporter::StateFileReporter(std::filesystem::path folder, std::string serviceName)
    : folder_(std::move(folder)), file_(folder_ / (serviceName + ".state"))
{
}

void StateFileReporter::Report(ServiceState state, uint32_t checkpoint, uint32_t waitHintMs)
{
    char text[128];
    const int length = std::snprintf(text, sizeof text, "state=%d checkpoint=%u waithint=%u pid=%ld\n",
                                     static_cast<int>(state), checkpoint, waitHintMs, static_cast<long>(getpid()));
    WriteFileAtomically(file_, std::string_view(text, static_cast<size_t>(length)), 0644, false);
}

bool ReadStateFile(const std::filesystem::path& file, ServiceState& state, long& pid, int* failures)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    int value = 0;
    long processId = 0;
    unsigned checkpoint = 0, waitHint = 0;
    // All four fields and a state from 1 to 4 are required; text after the pid is ignored here.
    // Example: "state=4 checkpoint=0 waithint=0 pid=812 failures=2" gives Running, pid 812 and,
    // below, failures 2.
    if (std::sscanf(line.c_str(), "state=%d checkpoint=%u waithint=%u pid=%ld", &value, &checkpoint, &waitHint,
                    &processId) != 4 ||
        value < 1 || value > 4)
        return false;
    state = static_cast<ServiceState>(value);
    pid = processId;
    if (failures != nullptr) {
        *failures = 0;
        const auto at = line.find(" failures=");
        // When the marker is present but no number follows, the count is reset to 0.
        if (at != std::string::npos && std::sscanf(line.c_str() + at, " failures=%d", failures) != 1)
            *failures = 0;
    }
    return true;
}

} // namespace Platform
