/*
 * Reads the service settings from environment variables on every call, falling back to fixed
 * defaults, and tells which service manager runs the machine or started this process.
 */
#include "platform/ServiceEnvironment.h"

#include <cstdlib>

namespace Platform {

// Unset and set-but-empty both give an empty string, so an empty variable selects the default
// below.
std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path UnitDirectory()
{
    const std::string value = EnvironmentValue("QUENDRA_UNIT_DIR");
    return value.empty() ? std::filesystem::path("/etc/systemd/system") : std::filesystem::path(value);
}

std::filesystem::path RunDirectory()
{
    const std::string value = EnvironmentValue("QUENDRA_RUN_DIR");
    return value.empty() ? std::filesystem::path("/run/quendra") : std::filesystem::path(value);
}

std::string SystemctlProgram()
{
    const std::string value = EnvironmentValue("QUENDRA_SYSTEMCTL");
    return value.empty() ? std::string("systemctl") : value;
}

ServiceBackend ActiveServiceBackend()
{
    const std::string forced = EnvironmentValue("QUENDRA_SERVICE_BACKEND");
    if (forced == "systemd")
        return ServiceBackend::Systemd;
    if (forced == "supervisor")
        return ServiceBackend::Supervisor;
    // Any other forced value falls through to detection; the error_code overload makes an
    // unreadable path count as no systemd.
    std::error_code ec;
    return std::filesystem::is_directory("/run/systemd/system", ec) ? ServiceBackend::Systemd
                                                                    : ServiceBackend::Supervisor;
}

std::string StartedByServiceManager()
{
    // NOTIFY_SOCKET is checked first, so a process with both variables counts as started by
    // systemd.
    if (!EnvironmentValue("NOTIFY_SOCKET").empty())
        return "systemd";
    if (!EnvironmentValue("QUENDRA_SERVICE_NAME").empty())
        return "supervisor";
    return {};
}

} // namespace Platform
