/*
 * Writes and reads an append-only text manifest in a spool folder. Open either creates the file
 * with its header and calling AE title line or reopens it for appending. AddFile and AddDelivered
 * each append one record through Append, which syncs file records only. Read is static and parses
 * the whole file back into Contents without an open instance. Escape and Unescape encode AE titles
 * so that a title cannot break a line. The instance mutex guards fd_ across Open, the Add calls
 * and IsOpen.
 */
#include "Dicom/forward/DcmForwardManifest.h"

#include "platform/DurableFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dicom {

namespace {

// Read refuses a file whose first complete line is not exactly this text.
constexpr const char* kHeader = "QUENDRA-SPOOL 1";

std::string ErrnoMessage(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

bool SyncFolder(const std::filesystem::path& folder, std::string& error)
{
    // A nonzero result is an errno value, which is turned into the error text.
    if (const int cause = Platform::SyncFolder(folder)) {
        error = ErrnoMessage("cannot sync folder", cause);
        return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Returning -1 for a non-hex character makes Unescape keep that "%" as a plain character.
    return -1;
}

} // namespace

DcmForwardManifest::DcmForwardManifest(std::filesystem::path folder) : folder_(std::move(folder))
{
    path_ = this->folder_ / kFileName;
}

DcmForwardManifest::~DcmForwardManifest()
{
    // A descriptor still open is closed here; nothing is synced.
    if (fd_ >= 0)
        ::close(fd_);
}

bool DcmForwardManifest::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

bool DcmForwardManifest::Open(const std::string& callingAETitle, bool create, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Once open, the call returns true and ignores its arguments, including `create`.
    if (fd_ >= 0)
        return true;
    if (!create) {
        // Without O_CREAT a missing file fails; O_NOFOLLOW fails when the last path component is a
        // symbolic link.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            error = ErrnoMessage("cannot open manifest", errno);
            return false;
        }
        return true;
    }
    // O_EXCL makes creation fail when the file already exists, so an existing manifest is never
    // overwritten.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error = ErrnoMessage("cannot create manifest", errno);
        return false;
    }
    // The head is two lines: the header, then the C record with the escaped calling AE title.
    const std::string head = std::string(kHeader) + "\nC " + Escape(callingAETitle) + "\n";
    // The head is synced with fdatasync, then the folder is synced, so both the content and the
    // directory entry reach the disk.
    if (!Append(head, true, error) || !SyncFolder(folder_, error)) {
        // A manifest without its head would not be read back: leave none behind.
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
        return false;
    }
    return true;
}

bool DcmForwardManifest::AddFile(const std::string& sopInstanceUid, const std::string& destination, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The record is synced, so it is on disk once this returns true.
    return Append("F " + sopInstanceUid + " " + Escape(destination) + "\n", true, error);
}

bool DcmForwardManifest::AddDelivered(const std::string& sopInstanceUid, const std::string& destination,
                                      std::string& error, const std::string& sentInstanceUid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An S record is written only for a sent UID that is set and differs from the file's UID;
    // otherwise a D record is written.
    if (!sentInstanceUid.empty() && sentInstanceUid != sopInstanceUid)
        return Append("S " + sopInstanceUid + " " + sentInstanceUid + " " + Escape(destination) + "\n", false, error);
    return Append("D " + sopInstanceUid + " " + Escape(destination) + "\n", false, error);
}

bool DcmForwardManifest::Append(const std::string& line, bool sync, std::string& error)
{
    // Checking here makes an Add call made before Open fail with an error instead of writing.
    if (fd_ < 0) {
        error = "manifest not open";
        return false;
    }
    // One write per record: with O_APPEND records of concurrent writers never interleave, and a
    // crash can only tear the last line.
    if (const int cause = Platform::WriteAll(fd_, line.data(), line.size())) {
        error = ErrnoMessage("cannot write manifest", cause);
        return false;
    }
    // fdatasync flushes the written data without waiting for metadata that reading it back does
    // not need.
    if (sync && ::fdatasync(fd_) != 0) {
        error = ErrnoMessage("cannot sync manifest", errno);
        return false;
    }
    return true;
}

bool DcmForwardManifest::Exists(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Errors make symlink_status report no file, so Exists returns false for them.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / kFileName, ec));
}

bool DcmForwardManifest::Read(const std::filesystem::path& folder, Contents& contents, std::string& error)
{
    // Contents are reset first, so a failed read leaves them empty.
    contents = Contents();
    const std::filesystem::path file = folder / kFileName;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoMessage("cannot open manifest", errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        // The whole file is read into memory; a read cut short by a signal (EINTR) is retried.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoMessage("cannot read manifest", errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);

    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Text after the last line feed is never parsed, so a torn last record is dropped.
        if (end == std::string::npos)
            break; // no line or a torn last line
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != kHeader) {
                error = "not a spool manifest";
                return false;
            }
            first = false;
            continue;
        }
        // Each record needs a letter and then a space; any other line is skipped.
        if (line.size() < 2 || line[1] != ' ')
            continue;
        const std::string rest = line.substr(2);
        if (line[0] == 'C') {
            // A later C line replaces an earlier one.
            contents.callingAETitle = Unescape(rest);
            continue;
        }
        const size_t space = rest.find(' ');
        // A UID and a non-empty AE title are required: "D 1.2 " is skipped.
        if (space == std::string::npos || space == 0 || space + 1 >= rest.size())
            continue;
        const std::string uid = rest.substr(0, space);
        if (line[0] == 'S') {
            // "S 1.2 1.3 DEST" gives UID 1.2, sent UID 1.3 and title DEST; the title is the rest
            // of the line and may hold spaces.
            const size_t next = rest.find(' ', space + 1);
            if (next == std::string::npos || next == space + 1 || next + 1 >= rest.size())
                continue;
            const std::string aetitle = Unescape(rest.substr(next + 1));
            contents.delivered[aetitle].insert(uid);
            // An S record counts as delivered and also keeps the UID the file was sent under.
            contents.sentAs[aetitle][uid] = rest.substr(space + 1, next - space - 1);
            continue;
        }
        const std::string aetitle = Unescape(rest.substr(space + 1));
        if (line[0] == 'F') {
            auto& destinations = contents.destinations[uid];
            // A UID joins `order` at its first F record only: "F A X", "F B X", "F A Y" give the
            // order A, B, with A going to X and Y.
            if (destinations.empty())
                contents.order.push_back(uid);
            destinations.insert(aetitle);
        } else if (line[0] == 'D') {
            contents.delivered[aetitle].insert(uid);
        }
    }
    // `first` still set means there was no complete line at all: an empty file, or a torn header.
    if (first) {
        error = "not a spool manifest";
        return false;
    }
    return true;
}

std::string DcmForwardManifest::Escape(const std::string& text)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters, "%", DEL and every byte above it become three characters: a tab
        // becomes "%09" and "%" becomes "%25".
        if (byte < 0x20 || byte == '%' || byte >= 0x7f) {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DcmForwardManifest::Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two characters after it; a "%" near the end, or one followed by non-hex, is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%25" gives 2*16+5 = 37, the code of "%", and the loop skips the two digits.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace Dicom
