#pragma once
// Whether code may be loaded from a place: the file and the folders that hold it must not be
// writable by group or others, and must belong to root, to the user the program runs as, or to
// the user the installed router service runs as (so the configuration program, run by an
// administrator, accepts the plug-ins the service account owns, as the service does).

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace Platform {

// Name of the router's service, whose unit file names the service's user.
inline constexpr const char* kRouterServiceName = "Quendra";

// The user the installed service `serviceName` runs as: the User= of its unit file (a user name
// or a number), root when the unit names none. False when no unit is installed or its user is
// unknown here.
bool GetServiceUser(const std::string& serviceName, uid_t& user);

// Checks the folder `path` lies in, the file itself and, when `path` is a link, the real file
// and its folder. False with a reason ("'<p>' is writable by group or others", "'<p>' is not
// owned by root or the service user", "'<p>' cannot be examined (<error>)") for the first place
// that fails.
bool IsTrustedCodePath(const std::filesystem::path& path, std::string& reason);

} // namespace Platform
