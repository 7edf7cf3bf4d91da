/*
 * Resolves the common application-data folder from $PROGRAMDATA or /var/lib, normalizes the path
 * and creates the folder when it is missing. Any other id is reported as not present.
 */
#include "platform/KnownFolder.h"

#include <cstdlib>
#include <system_error>

namespace Platform {

KnownFolderStatus GetKnownFolder(KnownFolderId id, std::filesystem::path& folder)
{
    folder.clear();
    if (id != KnownFolderId::ProgramData)
        return KnownFolderStatus::NotPresent;

    const char* fromEnvironment = std::getenv("PROGRAMDATA");
    std::filesystem::path path =
        (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment : "/var/lib";
    if (!path.is_absolute())
        return KnownFolderStatus::NoPath;
    path = path.lexically_normal();
    // lexically_normal keeps a trailing separator ("/srv/data/" gives an empty filename), which is
    // dropped here, while the root "/" is kept.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path(); // no trailing separator

    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        std::filesystem::create_directories(path, ec);
        if (!std::filesystem::is_directory(path, ec))
            return KnownFolderStatus::Failed;
    }
    folder = path;
    return KnownFolderStatus::Ok;
}

} // namespace Platform
