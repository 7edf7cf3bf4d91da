// Build-time generator of the JIS X 0208 decoding tables.
//
// Writes a C++ source file with three constant tables:
//   - rows 1 and 2 (0x2121..0x217E, 0x2221..0x227E), 2 x 94 entries;
//   - the kanji rows 0x30..0x74, 69 x 94 entries (only 0x3021..0x7426 used);
//   - the single-byte codes 0x80..0xFF, 128 entries.
// The values come from the C library's EUC-JP converter (JIS code | 0x8080) and, for the
// single-byte table, from the upper half of code page 437, with the system's own values at
// the cells where the common mappings differ. 0 means "no character".
//
// Usage: GenerateJisTables <output.cpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Decodes `bytes` with the converter; returns the single UTF-16 unit or 0.
uint16_t DecodeOne(iconv_t cd, const std::string& bytes)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    unsigned char out[16];
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return 0;
    if (sizeof out - outLeft != 2) // nothing, or more than one unit
        return 0;
    return static_cast<uint16_t>(out[0] | (out[1] << 8));
}

struct Override {
    unsigned code;
    uint16_t value;
};

// Cells of rows 1 and 2 where the system's table keeps its own values.
const Override kRow12Overrides[] = {
    {0x2121, 0x3000}, {0x213D, 0x2015}, {0x2140, 0x005C}, {0x2141, 0xFF5E}, {0x2142, 0x2016},
    {0x215D, 0x2212}, {0x2171, 0x00A2}, {0x2172, 0x00A3}, {0x224C, 0x00AC}, {0x227E, 0x25EF},
};

// The empty cells of row 2.
const unsigned kRow2Empty[][2] = {
    {0x222F, 0x2239}, {0x2242, 0x2249}, {0x2251, 0x225B}, {0x226B, 0x2271}, {0x227A, 0x227D},
};

void WriteTable(FILE* f, const char* name, const std::vector<uint16_t>& values)
{
    std::fprintf(f, "const uint16_t %s[%zu] = {", name, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        std::fprintf(f, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", values[i]);
    std::fprintf(f, "\n};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    iconv_t eucJp = iconv_open("UTF-16LE", "EUC-JP");
    iconv_t cp437 = iconv_open("UTF-16LE", "CP437");
    if (eucJp == reinterpret_cast<iconv_t>(-1) || cp437 == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "GenerateJisTables: the C library lacks the EUC-JP or CP437 "
                             "converter\n");
        return 1;
    }
    auto jis = [&](unsigned code) {
        std::string bytes;
        bytes.push_back(static_cast<char>((code >> 8) | 0x80));
        bytes.push_back(static_cast<char>((code & 0xFF) | 0x80));
        return DecodeOne(eucJp, bytes);
    };

    std::vector<uint16_t> row12(2 * 94);
    for (unsigned row = 0; row < 2; ++row)
        for (unsigned cell = 0; cell < 94; ++cell)
            row12[row * 94 + cell] = jis(((0x21 + row) << 8) | (0x21 + cell));
    for (const auto& o : kRow12Overrides)
        row12[((o.code >> 8) - 0x21) * 94 + (o.code & 0xFF) - 0x21] = o.value;
    for (const auto& range : kRow2Empty)
        for (unsigned code = range[0]; code <= range[1]; ++code)
            row12[94 + (code & 0xFF) - 0x21] = 0;

    std::vector<uint16_t> kanji(69 * 94);
    for (unsigned row = 0; row < 69; ++row)
        for (unsigned cell = 0; cell < 94; ++cell) {
            const unsigned code = ((0x30 + row) << 8) | (0x21 + cell);
            kanji[row * 94 + cell] = code <= 0x7426 ? jis(code) : 0;
        }

    std::vector<uint16_t> singleByte(128);
    for (unsigned c = 0x80; c <= 0xFF; ++c)
        singleByte[c - 0x80] = DecodeOne(cp437, std::string(1, static_cast<char>(c)));
    singleByte[0x7F] = 0; // 0xFF has no character

    // The anchor cells: a converter that disagrees here is not the one the tables assume.
    const struct {
        const char* what;
        uint16_t got, want;
    } anchors[] = {
        {"0x3021", kanji[0], 0x4E9C},
        {"0x4F53", kanji[(0x4F - 0x30) * 94 + 0x53 - 0x21], 0x8155},
        {"0x5021", kanji[(0x50 - 0x30) * 94], 0x5F0C},
        {"0x7426", kanji[(0x74 - 0x30) * 94 + 0x26 - 0x21], 0x7199},
        {"0x80", singleByte[0], 0x00C7},
        {"0xE0", singleByte[0x60], 0x03B1},
        {"0xFE", singleByte[0x7E], 0x25A0},
    };
    for (const auto& a : anchors)
        if (a.got != a.want) {
            std::fprintf(stderr, "GenerateJisTables: cell %s gives U+%04X, expected U+%04X\n", a.what, a.got, a.want);
            return 1;
        }

    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated at build time by GenerateJisTables. Do not edit.\n"
                    "#include \"Dicom/charset/JisTables.h\"\n\nnamespace JisTables {\n\n");
    WriteTable(f, "kRow12", row12);
    WriteTable(f, "kKanji", kanji);
    WriteTable(f, "kSingleByte", singleByte);
    std::fprintf(f, "} // namespace JisTables\n");
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    iconv_close(eucJp);
    iconv_close(cp437);
    return 0;
}
