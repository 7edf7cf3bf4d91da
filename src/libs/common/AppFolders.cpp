/*
 * Resolves the folders and files the router uses under the platform's common application-data
 * folder and beside its executable. GetKnownFolderPath turns the platform's lookup status into a
 * std::error_code in the PathError category. GetDataFolder builds on that, and the other folder
 * and file functions append fixed names to it. Every file function passes create as true, so
 * asking for a path can create folders and throw.
 */
#include "common/AppFolders.h"

#include "platform/ExecutablePath.h"

namespace {

const char* const kDataFolderName = "Quendra";

} // namespace

const char* PathErrorCategory::name() const noexcept
{
    return "PathError";
}

std::string PathErrorCategory::message(int code) const
{
    switch (code) {
    // These codes are the ones assigned in GetKnownFolderPath; any other value gets the default
    // text.
    case 1: return "The folder id used does not have a path.";
    case 2: return "The folder id is not present on this system.";
    case 3: return "Unknown error.";
    default: return "(unrecognized error)";
    }
}

const PathErrorCategory& GetPathErrorCategory()
{
    // A function-local static is built once, on first use, in a thread-safe way. Every error_code
    // therefore refers to the same category object, which category comparison by address relies
    // on.
    static const PathErrorCategory category;
    return category;
}

std::filesystem::path GetKnownFolderPath(Platform::KnownFolderId id, std::error_code& error)
{
    std::filesystem::path folder;
    // Only Ok yields a path. NoPath becomes code 1, NotPresent becomes 2 and any other status 3,
    // each with an empty result.
    switch (Platform::GetKnownFolder(id, folder)) {
    case Platform::KnownFolderStatus::Ok: error.clear(); return folder;
    case Platform::KnownFolderStatus::NoPath: error.assign(1, GetPathErrorCategory()); break;
    case Platform::KnownFolderStatus::NotPresent: error.assign(2, GetPathErrorCategory()); break;
    default: error.assign(3, GetPathErrorCategory()); break;
    }
    return {};
}

std::filesystem::path GetProgramDataFolder(std::error_code& error)
{
    return GetKnownFolderPath(Platform::KnownFolderId::ProgramData, error);
}

std::filesystem::path GetDataFolder(const std::string& sub, bool create)
{
    std::error_code error;
    std::filesystem::path folder = GetProgramDataFolder(error);
    // An empty path is returned here, so create has no effect in this case.
    if (error)
        return {};
    folder /= kDataFolderName;
    // An empty sub, as the lock file uses, gives the data folder itself; sub "log" gives the data
    // folder followed by /log.
    if (!sub.empty())
        folder /= sub;
    if (create) {
        std::error_code statusError;
        // The error_code overload of status does not throw. A failed status counts as missing, so
        // create_directories is tried and throws if there is a real problem.
        const std::filesystem::file_status status = std::filesystem::status(folder, statusError);
        if (!std::filesystem::exists(status))
            std::filesystem::create_directories(folder); // throws filesystem_error on failure
    }
    return folder;
}

std::filesystem::path GetConfFolder(bool create)
{
    return GetDataFolder("conf", create);
}

std::filesystem::path GetLogFolder(bool create)
{
    return GetDataFolder("log", create);
}

std::filesystem::path GetTempFolder(bool create)
{
    return GetDataFolder("temp", create);
}

std::filesystem::path GetConfigurationFile()
{
    return GetConfFolder(true) / "router.xml";
}

std::filesystem::path GetLogFile()
{
    return GetLogFolder(true) / "router.log";
}

std::filesystem::path GetConfiguratorLogFile()
{
    return GetLogFolder(true) / "config.log";
}

std::filesystem::path GetPluginConfigurationFile()
{
    return GetConfFolder(true) / "plugin.xml";
}

std::filesystem::path GetRouterLockFile()
{
    return GetDataFolder("", true) / "router.lock";
}

std::filesystem::path GetExecutableFolder()
{
    const std::filesystem::path program = Platform::GetExecutablePath();
    // A bare program name such as "router" has no parent path, so the current folder is used
    // rather than an empty path.
    if (program.empty() || !program.has_parent_path())
        return ".";
    return program.parent_path();
}

std::filesystem::path GetPluginsFolder()
{
    return GetExecutableFolder() / "plugins";
}
