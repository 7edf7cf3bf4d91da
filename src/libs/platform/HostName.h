#pragma once
// The local host name.

#include <string>

namespace plat {

// The host name (gethostname into a 128-byte buffer, always zero-terminated, even when the
// system cut the name). False, with an empty name and errno set, when the system call failed.
bool GetHostName(std::string& name);

} // namespace plat
