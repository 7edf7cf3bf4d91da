/*
 * Reads the /proc/self/exe link to find the running program; any read error yields an empty path.
 */
#include "platform/ExecutablePath.h"

#include <system_error>

namespace Platform {

std::filesystem::path GetExecutablePath()
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return path;
}

} // namespace Platform
