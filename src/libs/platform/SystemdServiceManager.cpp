/*
 * Starts, stops and inspects a service as a systemd unit named after it, by running systemctl and
 * reading its output and exit code. Inspect asks systemctl show for three unit properties and maps
 * them to a ServiceState plus failure flags; Query is Inspect without the flags. Start and Stop
 * queue a systemctl job and return without waiting for it. Each error goes through Fail, carrying
 * the first line systemctl wrote to its error output or, if it wrote none, its exit code.
 * CreateServiceManager uses this class only when the active backend is systemd, and the supervisor
 * manager otherwise.
 */
#include "platform/ServiceManager.h"

#include "platform/ProgramRun.h"
#include "platform/ServiceEnvironment.h"

#include <sstream>

namespace Platform {

// Reported when systemd reports the unit's LoadState as not-found.
const char* const kServiceNotInstalledText = "The specified service does not exist as an installed service.";

namespace {

// Keeps the text before the first newline, or the whole text when there is none: "a\nb" gives "a".
std::string FirstLine(const std::string& text)
{
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

class SystemdServiceManager : public ServiceManager {
public:
    // The unit is the service name plus ".service", so "Quendra" is queried as "Quendra.service".
    explicit SystemdServiceManager(std::string name) : unit_(std::move(name) + ".service") {}

    bool Query(ServiceState& state) override
    {
        ServiceFailure failure;
        return Inspect(state, failure);
    }

    // ActiveState gives the state; "failed", or the sub-state "auto-restart" (the pause before
    // Restart= starts a failed service again, with ActiveState "activating"), a failure.
    bool Inspect(ServiceState& state, ServiceFailure& failure) override
    {
        // systemctl show prints one Key=Value line for each property asked for.
        const ProgramResult result =
            RunProgram({SystemctlProgram(), "show", "-p", "LoadState", "-p", "ActiveState", "-p", "SubState", unit_});
        if (result.exitCode != 0)
            return Fail(ErrorOf(result));
        std::istringstream lines(result.output);
        std::string line, load, active, sub;
        while (std::getline(lines, line)) {
            // rfind(prefix, 0) == 0 tests for the prefix, and substr skips it ("LoadState=" is 10
            // characters). Other lines are ignored, and a key that never appears leaves its string
            // empty, which maps to Stopped.
            if (line.rfind("LoadState=", 0) == 0)
                load = line.substr(10);
            else if (line.rfind("ActiveState=", 0) == 0)
                active = line.substr(12);
            else if (line.rfind("SubState=", 0) == 0)
                sub = line.substr(9);
        }
        // Tested before the state, so a unit that is not installed is reported as a failure
        // instead of as Stopped.
        if (load == "not-found")
            return Fail(kServiceNotInstalledText);
        // Any other ActiveState, such as "inactive", "failed" or an empty one, gives Stopped.
        if (active == "activating")
            state = ServiceState::StartPending;
        else if (active == "deactivating")
            state = ServiceState::StopPending;
        else if (active == "active" || active == "reloading")
            state = ServiceState::Running;
        else
            state = ServiceState::Stopped;
        // For example, ActiveState=activating with SubState=auto-restart gives StartPending with
        // both restarting and failed set.
        failure.restarting = sub == "auto-restart";
        failure.failed = active == "failed" || failure.restarting;
        return true;
    }

    bool Start() override { return Act("start"); }
    bool Stop() override { return Act("stop"); }

private:
    bool Act(const char* verb)
    {
        // --no-block returns once the job is queued, and --no-ask-password stops systemctl from
        // prompting for authentication.
        const ProgramResult result = RunProgram({SystemctlProgram(), "--no-block", "--no-ask-password", verb, unit_});
        // Fail is called only when the exit code is not zero, and its result becomes the return
        // value.
        return result.exitCode == 0 || Fail(ErrorOf(result));
    }

    static std::string ErrorOf(const ProgramResult& result)
    {
        std::string text = FirstLine(result.errors);
        // For example, exit code 5 with empty error output gives "systemctl failed (exit code 5)".
        return text.empty() ? std::string("systemctl failed (exit code ") + std::to_string(result.exitCode) + ")"
                            : text;
    }

    std::string unit_;
};

} // namespace

std::unique_ptr<ServiceManager> CreateSystemdServiceManager(const std::string& serviceName)
{
    return std::make_unique<SystemdServiceManager>(serviceName);
}

std::unique_ptr<ServiceManager> CreateServiceManager(const std::string& serviceName)
{
    if (ActiveServiceBackend() == ServiceBackend::Systemd)
        return CreateSystemdServiceManager(serviceName);
    return CreateSupervisorServiceManager(serviceName);
}

} // namespace Platform
