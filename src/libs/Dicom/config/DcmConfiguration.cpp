#include "Dicom/config/DcmConfiguration.h"

#include "common/AppFolders.h"
#include "platform/DurableFile.h"
#include "Dicom/config/DcmPassphraseCipher.h"
#include "common/RouterLog.h"
#include "common/SystemHelpers.h"

#include <cerrno>
#include <cstring>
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

bool DcmConfiguration::KeepCopy(const std::string& path, const std::string& copy, std::string& error)
{
    // Not blocking on a FIFO; only a regular file is copied.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = GetSystemErrorText(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        close(fd);
        return false;
    }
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
    if (const int failed = Platform::WriteFileAtomically(copy, content, 0600, true); failed != 0) {
        error = GetSystemErrorText(failed);
        return false;
    }
    return true;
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
