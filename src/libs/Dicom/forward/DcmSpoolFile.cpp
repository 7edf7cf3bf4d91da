/*
 * Encodes a DICOM file format into an open file descriptor and saves it under its final name only
 * when complete. WriteDicomFile drives the toolkit's encoder into FdOutputStream, whose FdConsumer
 * buffers the encoder's many small pieces, writes them out and keeps the first write failure while
 * the encoder runs on. SaveDicomFileAtomically uses it on a hidden temporary file created beside
 * the target, then syncs, closes and renames that file and finally syncs the folder. Any failed
 * step before the rename removes the temporary file.
 */
#include "Dicom/forward/DcmSpoolFile.h"

#include "platform/DurableFile.h"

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
    const std::string text = std::string(what) + ": " + std::strerror(error);
    // The message names the failed step and the errno text, e.g. "Write error: No space left on
    // device".
    return makeOFCondition(OFM_dcmdata, 0x0FF2, OF_error, text.c_str());
}

// A consumer that writes to a file descriptor through a buffer (the encoder hands over many
// small pieces) and remembers the first failure. After a failure it discards everything, so that
// the encoder runs to its end and reports the status.
class FdConsumer : public DcmConsumer {
public:
    explicit FdConsumer(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

    OFBool good() const override { return status_.good(); }
    OFCondition status() const override { return status_; }
    // Only the consumer's own buffer is looked at; data still held by the stream's filter is
    // drained by Finish.
    OFBool isFlushed() const override { return buffer_.empty(); }
    // Reports unlimited room, so the stream never holds data back waiting for space.
    offile_off_t avail() const override { return std::numeric_limits<offile_off_t>::max(); }

    void flush() override
    {
        WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    offile_off_t write(const void* buf, offile_off_t buflen) override
    {
        // Once a write has failed, every piece is swallowed but reported as taken, so the encoder
        // finishes and the stored failure is what comes out.
        if (status_.bad() || buflen <= 0)
            return buflen;
        const char* data = static_cast<const char*>(buf);
        const size_t length = static_cast<size_t>(buflen);
        // Flushing first keeps the bytes in order: e.g. 200 KiB buffered plus a 100 KiB piece is
        // over 256 KiB, so the 200 KiB go out and the new piece is buffered.
        if (buffer_.size() + length > kBufferSize)
            flush();
        // A piece of at least the buffer size (e.g. 300 KiB) goes straight to the descriptor after
        // the flush instead of being copied.
        if (length >= kBufferSize)
            WriteOut(data, length);
        else
            buffer_.insert(buffer_.end(), data, data + length);
        return buflen;
    }

private:
    static constexpr size_t kBufferSize = 256 * 1024;

    void WriteOut(const char* data, size_t length)
    {
        // Keeps the first failure: nothing more is written after it.
        if (status_.bad())
            return;
        // WriteAll returns the errno value on failure and 0 when every byte was written.
        if (const int error = Platform::WriteAll(fd_, data, length))
            status_ = ErrnoCondition("Write error", error);
    }

    int fd_;
    std::vector<char> buffer_;
    OFCondition status_ = EC_Normal;
};

class FdOutputStream : public DcmOutputStream {
public:
    explicit FdOutputStream(int fd) : DcmOutputStream(&consumer_), consumer_(fd) {}

    // Drains a compression filter, then the buffer; the first write failure, if any.
    OFCondition Finish()
    {
        // Bounded at 100 passes so a filter that never reports itself flushed cannot loop forever.
        for (int pass = 0; pass < 100 && !DcmOutputStream::isFlushed() && consumer_.good(); ++pass)
            DcmOutputStream::flush();
        // Only after the filter is drained does the buffer go to the descriptor.
        consumer_.flush();
        // A consumer with no error but data still in the stream means bytes were lost, reported as
        // EIO.
        if (consumer_.good() && !DcmOutputStream::isFlushed())
            return ErrnoCondition("Write error", EIO); // data the filter would not give up
        return consumer_.status();
    }

private:
    FdConsumer consumer_;
};

} // namespace

OFCondition WriteDicomFile(DcmFileFormat& file, int fd, E_TransferSyntax xfer)
{
    FdOutputStream stream(fd);
    DcmWriteCache cache;
    // transferInit and transferEnd bracket the write so every element starts from a fresh transfer
    // state.
    file.transferInit();
    OFCondition cond =
        file.write(stream, xfer, EET_UndefinedLength, &cache, EGL_recalcGL, EPD_noChange, 0, 0, 0, EWM_createNewMeta);
    file.transferEnd();
    // Finish runs even after an encoding failure; the encoder's error wins over a write error.
    const OFCondition written = stream.Finish();
    if (cond.good())
        cond = written;
    return cond;
}

OFCondition SaveDicomFileAtomically(DcmFileFormat& file, const std::filesystem::path& folder, const std::string& name,
                                    E_TransferSyntax xfer)
{
    // The temporary file sits in the target folder, so the rename stays on one filesystem and
    // replaces the final name in one step.
    const std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    // mkostemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrnoCondition("Cannot create file", errno);

    OFCondition cond = WriteDicomFile(file, fd, xfer);
    // The data must be on disk before the final name points to it.
    if (cond.good() && ::fsync(fd) != 0)
        cond = ErrnoCondition("Cannot sync file", errno);
    // Close always runs; its error counts only when nothing failed before.
    if (::close(fd) != 0 && cond.good())
        cond = ErrnoCondition("Cannot close file", errno);
    if (cond.good() && ::rename(temp.data(), (folder / name).c_str()) != 0)
        cond = ErrnoCondition("Cannot rename file", errno);
    // Every failure up to and including the rename removes the temporary file; an existing file
    // under the final name is untouched.
    if (cond.bad()) {
        ::unlink(temp.data());
        return cond;
    }
    // Syncing the folder makes the rename itself durable.
    if (const int error = Platform::SyncFolder(folder))
        return ErrnoCondition("Cannot sync folder", error);
    return EC_Normal;
}

} // namespace Dicom
