#pragma once
// The system's own message text for an error number.

#include <string>

namespace Platform {

// Puts the system's English text for the error number (errno value) into `text` and returns
// true; returns false (text cleared) when the system has no text for it. Thread-safe.
bool GetSystemMessage(int code, std::string& text);

} // namespace Platform
