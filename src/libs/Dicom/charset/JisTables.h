#pragma once
// The constant JIS X 0208 decoding tables (generated at build time; 0 means no character).

#include <cstdint>

namespace JisTables {

// Rows 1 and 2: index (row - 0x21) * 94 + (cell - 0x21) for 0x2121..0x217E, 0x2221..0x227E.
extern const uint16_t kRow12[2 * 94];
// The kanji rows: index (first byte - 0x30) * 94 + (second byte - 0x21); 0x3021..0x7426 used.
extern const uint16_t kKanji[69 * 94];
// The single-byte codes 0x80..0xFF: index code - 0x80.
extern const uint16_t kSingleByte[128];

} // namespace JisTables
