#pragma once
// Starting, stopping and querying an installed service through the machine's service manager:
// systemd where it runs, the own pid/lock-file supervisor elsewhere (ServiceEnvironment.h).

#include "platform/ServiceStatus.h"

#include <memory>
#include <string>

namespace Platform {

// What a query tells beyond the state: the service's last run ended in a failure (an exit status
// other than 0, a signal the manager did not send, a start that timed out), and whether the
// service manager starts it again by itself after a pause (its restart policy). A failing service
// that is restarted reads start pending (or stopped) between its runs.
struct ServiceFailure {
    bool failed = false;
    bool restarting = false;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // The service's current state. False (LastError says why) when it cannot be asked, for
    // example when the service is not installed.
    virtual bool Query(ServiceState& state) = 0;
    // The state and what the manager knows of a failure (by default nothing).
    virtual bool Inspect(ServiceState& state, ServiceFailure& failure)
    {
        failure = {};
        return Query(state);
    }
    // Asks for a start or a stop and returns without waiting for it to complete.
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    const std::string& LastError() const { return error_; }

protected:
    bool Fail(std::string text)
    {
        error_ = std::move(text);
        return false;
    }
    std::string error_;
};

// Text of a service that is not installed.
extern const char* const kServiceNotInstalledText;

// The manager for the active backend (ActiveServiceBackend()).
std::unique_ptr<ServiceManager> CreateServiceManager(const std::string& serviceName);

// systemd through the systemctl program (SystemctlProgram()), with fixed arguments and no shell.
std::unique_ptr<ServiceManager> CreateSystemdServiceManager(const std::string& serviceName);

// The own supervisor: starts the ExecStart command of the installed unit file as a daemon that
// holds a record lock on <RunDirectory()>/<name>.pid for its life; the lock holder is the
// running service, and its state comes from <name>.state (StateFileReporter).
std::unique_ptr<ServiceManager> CreateSupervisorServiceManager(const std::string& serviceName);

} // namespace Platform
