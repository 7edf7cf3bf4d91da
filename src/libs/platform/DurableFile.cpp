/*
 * Replaces a file by writing a temporary in the same folder and renaming it over the target, so
 * the target holds either the old content or the new. WriteAll and SyncFolder do the full write
 * and the optional folder sync.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Platform {

int WriteAll(int fd, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, bytes + done, length - done);
        if (written < 0) {
            if (errno != EINTR)
                return errno;
        } else if (written == 0) {
            // A write that took no bytes would make the loop spin forever, so it ends the loop as
            // ENOSPC.
            return ENOSPC;
        } else {
            done += static_cast<size_t>(written);
        }
    }
    return 0;
}

int SyncFolder(const std::filesystem::path& folder)
{
    // An empty folder, which parent_path gives for a bare name such as "a.txt", means the current
    // directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int WriteFileAtomically(const std::filesystem::path& file, std::string_view text, mode_t mode, bool durable)
{
    const std::filesystem::path folder = file.parent_path();
    // For "/etc/app/conf.xml" the pattern is "/etc/app/.conf.xml.XXXXXX". mkostemp rewrites the
    // X's in place, so temp then holds the real name that rename and unlink use.
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // mkostemp creates the file with mode 0600, so the requested mode is set before any data goes
    // in.
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (error == 0)
        error = WriteAll(fd, text.data(), text.size());
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    if (durable)
        SyncFolder(folder);
    return 0;
}

} // namespace Platform
