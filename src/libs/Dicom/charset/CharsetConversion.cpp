/*
 * Converts text between the bytes of one named character-set table and UTF-16. SelectTable looks
 * the name up in CodePageTable and keeps its code page and lenient flag. ToUnicode and FromUnicode
 * then send "ISO_IR 87" and "ISO_IR 159" through this file's own JIS tables, and every other table
 * through the platform code-page converter. The JIS X 0208 encoding map is built once from
 * JisToUnicode, and the JIS X 0212 tables once from the C library's EUC-JP converter, each on
 * first use. Strict encoding composes combining marks first and rejects any substitution, while
 * the lenient "ISO_IR 14" table must give the text back when decoded.
 */
#include "Dicom/charset/CharsetConversion.h"

#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "Dicom/charset/JisTables.h"
#include "common/SystemHelpers.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <unordered_map>

#include <unicode/unorm2.h>

// Rows are searched from the top until the null-name row. The two JIS rows have code page 0
// because ToUnicode and FromUnicode handle them before the code page is used. The third field
// selects the lenient path of FromUnicode and turns off the strict flag of ToUnicode.
const CodePageTableRow CodePageTable[] = {
    {"ISO_IR 6", 20127, 0},   {"ISO_IR 100", 28591, 0}, {"ISO_IR 101", 28592, 0}, {"ISO_IR 109", 28593, 0},
    {"ISO_IR 110", 28594, 0}, {"ISO_IR 144", 28595, 0}, {"ISO_IR 127", 28596, 0}, {"ISO_IR 126", 28597, 0},
    {"ISO_IR 138", 28598, 0}, {"ISO_IR 148", 28599, 0}, {"ISO_IR 13", 932, 0},    {"ISO_IR 14", 50222, 1},
    {"ISO_IR 166", 874, 0},   {"ISO_IR 87", 0, 0},      {"ISO_IR 159", 0, 0},     {"ISO_IR 149", 20949, 0},
    {"ISO_IR 192", 65001, 1}, {"GB18030", 54936, 1},    {nullptr, 0, 0},
};

namespace {

constexpr const char* kNoTableMessage = "The requested ISO table doesn't exist";
constexpr const char* kJis0208 = "ISO_IR 87";
constexpr const char* kJis0212 = "ISO_IR 159";
constexpr const char* kJisX0201 = "ISO_IR 13";
constexpr const char* kIso2022Jp = "ISO_IR 14";

// "<file>(<line>): <message>\n" to the debugger output channel, at most 1023 characters.
void ReportToDebugChannel(const char* file, int line, const std::string& message)
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s(%d): %s\n", file, line, message.c_str());
    Platform::DebugOutput(text);
}

// ---- JIS X 0212 ("ISO_IR 159"), through the C library's EUC-JP with the 0x8F prefix ----

struct Jis0212Table {
    // Indexed by row * 94 + cell, with rows and cells counted from 0. Entries the converter could
    // not map stay 0, which Jis0212ToUnicode returns as "no character".
    std::array<uint16_t, 94 * 94> toUnicode{};
    // Maps a Unicode unit to its 16-bit code, with 0x21 + row in the high byte. When two codes
    // give the same unit, the first one met in row-then-cell order is kept, because emplace does
    // not overwrite.
    std::unordered_map<char16_t, uint16_t> fromUnicode;

    Jis0212Table()
    {
        // If the converter cannot be opened, the constructor returns at once. Every lookup then
        // gives 0 and every encoding fails, but nothing throws.
        iconv_t cd = iconv_open("UTF-16LE", "EUC-JP");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;
        for (unsigned row = 0; row < 94; ++row)
            for (unsigned cell = 0; cell < 94; ++cell) {
                // Each code is tried as the three-byte sequence 0x8F, 0xA1 + row, 0xA1 + cell; row
                // 0, cell 0 is 0x8F 0xA1 0xA1.
                char bytes[3] = {static_cast<char>(0x8F), static_cast<char>(0xA1 + row),
                                 static_cast<char>(0xA1 + cell)};
                char* in = bytes;
                size_t inLeft = sizeof bytes;
                unsigned char out[8];
                char* outPtr = reinterpret_cast<char*>(out);
                size_t outLeft = sizeof out;
                // Resets the converter's state so that a failed earlier sequence cannot affect
                // this one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Only results of exactly one UTF-16 unit (two bytes) are kept. Failures and
                // characters that need a surrogate pair are left unmapped.
                if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || sizeof out - outLeft != 2)
                    continue;
                // The output is little-endian, so the low byte comes first.
                const auto unit = static_cast<char16_t>(out[0] | (out[1] << 8));
                const auto code = static_cast<uint16_t>(((0x21 + row) << 8) | (0x21 + cell));
                toUnicode[row * 94 + cell] = unit;
                fromUnicode.emplace(unit, code);
            }
        iconv_close(cd);
    }
};

