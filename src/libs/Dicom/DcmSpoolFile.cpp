/*
 * Writes DICOM files straight to a POSIX file descriptor and saves them atomically. The file is
 * encoded into a hidden temporary file in the target folder, synced, closed and renamed to its
 * final name, and then the folder itself is synced. A small consumer and output stream adapt the
 * descriptor to DCMTK's stream interface, and each system error becomes an OFCondition carrying
 * the strerror text.
 */
#include "DcmSpoolFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcwcache.h>

namespace Dicom {

namespace {

OFCondition ErrnoCondition(const char* what, int error)
{
    // For example, ("Write error", ENOSPC) gives "Write error: " followed by the system's message
    // for ENOSPC.
    const std::string text = std::string(what) + ": " + std::strerror(error);
    return makeOFCondition(OFM_dcmdata, 0x0FF2, OF_error, text.c_str());
}

// A consumer that writes to a file descriptor and remembers the first failure. After a failure
// it discards everything, so that the encoder runs to its end and reports the status.
class FdConsumer : public DcmConsumer {
public:
    explicit FdConsumer(int fd) : fd_(fd) {}

    OFBool good() const override { return status_.good(); }
    OFCondition status() const override { return status_; }
    OFBool isFlushed() const override { return OFTrue; }
    // Reports unlimited room, so the stream passes data on at once instead of waiting for space.
    offile_off_t avail() const override { return std::numeric_limits<offile_off_t>::max(); }
    void flush() override {}

    offile_off_t write(const void* buf, offile_off_t buflen) override
    {
        // Returning the full length even after a failure lets the encoder finish; the error comes
        // out through status().
        if (status_.bad() || buflen <= 0)
            return buflen;
        const char* data = static_cast<const char*>(buf);
        offile_off_t done = 0;
        // write may store fewer bytes than asked, so the loop continues from where it stopped and
        // retries when a signal interrupts it.
        while (done < buflen) {
            const ssize_t written = ::write(fd_, data + done, static_cast<size_t>(buflen - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                status_ = ErrnoCondition("Write error", errno);
                break;
            }
            // A zero-byte write would make the loop spin forever, so it is treated as a full disk.
            if (written == 0) {
                status_ = ErrnoCondition("Write error", ENOSPC);
                break;
            }
            done += written;
        }
        return buflen;
    }

private:
    int fd_;
    OFCondition status_ = EC_Normal;
};

class FdOutputStream : public DcmOutputStream {
public:
    explicit FdOutputStream(int fd) : DcmOutputStream(&consumer_), consumer_(fd) {}

private:
    FdConsumer consumer_;
};

bool SyncFolder(const std::filesystem::path& folder)
{
    // Syncing the directory makes the rename itself durable, not only the file's bytes.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

OFCondition WriteDicomFile(DcmFileFormat& file, int fd, E_TransferSyntax xfer)
{
    FdOutputStream stream(fd);
    DcmWriteCache cache;
    file.transferInit();
    // The file gets a new meta header in the given transfer syntax with group lengths
    // recalculated; transferInit and transferEnd bracket the write.
    OFCondition cond = file.write(stream, xfer, EET_UndefinedLength, &cache, EGL_recalcGL, EPD_noChange, 0, 0, 0,
                                  EWM_createNewMeta);
    file.transferEnd();
    if (cond.good()) {
        stream.flush();
        if (!stream.isFlushed())
            cond = ErrnoCondition("Write error", EIO);
    }
    // The consumer keeps going after a write error, so its status is checked even when file.write
    // reported success.
    if (cond.good() && stream.status().bad())
        cond = stream.status();
    return cond;
}

OFCondition SaveDicomFileAtomically(DcmFileFormat& file, const std::filesystem::path& folder,
                                    const std::string& name, E_TransferSyntax xfer)
{
    // The temporary name starts with a dot and sits in the same folder as the target, so the
    // rename stays within one file system; mkostemp turns the six X of ".a.dcm.XXXXXX" into a
    // unique suffix.
    const std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrnoCondition("Cannot create file", errno);

    OFCondition cond = WriteDicomFile(file, fd, xfer);
    if (cond.good() && ::fsync(fd) != 0)
        cond = ErrnoCondition("Cannot sync file", errno);
    // close runs in every case, but its error is reported only when nothing failed before it.
    if (::close(fd) != 0 && cond.good())
        cond = ErrnoCondition("Cannot close file", errno);
    if (cond.good() && ::rename(temp.data(), (folder / name).c_str()) != 0)
        cond = ErrnoCondition("Cannot rename file", errno);
    // On any failure the temporary file is removed and the target name is left as it was.
    if (cond.bad()) {
        ::unlink(temp.data());
        return cond;
    }
    // The file already has its final name here, so a failed folder sync returns an error even
    // though the new file is in place.
    if (!SyncFolder(folder))
        return ErrnoCondition("Cannot sync folder", errno);
    return EC_Normal;
}

} // namespace Dicom
