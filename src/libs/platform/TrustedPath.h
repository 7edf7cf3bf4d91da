#pragma once
// Whether code may be loaded from a place: the file and the folders that hold it must not be
// writable by group or others, and must belong to root or to the user the program runs as.

#include <filesystem>
#include <string>

namespace plat {

// Checks the folder `path` lies in, the file itself and, when `path` is a link, the real file
// and its folder. False with a reason ("'<p>' is writable by group or others", "'<p>' is not
// owned by root or the service user", "'<p>' cannot be examined (<error>)") for the first place
// that fails.
bool IsTrustedCodePath(const std::filesystem::path& path, std::string& reason);

} // namespace plat