const Jis0212Table& Jis0212()
{
    // This is a function-local static, so the table is built on the first call only. C++ runs that
    // initialization once even when threads call concurrently.
    static const Jis0212Table table;
    return table;
}

uint16_t Jis0212ToUnicode(uint16_t code)
{
    // Codes up to 0x7E pass through unchanged, as single-byte text.
    if (code <= 0x7E)
        return code;
    const unsigned first = code >> 8, second = code & 0xFF;
    // A byte outside 0x21..0x7E on either side decodes to 0. For example, code 0x0080 fails here
    // because its high byte is 0.
    if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E)
        return 0;
    // Example: 0x2B21 gives row 0x0A and cell 0, so the index is 940.
    return Jis0212().toUnicode[(first - 0x21) * 94 + (second - 0x21)];
}

// ---- JIS X 0208 encoding: the inverse of JisToUnicode over the two-byte codes ----

const std::unordered_map<char16_t, uint16_t>& Jis0208FromUnicode()
{
    // The map is built once from the lambda's result on first use, and later calls return the same
    // map.
    static const std::unordered_map<char16_t, uint16_t> table = [] {
        std::unordered_map<char16_t, uint16_t> map;
        for (unsigned first = 0x21; first <= 0x7E; ++first)
            for (unsigned second = 0x21; second <= 0x7E; ++second) {
                const auto code = static_cast<uint16_t>((first << 8) | second);
                // All 94 × 94 = 8836 codes from 0x2121 to 0x7E7E are decoded, and codes that
                // decode to 0 stay out of the map.
                const char16_t unit = JisToUnicode(code);
                // The reverse solidus stays with the single-byte sets, where it separates
                // values; a kanji segment never swallows it.
                if (unit != 0 && unit != u'\\')
                    map.emplace(unit, code); // the lowest code wins
            }
        return map;
    }();
    return table;
}

// Two bytes per character, or an empty result when a character has no code.
std::string EncodeTwoByte(const std::u16string& text, const std::unordered_map<char16_t, uint16_t>& table)
{
    std::string out;
    // Success gives exactly two bytes per unit, so this reservation is the final size.
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const auto it = table.find(unit);
        // One unmapped unit discards everything converted so far, so callers never see a partial
        // result.
        if (it == table.end())
            return {};
        // The high byte comes first: code 0x2422 becomes 0x24 0x22.
        out.push_back(static_cast<char>(it->second >> 8));
        out.push_back(static_cast<char>(it->second & 0xFF));
    }
    return out;
}

// Two bytes at a time; a trailing odd byte alone.
std::u16string DecodeTwoByte(const std::string& bytes, uint16_t (*decode)(uint16_t))
{
    std::u16string out;
    const size_t n = bytes.size();
    out.reserve(n / 2 + 1);
    for (size_t j = 0; j < n;) {
        // Example with JisToUnicode: bytes 0x24 0x22 0x41 give code 0x2422, and then 0x0041 for
        // the lone last byte, which passes through unchanged.
        uint16_t code = static_cast<unsigned char>(bytes[j]);
        if (j + 1 < n) {
            code = static_cast<uint16_t>(code << 8 | static_cast<unsigned char>(bytes[j + 1]));
            j += 2;
        } else {
            j += 1;
        }
        // An unknown code becomes a 0 unit in the text rather than an error, which is why these
        // two tables never throw.
        out.push_back(decode(code));
    }
    return out;
}

