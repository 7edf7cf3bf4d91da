#pragma once
// Where the running program file lies.

#include <filesystem>

namespace Platform {

// The absolute path of the running program file; empty when it cannot be determined.
std::filesystem::path GetExecutablePath();

} // namespace Platform
