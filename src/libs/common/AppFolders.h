#pragma once
// Where the system keeps its files: the data folder (the common application-data folder plus
// "Quendra") with its "conf", "log" and "temp" folders, the files in them, and the program's own
// folder with its "plugins" folder.

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/KnownFolder.h"

// Error category "PathError" of the known-folder lookup: 1 "The folder id used does not have a
// path.", 2 "The folder id is not present on this system.", 3 "Unknown error.".
class PathErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

// The one instance of the category (created once, thread-safe).
const PathErrorCategory& GetPathErrorCategory();

// The known folder, created when missing. On failure an empty path and a PathError code in `error`
// (cleared on success). Never throws.
std::filesystem::path GetKnownFolderPath(Platform::KnownFolderId id, std::error_code& error);

// The common application-data folder ($PROGRAMDATA, else /var/lib); as GetKnownFolderPath.
std::filesystem::path GetProgramDataFolder(std::error_code& error);

// The data folder, or its sub-folder `sub` when that is not empty. With `create`, a missing folder
// is created with its parents, and a failure throws std::filesystem::filesystem_error. When the
// application-data folder cannot be found, the result is empty and nothing is created (the file
// functions below then give bare relative names).
std::filesystem::path GetDataFolder(const std::string& sub, bool create);
std::filesystem::path GetConfFolder(bool create);
std::filesystem::path GetLogFolder(bool create);
std::filesystem::path GetTempFolder(bool create);

// Files in the data folder; each creates its folder when missing (and may throw as above).
std::filesystem::path GetConfigurationFile();       // conf/router.xml
std::filesystem::path GetLogFile();                 // log/router.log
std::filesystem::path GetConfiguratorLogFile();     // log/config.log (the configuration program's)
std::filesystem::path GetPluginConfigurationFile(); // conf/plugin.xml
// router.lock in the data folder: the running router holds its exclusive lock (and has written
// its process id into it), so that a second router refuses the folder. Creates the data folder.
std::filesystem::path GetRouterLockFile();

// The folder of the running program file; "." when it cannot be determined.
std::filesystem::path GetExecutableFolder();
// GetExecutableFolder() / "plugins".
std::filesystem::path GetPluginsFolder();
