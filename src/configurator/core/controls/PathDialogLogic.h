#pragma once
// Checking and creating the folders the user types into the folder chooser (forward cache,
// trusted certificates, configuration files). Paths are UTF-8.
//
// A valid folder path is absolute; no component is empty (so neither "//" nor a trailing "/"),
// ".", "..", begins or ends with a blank or a tab, or holds one of  " * : < > ? \ |  or a control
// character; hidden folders (".name") and names ending in a point are fine. A path that is not
// valid UTF-8, or holds U+FFFD (the mark of a file name that could not be decoded), is invalid:
// such a name is never created under a look-alike spelling.

#include <string>
#include <string_view>

namespace Telvane {

enum FolderCode : int {
    kFolderReady = 0,      // the folder exists or was created
    kFolderDeclined = -1,  // the user declined to create it
    kFolderInvalid = 1,    // the path is invalid
    kFolderNotCreated = 2, // the folder cannot be created
};

// kFolderReady, kFolderInvalid or kFolderNotCreated. With onlyCheck the path is only checked
// (only the root is looked at); otherwise every missing level is created (mode 0777 less the
// umask) and kFolderNotCreated returned when one is not a folder afterwards.
int CheckFolderPath(std::string_view path, bool onlyCheck);

// True when path names an existing folder (symbolic links followed).
bool FolderExists(std::string_view path);
// True when something (folder, file, ...) exists at path.
bool PathExists(std::string_view path);

// "The folder:\n\n<path>\n\ndoes not exist. Do you want the folder to be created?"
std::string FolderCreateQuestion(std::string_view path);
// The message for kFolderInvalid or kFolderNotCreated, with the path; empty for other codes.
std::string FolderFailureMessage(int code, std::string_view path);

} // namespace Telvane
