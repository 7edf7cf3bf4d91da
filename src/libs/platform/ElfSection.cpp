/*
 * Reads one named section of a 64-bit ELF file. FileReader wraps the descriptor. The header and
 * section table are read and checked, the section-name table is loaded, and the first section
 * whose name matches is copied out. Each offset and size taken from the file passes InFile before
 * it is read, and fixed limits bound every allocation.
 */
#include "platform/ElfSection.h"

#include <elf.h>
#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

namespace {

class FileReader {
public:
    explicit FileReader(const std::filesystem::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool Ok() const { return fd_ >= 0; }
    uint64_t Size() const
    {
        struct stat st {};
        // This is zero for anything but a regular file, or when fstat fails, so the header size
        // check rejects such files.
        return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    // Reads exactly size bytes at offset; false on any short read.
    bool Read(uint64_t offset, void* buffer, size_t size) const
    {
        auto* out = static_cast<unsigned char*>(buffer);
        while (size > 0) {
            // pread leaves the descriptor's position untouched. A return of 0 (end of file) or an
            // error makes the whole read fail.
            const ssize_t n = pread(fd_, out, size, static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            out += n;
            offset += static_cast<uint64_t>(n);
            size -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// A range [offset, offset + size) lies inside a file of fileSize bytes.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    // The check is written as a subtraction so a huge size cannot wrap around: offset 10 with size
    // 2^64-5 fails instead of overflowing.
    return offset <= fileSize && size <= fileSize - offset;
}

} // namespace

bool ReadElfSection(const std::filesystem::path& file, const std::string& name, std::vector<unsigned char>& data,
                    size_t maxSize)
{
    data.clear();
    FileReader reader(file);
    if (!reader.Ok())
        return false;
    const uint64_t fileSize = reader.Size();

    Elf64_Ehdr header{};
    if (fileSize < sizeof header || !reader.Read(0, &header, sizeof header))
        return false;
#if __BYTE_ORDER == __LITTLE_ENDIAN
    const unsigned char nativeData = ELFDATA2LSB;
#else
    const unsigned char nativeData = ELFDATA2MSB;
#endif
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != nativeData || header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;

    // Section count and name-table index may be held in section 0 when they are large.
    Elf64_Shdr first{};
    if (!InFile(header.e_shoff, sizeof first, fileSize) || !reader.Read(header.e_shoff, &first, sizeof first))
        return false;
    // When e_shnum is 0, the count comes from section 0's sh_size. When e_shstrndx is SHN_XINDEX,
    // the name-table index comes from its sh_link.
    uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    uint64_t nameIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // Limiting the table to 65536 entries keeps count * 64 at 4 MiB at most, so the product cannot
    // overflow and the allocation stays bounded.
    if (count == 0 || count > 65536 || nameIndex >= count ||
        !InFile(header.e_shoff, count * sizeof(Elf64_Shdr), fileSize))
        return false;

    std::vector<Elf64_Shdr> sections(count);
    if (!reader.Read(header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
        return false;

    const Elf64_Shdr& names = sections[nameIndex];
    if (names.sh_type == SHT_NOBITS || names.sh_size > 16 * 1024 * 1024 ||
        !InFile(names.sh_offset, names.sh_size, fileSize))
        return false;
    std::vector<char> nameTable(names.sh_size);
    if (!reader.Read(names.sh_offset, nameTable.data(), nameTable.size()))
        return false;

    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= nameTable.size())
            continue;
        const char* sectionName = nameTable.data() + section.sh_name;
        // The length is bounded by the rest of the table, so a name with no terminating zero ends
        // at the table's end.
        const size_t length = strnlen(sectionName, nameTable.size() - section.sh_name);
        if (length != name.size() || std::memcmp(sectionName, name.data(), length) != 0)
            continue;
        // The first section with a matching name decides the result. If it holds no file data or
        // is too large, the search stops without trying later sections.
        if (section.sh_type == SHT_NOBITS || section.sh_size > maxSize ||
            !InFile(section.sh_offset, section.sh_size, fileSize))
            return false;
        data.resize(section.sh_size);
        if (!reader.Read(section.sh_offset, data.data(), data.size())) {
            // The buffer is cleared so that a failed read leaves no partial contents.
            data.clear();
            return false;
        }
        return true;
    }
    return false;
}

} // namespace Platform
