#include "Dicom/config/DcmConfiguration.h"

#include "common/AppFolders.h"
#include "platform/DurableFile.h"
#include "Dicom/config/DcmPassphraseCipher.h"
#include "common/RouterLog.h"
#include "common/SystemHelpers.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies `from` to the new file `to` (mode 0600; never replaces an existing file).
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && fsync(fd) == 0;
    int cause = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        unlink(to.c_str());
        error = std::strerror(cause);
    }
    return ok;
}

} // namespace

namespace {

// Opens `path` for reading if it is a regular file (never blocking on a FIFO); -1 with the
// reason otherwise.
int OpenRegularFile(const std::string& path, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = GetSystemErrorText(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode)    ? "it is a folder"
              : S_ISFIFO(info.st_mode) ? "it is a named pipe (FIFO)"
                                       : "it is not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

// Writes `content` as the new file `path` (mode 0600, synced); an existing `path` stays as it is
// (EEXIST). 0 or the errno value of the failure; a part-written file is removed.
int WriteNewFile(const std::string& path, const std::string& content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int failed = Platform::WriteAll(fd, content.data(), content.size());
    if (failed == 0 && fsync(fd) != 0)
        failed = errno;
    if (close(fd) != 0 && failed == 0)
        failed = errno;
    if (failed != 0) {
        unlink(path.c_str());
        return failed;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    Platform::SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
    return 0;
}

} // namespace

bool DcmConfiguration::CanKeepCopy(const std::string& path, std::string& why)
{
    const int fd = OpenRegularFile(path, why);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool DcmConfiguration::KeepCopy(const std::string& path, const std::string& copy, std::string& error)
{
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    std::string content;
    char chunk[8192];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            content.append(chunk, static_cast<size_t>(got));
    const int cause = errno;
    close(fd);
    if (got < 0) {
        error = GetSystemErrorText(cause);
        return false;
    }
    if (const int failed = WriteNewFile(copy, content); failed != 0) {
        error = GetSystemErrorText(failed);
        return false;
    }
    return true;
}

std::string DcmConfiguration::NewCopyPath(const std::string& path)
{
    std::string copy = path + ".bak";
    for (int number = 1;; ++number) {
        struct stat info {};
        if (lstat(copy.c_str(), &info) != 0)
            return copy; // nothing there (or nothing that can be seen: creating it will tell)
        copy = path + "." + std::to_string(number) + ".bak";
    }
}

bool DcmConfiguration::KeepNewCopy(const std::string& path, std::string& copy, std::string& error)
{
    // A name taken between the choice and the creation: the next one (a few times at most).
    for (int attempt = 0; attempt < 100; ++attempt) {
        copy = NewCopyPath(path);
        if (KeepCopy(path, copy, error))
            return true;
        struct stat info {};
        if (lstat(copy.c_str(), &info) != 0)
            return false; // failed for another reason than the name
    }
    return false;
}

DcmConfiguration::DcmConfiguration() : storefolder(GetTempFolder(false).string())
{
}

int DcmConfiguration::CountForwardRulesTo(const std::string& aetitle) const
{
    int count = 0;
    for (const Dicom::Rule& rule : forwardrules)
        if (rule.aetitle == aetitle)
            ++count;
    return count;
}

bool DcmConfiguration::UpdateEntity(const std::string& oldAETitle, const DcmEntity& entity)
{
    // Copies: both arguments may be (fields of) records that the update overwrites.
    const std::string oldTitle = oldAETitle;
    const std::string newTitle = entity.aetitle;
    if (!entities.UpdateEntity(oldTitle, entity))
        return false;
    for (Dicom::Rule& rule : forwardrules)
        if (rule.aetitle == oldTitle)
            rule.aetitle = newTitle;
    return true;
}

bool DcmConfiguration::RemoveEntity(const std::string& aetitle)
{
    // A copy: `aetitle` may be the removed entity's own field.
    const std::string title = aetitle;
    if (!entities.RemoveEntity(title))
        return false;
    forwardrules.remove_if([&](const Dicom::Rule& rule) { return rule.aetitle == title; });
    return true;
}

Dicom::DcmPassphraseCipher DcmConfiguration::InstallationCipher()
{
    return Dicom::DcmPassphraseCipher(GetConfFolder(false) / "router.key");
}

std::string DcmConfiguration::ReadPassword(const char* text) const
{
    if (text == nullptr || *text == '\0')
        return {};
    return passwordsEnciphered == 1 ? DecryptPassword(text) : std::string(text);
}

std::string DcmConfiguration::DecryptPassword(const std::string& stored) const
{
    std::string plain;
    if (!InstallationCipher().Decrypt(stored, plain))
        OFLOG_WARN(RouterLogger(), "Config: a pass phrase cannot be deciphered (read as empty)");
    return plain;
}

std::string DcmConfiguration::EncryptPassword(const std::string& plain) const
{
    std::string stored, error;
    if (!InstallationCipher().Encrypt(plain, stored, error))
        OFLOG_ERROR(RouterLogger(), "Config: cannot encipher a pass phrase (" << error << ")");
    return stored;
}

void DcmConfiguration::RewriteVersion2File(const std::string& path)
{
    // The original is kept once: a later conversion of the same path leaves the first copy.
    const std::string backup = path + ".v2.bak";
    if (!FileExists(backup)) {
        std::string error;
        if (!CopyToNewFile(path, backup, error)) {
            OFLOG_ERROR(RouterLogger(), "Config: failed to keep a copy of '" << path << "' as '" << backup << "' ("
                                                                             << error
                                                                             << "); the file is not converted");
            return;
        }
    }
    SaveXMLConfiguration(path);
}
