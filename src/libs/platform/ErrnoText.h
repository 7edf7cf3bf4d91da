#pragma once
// Short English texts for C runtime error numbers, as the SCP logs them for thread-start failures.

namespace Platform {

// The text of an errno value: the fixed table of the SCP's log messages, matched by symbolic
// error name (EPERM, EAGAIN, ENAMETOOLONG, ...), so the texts do not depend on the numbering
// of the platform. Any other number gives "No or unknown error".
const char* ErrnoText(int errorNumber);

} // namespace Platform
