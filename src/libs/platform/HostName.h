#pragma once
// The local host name, and whether a host name or address names this machine.

#include <string>

namespace Platform {

// The host name (gethostname into a 128-byte buffer, always zero-terminated, even when the
// system cut the name). False, with an empty name and errno set, when the system call failed.
bool GetHostName(std::string& name);

// Whether a connection to `host` (a name or a numeric IPv4/IPv6 address) would reach this
// machine: the host name itself or "localhost" or a name under it (case-insensitive; also where
// no hosts file says so), or a name or address that resolves to a
// loopback address, the unspecified address, or an address of one of the machine's network
// interfaces. A name is resolved through the system's resolver (it may wait for it); one that
// does not resolve is not taken for this machine. False for an empty text.
bool IsOwnHost(const std::string& host);

} // namespace Platform
