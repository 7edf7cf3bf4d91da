#pragma once
// Raw deflate (no zlib header or trailer), as the Deflated Explicit VR Little Endian transfer
// syntax carries a dataset. Header-only, so that the fuzz target (tools/fuzz-scan.sh), which
// builds without the test support library, can use it too.

#include <cstdint>
#include <vector>

#include <zlib.h>

namespace TestSupport {

// The bytes deflated at zlib's `level`; with `evenLength`, padded with a zero byte to an even
// length, as a PDV carries them.
inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& bytes, int level = Z_BEST_SPEED,
                                       bool evenLength = false)
{
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(bytes.size())) + 64);
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    if (evenLength && packed.size() % 2 != 0)
        packed.push_back(0);
    return packed;
}

} // namespace TestSupport
