#pragma once
// The systemd unit file of an installed service: its text, its place and its command line.

#include <filesystem>
#include <string>
#include <vector>

namespace Platform {

struct ServiceUnitSettings {
    std::string name;                 // service name; the unit is <name>.service
    std::string description;          // Description= text
    std::vector<std::string> command; // ExecStart: absolute program path, then its arguments
    // Environment= entries, NAME=value (for example the data folder, PROGRAMDATA=/srv/data).
    std::vector<std::string> environment;
    // Restart=on-failure with RestartSec= (seconds), else Restart=no: a service that fails,
    // at start-up or later, is started again after this pause.
    bool restartOnFailure = true;
    int restartSeconds = 10;
    // User= of an installed unit (a name or a number); empty: the service runs as root. Read by
    // ReadUnitFile, never written (an administrator adds it to run the service as its own user).
    std::string user;
    // LimitNOFILE= of an installed unit (a plain number): the service's open-file limit, soft and
    // hard; 0 when the file sets none. Read by ReadUnitFile; the written unit always carries
    // kServiceOpenFileLimit.
    unsigned long openFileLimit = 0;
};

// A service name usable as a unit file name: 1 to 200 characters of letters, digits, '_', '-'
// and '.', not starting with '.'.
bool IsValidServiceName(const std::string& name);

// Text fit for one line of a unit file: no control characters and no trailing backslash.
bool IsValidUnitText(const std::string& text);

// <UnitDirectory()>/<name>.service
std::filesystem::path UnitFilePath(const std::string& name);

// The open-file limit of the installed service (LimitNOFILE=).
inline constexpr int kServiceOpenFileLimit = 16384;

// The unit file text (Type=notify, TimeoutStopSec=220, LimitNOFILE=16384, ExecStart with each
// word quoted, ...).
// Empty when a setting cannot be written safely (invalid name, control characters).
std::string UnitFileText(const ServiceUnitSettings& settings);

// One command-line word in systemd's quoting: double quotes, '\' and '"' escaped, '%' as "%%",
// '$' as "$$".
std::string QuoteUnitWord(const std::string& word);

// Splits an ExecStart value written by UnitFileText back into its words. False on bad quoting.
bool SplitUnitCommandLine(const std::string& text, std::vector<std::string>& words);

// One Environment= entry in systemd's quoting: double quotes, '\' and '"' escaped, '%' as "%%"
// ('$' stays: systemd expands no variables in Environment=).
std::string QuoteUnitEnvironment(const std::string& entry);

// Reads what the own supervisor needs of an installed unit file: ExecStart (command),
// Environment= entries, Restart= (on-failure or anything else), RestartSec= (whole seconds) and
// User=.
// False (with a reason) when the file is missing or unreadable (kServiceNotInstalledText, so the
// caller reports a service that is not installed) or has no usable ExecStart.
bool ReadUnitFile(const std::filesystem::path& unitFile, ServiceUnitSettings& settings, std::string& error);

// The ExecStart words alone (ReadUnitFile).
bool ReadUnitCommand(const std::filesystem::path& unitFile, std::vector<std::string>& words, std::string& error);

// Splits a free text into words at blanks, honouring double quotes (for appended arguments).
std::vector<std::string> SplitArguments(const std::string& text);

} // namespace Platform