// A base letter followed by combining diacritical marks (U+0300..U+036F) becomes the
// precomposed character where Unicode has one (the composite check of a strict conversion).
std::u16string ComposePairs(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // Without the ICU normalizer the text goes on uncomposed, and the strict conversion decides on
    // it as it is.
    if (U_FAILURE(status) || nfc == nullptr)
        return text;
    std::u16string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        // Only marks in U+0300..U+036F are composed, and only when a unit precedes them; a mark at
        // the very start is copied as is.
        if (!out.empty() && unit >= 0x0300 && unit <= 0x036F) {
            // The base is out.back(), which may already be a composed result, so several marks in
            // a row compose step by step. unorm2_composePair returns a negative value when the
            // pair has no composition.
            const UChar32 composed = unorm2_composePair(nfc, out.back(), unit);
            // A result above 0xFFFF would need two units, so the pair is kept apart instead.
            if (composed >= 0 && composed <= 0xFFFF) {
                out.back() = static_cast<char16_t>(composed);
                continue;
            }
        }
        out.push_back(unit);
    }
    return out;
}

bool IsShiftJisLeadByte(unsigned char c)
{
    // FromUnicode rejects any "ISO_IR 13" output byte in these two ranges.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

// Maps a code range by range, checked top to bottom: single bytes first, then fixed offsets for
// rows 0x23 to 0x27, then the kanji table, then the table for rows 0x21 and 0x22. Any code in none
// of these ranges gives 0, 0x7F included.
uint16_t JisToUnicode(uint16_t c)
{
    if (c <= 0x7E)
        return c;
    // Codes 0x80..0xFF are read from kSingleByte at offset c - 0x80.
    if (c >= 0x80 && c <= 0xFF)
        return JisTables::kSingleByte[c - 0x80];
    // The subtraction wraps in 16 bits: 0x2330 - 0x2420 gives 0xFF10, and 0x237A gives 0xFF5A.
    if (c >= 0x2330 && c <= 0x237A)
        return static_cast<uint16_t>(c - 0x2420);
    // 0x2421 + 0x0C20 = 0x3041, and 0x2473 gives 0x3093.
    if (c >= 0x2421 && c <= 0x2473)
        return static_cast<uint16_t>(c + 0x0C20);
    // 0x2521 + 0x0B80 = 0x30A1, and 0x2576 gives 0x30F6.
    if (c >= 0x2521 && c <= 0x2576)
        return static_cast<uint16_t>(c + 0x0B80);
    if (c >= 0x2621 && c <= 0x2658) {
        // 0x2621..0x2631 map to 0x0391..0x03A1, and the next block starts at 0x03A3, so 0x03A2 is
        // never produced. Codes 0x2639..0x2640 have no character.
        if (c <= 0x2631)
            return static_cast<uint16_t>(0x0391 + (c - 0x2621));
        if (c <= 0x2638)
            return static_cast<uint16_t>(0x03A3 + (c - 0x2632));
        if (c <= 0x2640)
            return 0;
        if (c <= 0x2651)
            return static_cast<uint16_t>(0x03B1 + (c - 0x2641));
        return static_cast<uint16_t>(0x03C3 + (c - 0x2652));
    }
    // 0x2727 alone maps to 0x0401, placed between 0x2726 (0x0415) and 0x2728 (0x0416); 0x2757 does
    // the same for 0x0451. Codes 0x2742..0x2750 give 0.
    if (c >= 0x2721 && c <= 0x2771) {
        if (c <= 0x2726)
            return static_cast<uint16_t>(0x0410 + (c - 0x2721));
        if (c == 0x2727)
            return 0x0401;
        if (c <= 0x2741)
            return static_cast<uint16_t>(0x0416 + (c - 0x2728));
        if (c <= 0x2750)
            return 0;
        if (c <= 0x2756)
            return static_cast<uint16_t>(0x0430 + (c - 0x2751));
        if (c == 0x2757)
            return 0x0451;
        return static_cast<uint16_t>(0x0436 + (c - 0x2758));
    }
    // First bytes run from 0x30 to 0x74: 0x3021 is index 0 and 0x3121 is index 94. A second byte
    // outside 0x21..0x7E gives 0 before the table is read.
    if (c >= 0x3021 && c <= 0x7426) {
        const unsigned second = c & 0xFF;
        if (second < 0x21 || second > 0x7E)
            return 0;
        return JisTables::kKanji[((c >> 8) - 0x30) * 94 + (second - 0x21)];
    }
    // Row 0x21 fills indices 0..93 of kRow12 and row 0x22 fills indices 94..187; for example,
    // 0x2221 is index 94.
    if ((c >= 0x2121 && c <= 0x217E) || (c >= 0x2221 && c <= 0x227E))
        return JisTables::kRow12[((c >> 8) - 0x21) * 94 + ((c & 0xFF) - 0x21)];
    return 0;
}

bool CanEncode(const std::string& table, const std::u16string& text)
{
    // Each call uses a fresh converter, and an unknown name throws from SelectTable. Success means
    // a non-empty result, so empty text always gives false.
    CCharsetConversion conversion;
    conversion.SelectTable(table);
    return !conversion.FromUnicode(text).empty();
}

CCharsetConversion::~CCharsetConversion()
{
    // Clears the three fields, which are all the state the object holds.
    Reset();
}

void CCharsetConversion::Reset()
{
    table_.clear();
    codePage_ = 0;
    lenient_ = false;
}

void CCharsetConversion::SelectTable(const std::string& name)
{
    for (const CodePageTableRow* row = CodePageTable; row->name != nullptr; ++row) {
        if (name == row->name) {
            // Reselecting the current table leaves the fields as they are.
            if (table_ != row->name) {
                codePage_ = row->codePage;
                lenient_ = row->lenient != 0;
                table_ = row->name;
            }
            return;
        }
    }
    // Reset runs first, so a failed selection never leaves the previous table active.
    Reset();
    ReportToDebugChannel(__FILE__, __LINE__, kNoTableMessage);
    throw CCharsetConversionExceptionNoTable(kNoTableMessage);
}

std::u16string CCharsetConversion::ToUnicode(const std::string& bytes) const
{
    if (bytes.empty())
        return {};
    // The JIS tables are decoded here, before the code page is used, because their rows carry code
    // page 0.
    if (table_ == kJis0208)
        return DecodeTwoByte(bytes, JisToUnicode);
    if (table_ == kJis0212)
        return DecodeTwoByte(bytes, Jis0212ToUnicode);
    std::u16string out;
    // The strict flag is the inverse of the row's lenient flag, so "ISO_IR 14", "ISO_IR 192" and
    // "GB18030" are decoded leniently.
    const int err = Platform::CodePageToWide(codePage_, bytes, !lenient_, out);
    if (err != 0) {
        char message[1024];
        // The platform error number is formatted with its system text into a 1024-byte buffer. The
        // same text goes to the debug channel and into the exception.
        FormatError(message, sizeof message, "Cannot convert to Unicode", err);
        ReportToDebugChannel(__FILE__, __LINE__, message);
        throw CCharsetConversionExceptionNoTable(message);
    }
    return out;
}

std::string CCharsetConversion::FromUnicode(const std::u16string& text) const
{
    if (text.empty())
        return {};
    if (table_ == kJis0208)
        return EncodeTwoByte(text, Jis0208FromUnicode());
    if (table_ == kJis0212)
        return EncodeTwoByte(text, Jis0212().fromUnicode);
    // This also covers the case where no table is selected.
    if (codePage_ == 0)
        return {};
    std::string out;
    if (!lenient_) {
        bool usedDefault = false;
        // Combining marks are composed first, so decomposed text can still find single-byte codes.
        // A converter error or any default-character substitution rejects the whole text.
        if (Platform::WideToCodePage(codePage_, ComposePairs(text), true, out, &usedDefault) != 0 || usedDefault)
            return {};
        // "ISO_IR 13" is JIS X 0201: the two-byte characters of its code page do not belong.
        if (table_ == kJisX0201)
            for (char c : out)
                if (IsShiftJisLeadByte(static_cast<unsigned char>(c)))
                    return {};
        return out;
    }
    // The lenient path does no composition and no substitution check; only a converter error
    // rejects. "ISO_IR 192" and "GB18030" end here.
    if (Platform::WideToCodePage(codePage_, text, false, out) != 0)
        return {};
    // The lenient ISO 2022 Japanese table counts only where it gives the text back: its
    // converter would otherwise "encode" any character by substituting it.
    if (table_ == kIso2022Jp) {
        std::u16string back;
        // Example: a character the converter substituted decodes back to a different unit, so back
        // != text and the result is dropped.
        if (Platform::CodePageToWide(codePage_, out, false, back) != 0 || back != text)
            return {};
    }
    return out;
}

void CCharsetConversion::FormatError(char* buffer, size_t bufferSize, const char* message, int systemErrorCode)
{
    if (buffer == nullptr || bufferSize == 0)
        return;
    // snprintf cuts the text to bufferSize - 1 characters and always terminates it.
    std::snprintf(buffer, bufferSize, "%s (%d: %s)\n", message, systemErrorCode,
                  GetSystemErrorText(systemErrorCode).c_str());
}
