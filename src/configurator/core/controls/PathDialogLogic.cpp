/*
 * Checks a typed folder path component by component and, unless only a check is asked for, creates
 * each missing level from the root down. Validation runs to the end before the first mkdir, so an
 * invalid path leaves nothing behind. The other functions test existence with stat and build the
 * question and failure texts.
 */
#include "configurator/core/controls/PathDialogLogic.h"

#include <climits>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/WideText.h"

namespace Telvane {

namespace {

bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool IsValidComponent(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    if (IsBlank(name.front()) || IsBlank(name.back()))
        return false;
    // Refuses C0 controls, DEL, the C1 range, the replacement character U+FFFD and the characters
    // listed in the string.
    for (char16_t c : name)
        if (IsControl(c) || c == 0xFFFD || std::u16string_view(u"\"*:<>?\\|").find(c) != std::u16string_view::npos)
            return false;
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int CheckFolderPath(std::string_view path, bool onlyCheck)
{
    if (path.empty() || path.front() != '/' || path.size() >= PATH_MAX)
        return kFolderInvalid;
    try {
        // The path is converted here only to catch the range_error for bytes that are not UTF-8,
        // and the result is discarded. Splitting valid UTF-8 at '/' leaves valid pieces, since '/'
        // is never a byte inside a multi-byte sequence.
        Utf8ToWide(path);
    } catch (const std::range_error&) {
        return kFolderInvalid;
    }
    if (path.size() == 1)
        return onlyCheck || IsFolder("/") ? kFolderReady : kFolderNotCreated;

    // Every component is checked before anything is created.
    std::size_t start = 1;
    // For "/a/b" the names are "a" and "b". A trailing or doubled slash yields an empty name,
    // which IsValidComponent refuses. NAME_MAX is compared with the byte length of each name.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.size() > NAME_MAX || !IsValidComponent(Utf8ToWide(name)))
            return kFolderInvalid;
        start = end + 1;
    }
    if (onlyCheck)
        return kFolderReady;

    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "/a/b" the levels are "/a" and then the whole path. After the whole path, end is
        // npos and the loop returns.
        const std::string level(path.substr(0, end));
        // An existing level is fine whatever mkdir says about it (EEXIST, or EACCES in a
        // parent the user may not write).
        if (mkdir(level.c_str(), 0777) != 0 && !IsFolder(level))
            return kFolderNotCreated;
        if (end == std::string_view::npos)
            return kFolderReady;
    }
}

bool FolderExists(std::string_view path)
{
    return IsFolder(std::string(path));
}

bool PathExists(std::string_view path)
{
    struct stat info {};
    return stat(std::string(path).c_str(), &info) == 0;
}

std::string FolderCreateQuestion(std::string_view path)
{
    return "The folder:\n\n" + std::string(path) + "\n\ndoes not exist. Do you want the folder to be created?";
}

std::string FolderFailureMessage(int code, std::string_view path)
{
    if (code == kFolderInvalid)
        return "The folder:\n\n" + std::string(path) + "\n\nis invalid. Please reenter.";
    if (code == kFolderNotCreated)
        return "The folder:\n\n" + std::string(path) + "\n\ncan not be created. Please double check.";
    return {};
}

} // namespace Telvane
