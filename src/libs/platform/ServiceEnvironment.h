#pragma once
// Where the service machinery keeps its files and which service manager is in charge.
// Every value is read from the environment when asked for, never cached.

#include <filesystem>
#include <string>

namespace Platform {

// Folder of the unit files: $QUENDRA_UNIT_DIR, else /etc/systemd/system.
std::filesystem::path UnitDirectory();

// Folder of the own supervisor's pid, lock and state files: $QUENDRA_RUN_DIR, else /run/quendra.
std::filesystem::path RunDirectory();

// The systemctl program: $QUENDRA_SYSTEMCTL, else "systemctl" looked up on PATH.
std::string SystemctlProgram();

enum class ServiceBackend { Systemd, Supervisor };

// systemd when it runs on this machine (/run/systemd/system exists), else the own supervisor;
// $QUENDRA_SERVICE_BACKEND ("systemd" or "supervisor") decides instead when set.
ServiceBackend ActiveServiceBackend();

// Non-empty when a service manager started this process: "systemd" (NOTIFY_SOCKET set) or
// "supervisor" (QUENDRA_SERVICE_NAME set).
std::string StartedByServiceManager();

// The value of an environment variable, empty when unset.
std::string EnvironmentValue(const char* name);

} // namespace Platform
