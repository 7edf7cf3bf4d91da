#pragma once
// Probe whether another program already listens on a local TCP port.

namespace Platform {

// True when a TCP connection to 127.0.0.1:port succeeds (the socket is closed at once).
// False when nothing accepts there, and also when no socket can be created.
bool IsPortInUse(int port);

} // namespace Platform
