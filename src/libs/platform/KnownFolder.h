#pragma once
// Well-known folders of the system. The common application-data folder is $PROGRAMDATA when that
// is set and not empty (read on every call), else /var/lib.

#include <filesystem>

namespace Platform {

enum class KnownFolderId {
    ProgramData, // the common application-data folder
};

enum class KnownFolderStatus {
    Ok,
    NoPath,     // the folder has no usable path (PROGRAMDATA is not absolute)
    NotPresent, // the id names no folder on this system
    Failed,     // the folder is missing and could not be created, or is not a folder
};

// Looks up a known folder and creates it (with missing parents) when it does not exist.
// On success `folder` holds the absolute path; otherwise it is cleared.
KnownFolderStatus GetKnownFolder(KnownFolderId id, std::filesystem::path& folder);

} // namespace Platform
