#pragma once
// The version record that the build embeds in a program file, in the ELF section
// ".quendra_version", and that CModuleVersion reads back.
//
// Layout (native byte order): the header below, then `stringsSize` bytes of zero-terminated
// key/value pairs. Keys are full sub-block paths such as "\StringFileInfo\040904e4\ProductName".

#include <cstdint>

#define QUENDRA_VERSION_SECTION ".quendra_version"

struct VersionRecordHeader {
    char magic[8];        // "QVERREC1"
    uint32_t fixed[13];   // the fixed version record, signature 0xFEEF04BD first
    uint16_t language;    // translation: language ...
    uint16_t codePage;    // ... and code page
    uint32_t stringsSize; // bytes of key/value text that follow
};

template <unsigned long N>
struct VersionRecordBlob {
    VersionRecordHeader header;
    char strings[N];
};

#define QUENDRA_VERSION_RECORD_MAGIC                                                                                   \
    {                                                                                                                  \
        'Q', 'V', 'E', 'R', 'R', 'E', 'C', '1'                                                                         \
    }
#define QUENDRA_VERSION_SIGNATURE 0xFEEF04BDu

// Defines a version record named `symbol` in the version section of the program being linked.
// `strings` is one string literal of "key\0" "value\0" pairs.
#define QUENDRA_DEFINE_VERSION_RECORD(symbol, major, minor, patch, tweak, language, codePage, strings)                 \
    extern "C" __attribute__((used, retain, section(QUENDRA_VERSION_SECTION)))                                         \
    const VersionRecordBlob<sizeof(strings)>                                                                           \
        symbol = {                                                                                                     \
            {QUENDRA_VERSION_RECORD_MAGIC,                                                                             \
             {QUENDRA_VERSION_SIGNATURE, 0x00010000u, ((major) << 16) | (minor), ((patch) << 16) | (tweak),            \
              ((major) << 16) | (minor), ((patch) << 16) | (tweak), 0x3Fu, 0u, 0u, 1u /* application */, 0u, 0u, 0u},  \
             (language),                                                                                               \
             (codePage),                                                                                               \
             sizeof(strings)},                                                                                         \
            strings}
