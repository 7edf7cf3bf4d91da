#include "Dicom/core/DcmBoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "common/SystemHelpers.h"

namespace Dicom {

namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

// Reads up to `length` bytes at `offset`; fewer only at the end of the file. -1 on a read error.
ssize_t ReadAt(int fd, uint64_t offset, unsigned char* out, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

uint16_t Little16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Little32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Where the file meta information lies (group 0002, explicit VR little endian) and the transfer
// syntax it names for the dataset after it.
struct MetaLayout {
    bool present = false;
    uint64_t begin = 0;
    uint64_t end = 0; // the first byte of the dataset
    E_TransferSyntax datasetSyntax = EXS_Unknown;
    bool undefinedLength = false;
    bool mayNest = false; // holds a sequence (or a value of unknown VR): only then can it nest
};

// Follows the meta elements by their lengths (a sequence of defined length is stepped over whole:
// its nesting is the parser's to judge). An element of undefined length is only noted.
bool FindMeta(int fd, uint64_t size, MetaLayout& meta)
{
    unsigned char head[132];
    const ssize_t got = ReadAt(fd, 0, head, sizeof head);
    if (got < 0)
        return false;
    // As the toolkit reads a file: "DICM" after a preamble, or no meta information at all.
    if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head + 128, "DICM", 4) != 0)
        return true;
    meta.begin = 132;
    meta.present = true;

    uint64_t at = meta.begin;
    for (;;) {
        unsigned char header[12];
        const ssize_t n = ReadAt(fd, at, header, sizeof header);
        if (n < 0)
            return false;
        if (n < 8 || Little16(header) != 0x0002)
            break;
        const DcmVR vr(std::string(reinterpret_cast<const char*>(header + 4), 2).c_str());
        uint64_t headerLength = 8;
        uint32_t length = Little16(header + 6);
        if (vr.usesExtendedLengthEncoding()) {
            if (n < 12)
                break;
            headerLength = 12;
            length = Little32(header + 8);
        }
        if (length == kUndefinedLength) {
            meta.undefinedLength = true;
            break;
        }
        meta.mayNest = meta.mayNest || vr.getEVR() == EVR_SQ || vr.getEVR() == EVR_UN || !vr.isStandard();
        if (Little16(header + 2) == 0x0010 && at + headerLength + length <= size && length < 256) {
            std::string uid(length, '\0');
            if (ReadAt(fd, at + headerLength, reinterpret_cast<unsigned char*>(uid.data()), length) ==
                static_cast<ssize_t>(length)) {
                while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' '))
                    uid.pop_back();
                meta.datasetSyntax = DcmXfer(uid.c_str()).getXfer();
            }
        }
        at += headerLength + length;
        if (at >= size)
            break;
    }
    meta.end = at < size ? at : size;
    return true;
}

// Runs the bytes [begin, end) of the file through a bounded parser.
BoundedDatasetParser::Result ParseRange(int fd, uint64_t begin, uint64_t end, BoundedDatasetParser& parser,
                                        int maxNesting, bool& readError)
{
    std::vector<unsigned char> chunk(kChunkSize);
    for (uint64_t at = begin; at < end && parser.Nesting() <= maxNesting;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkSize, end - at));
        const ssize_t n = ReadAt(fd, at, chunk.data(), want);
        if (n < 0) {
            readError = true;
            return BoundedDatasetParser::Result::Malformed;
        }
        if (n == 0)
            break;
        parser.Stream().write(chunk.data(), static_cast<offile_off_t>(n));
        at += static_cast<uint64_t>(n);
    }
    parser.Stream().flush();
    return parser.Finish();
}

// Whether the toolkit's load may read a file part that the parser refused as malformed, so that
// the reason given is the toolkit's own (a file cut short, say, whose readable part it reports):
// yes when every byte of it was looked at within the nesting bound, that is, unless inflating
// was given up (what lies beyond was never looked at).
bool ToolkitMayRead(const BoundedDatasetParser& parser)
{
    return !parser.InflationStopped();
}

} // namespace

BoundedDicomFile::BoundedDicomFile() = default;

BoundedDicomFile::~BoundedDicomFile()
{
    Reset();
}

void BoundedDicomFile::Reset()
{
    file_.reset(); // before the descriptor its values may still be read from
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    error_.clear();
}

BoundedDicomFile::Result BoundedDicomFile::Fail(Result result, std::string text)
{
    file_.reset();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    error_ = std::move(text);
    return result;
}

BoundedDicomFile::Result BoundedDicomFile::Load(const std::filesystem::path& path, uint32_t maxReadLength,
                                                int maxNesting)
{
    Reset();
    // Not blocking on a FIFO or a device: only a regular file is read.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return Fail(Result::Unreadable, GetSystemErrorText(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        return Fail(Result::Unreadable, GetSystemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        return Fail(Result::Unreadable, "Not a regular file");
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const std::string tooDeep = "Sequences nested deeper than " + std::to_string(maxNesting) + " levels";
    const auto readFailed = [&] { return Fail(Result::Unreadable, GetSystemErrorText(errno)); };

    MetaLayout meta;
    if (!FindMeta(fd_, size, meta))
        return readFailed();
    if (meta.undefinedLength)
        return Fail(Result::Unreadable, "The file meta information holds an element of undefined length");

    bool readError = false;
    if (meta.mayNest) {
        BoundedDatasetParser metaParser(EXS_LittleEndianExplicit, maxNesting);
        switch (ParseRange(fd_, meta.begin, meta.end, metaParser, maxNesting, readError)) {
        case BoundedDatasetParser::Result::Parsed: break;
        case BoundedDatasetParser::Result::TooDeep: return Fail(Result::TooDeep, tooDeep);
        case BoundedDatasetParser::Result::Malformed:
            if (readError)
                return readFailed();
            if (!ToolkitMayRead(metaParser))
                return Fail(Result::Unreadable, metaParser.ParseError().text());
            break;
        }
    }
    // No syntax named (or no meta information): the toolkit finds it from the first bytes, here
    // as in the load below.
    BoundedDatasetParser parser(meta.datasetSyntax, maxNesting);
    switch (ParseRange(fd_, meta.present ? meta.end : 0, size, parser, maxNesting, readError)) {
    case BoundedDatasetParser::Result::Parsed: break;
    case BoundedDatasetParser::Result::TooDeep: return Fail(Result::TooDeep, tooDeep);
    case BoundedDatasetParser::Result::Malformed:
        if (readError)
            return readFailed();
        if (!ToolkitMayRead(parser))
            return Fail(Result::Unreadable, parser.ParseError().text());
        break;
    }

    // Within the bound: the toolkit loads the same open file (a name of it that stays valid while
    // the descriptor is open, for values read later).
    const std::string name = "/proc/self/fd/" + std::to_string(fd_);
    file_ = std::make_unique<DcmFileFormat>();
    const OFCondition cond =
        file_->loadFile(OFFilename(name.c_str()), EXS_Unknown, EGL_noChange, maxReadLength, ERM_autoDetect);
    if (cond.bad())
        return Fail(Result::Unreadable, cond.text());
    return Result::Loaded;
}

DcmFileFormat* BoundedDicomFile::File()
{
    return file_.get();
}

DcmDataset* BoundedDicomFile::Dataset()
{
    return file_ ? file_->getDataset() : nullptr;
}

} // namespace Dicom
