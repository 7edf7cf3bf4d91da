/*
 * Loads a program's embedded version record from an ELF section into the object.
 * GetFileVersionInfo reads and checks the section, copies its fixed part over the inherited
 * VersionFixedInfo fields and keeps the whole record in data_. GetValue then searches the record's
 * string area, a run of key and value pairs each ended by a NUL, for a key built from the
 * language, the code page and the value name. GetValue finds nothing until a load has stored a
 * record.
 */
#include "common/ModuleVersion.h"

#include "platform/ElfSection.h"
#include "common/VersionRecord.h"

#include <cstdio>
#include <cstring>

CModuleVersion::CModuleVersion() : VersionFixedInfo{}
{
}

CModuleVersion::~CModuleVersion() = default;

bool CModuleVersion::GetFileVersionInfo(const std::filesystem::path& file)
{
    // Each call starts over: the code page goes back to its default, the fixed fields are zeroed
    // and the string record is dropped, so a failed load leaves no values of an earlier file.
    codePage_ = 1252;
    static_cast<VersionFixedInfo&>(*this) = VersionFixedInfo{};
    data_.clear();

    std::vector<unsigned char> data;
    // The header is copied out with memcpy rather than read in place, since the vector's bytes
    // need not be aligned for it.
    if (!Platform::ReadElfSection(file, QUENDRA_VERSION_SECTION, data) || data.size() < sizeof(VersionRecordHeader))
        return false;
    VersionRecordHeader header;
    std::memcpy(&header, data.data(), sizeof header);
    static const char magic[8] = QUENDRA_VERSION_RECORD_MAGIC;
    // The size check above keeps data.size() - sizeof header from underflowing; the string area
    // must fit in the bytes after the header.
    if (std::memcmp(header.magic, magic, sizeof magic) != 0 || header.stringsSize > data.size() - sizeof header)
        return false;
    data_ = std::move(data);
    static_assert(sizeof(VersionFixedInfo) == sizeof header.fixed);
    std::memcpy(static_cast<VersionFixedInfo*>(this), header.fixed, sizeof header.fixed);
    // Zero in both header fields keeps the defaults, so the key then uses language 0x0409 and code
    // page 1252.
    if (header.language != 0 || header.codePage != 0) {
        language_ = header.language;
        codePage_ = header.codePage;
    }
    return dwSignature == QUENDRA_VERSION_SIGNATURE;
}

bool CModuleVersion::GetValue(const char* name, std::string& value, bool commaToDot) const
{
    if (data_.empty() || name == nullptr)
        return false;
    char key[128];
    // For language 0x0409 and code page 1252 (0x04e4) this gives
    // \StringFileInfo\040904e4\ProductName; snprintf cuts a longer key at 127 characters.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", language_, codePage_, name);

    VersionRecordHeader header;
    std::memcpy(&header, data_.data(), sizeof header);
    const char* text = reinterpret_cast<const char*>(data_.data()) + sizeof header;
    const char* end = text + header.stringsSize;
    const char* found = nullptr;
    size_t foundLength = 0;
    while (text < end) {
        // strnlen is bounded by end, so a last entry without its NUL is not read past the area.
        const size_t keyLength = strnlen(text, static_cast<size_t>(end - text));
        const char* entryValue = text + keyLength + 1;
        // A key with no room left for a value ends the scan.
        if (entryValue >= end)
            break;
        const size_t valueLength = strnlen(entryValue, static_cast<size_t>(end - entryValue));
        if (keyLength == std::strlen(key) && std::memcmp(text, key, keyLength) == 0) {
            found = entryValue;
            foundLength = valueLength;
            break;
        }
        text = entryValue + valueLength + 1;
    }
    if (found == nullptr || foundLength == 0)
        return false;

    // The comma test comes first, so with commaToDot "1, 2" gives "1. 2" for other names but "1.2"
    // for FileVersion.
    const bool dropBlanks = std::strcmp(name, "FileVersion") == 0 || std::strcmp(name, "ProductVersion") == 0;
    value.clear();
    for (size_t i = 0; i < foundLength; ++i) {
        const char c = found[i];
        if (commaToDot && c == ',')
            value += '.';
        else if (dropBlanks && c == ' ')
            continue;
        else
            value += c;
    }
    return true;
}
