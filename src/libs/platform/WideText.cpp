/*
 * All UTF-8 decoding goes through Utf8SequenceAt, which checks and decodes one sequence.
 * Utf8ToWide, IsValidUtf8 and EscapeInvalidUtf8 walk the text with it, each handling the zero it
 * returns for bad bytes in its own way. WideToUtf8 joins surrogate pairs itself. The UnicodeUnits
 * helpers write the encoded units. The conversions throw std::range_error that names the offending
 * position.
 */
#include "platform/WideText.h"

#include "platform/UnicodeUnits.h"

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Invalid(const char* what, size_t position)
{
    // For example, "Utf8ToWide: overlong UTF-8 sequence at position 3".
    throw std::range_error(std::string(what) + " at position " + std::to_string(position));
}

bool IsContinuation(unsigned char byte)
{
    // Continuation bytes have the bit pattern 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

} // namespace

size_t Utf8SequenceAt(std::string_view utf8, size_t position, char32_t& codePoint, const char** problem)
{
    // Returns 0, the value callers treat as invalid, and records the reason only when the caller
    // asked for it.
    auto fail = [&](const char* what) -> size_t {
        if (problem != nullptr)
            *problem = what;
        return 0;
    };
    const size_t size = utf8.size();
    if (position >= size)
        return fail("UTF-8 sequence cut short");
    const unsigned char lead = static_cast<unsigned char>(utf8[position]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t minimum;
    // Leads 0xC0 and 0xC1 can only begin overlong forms, and 0xF5 and above would exceed U+10FFFF.
    // These, along with a bare continuation byte (0x80 to 0xBF), take the invalid-lead branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return fail("invalid UTF-8 lead byte");
    }
    // The room is checked before any continuation byte is read, so a cut sequence never reads past
    // the end.
    if (size - position < length)
        return fail("UTF-8 sequence cut short");
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(utf8[position + k]);
        if (!IsContinuation(next))
            return fail("invalid UTF-8 continuation byte");
        // Each continuation byte adds 6 bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Rejects overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes require.
    if (codePoint < minimum)
        return fail("overlong UTF-8 sequence");
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return fail("UTF-8 encoded surrogate");
    // For example, F4 90 80 80 decodes to 0x110000.
    if (codePoint > 0x10FFFF)
        return fail("code point above U+10FFFF");
    return length;
}

std::u16string Utf8ToWide(std::string_view utf8)
{
    std::u16string wide;
    // A code point never takes more UTF-16 units than UTF-8 bytes, so this reservation is enough
    // for the whole result.
    wide.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t codePoint = 0;
        const char* problem = nullptr;
        const size_t length = Utf8SequenceAt(utf8, i, codePoint, &problem);
        if (length == 0)
            Invalid((std::string("Utf8ToWide: ") + problem).c_str(), i);
        Platform::AppendUtf16(wide, codePoint);
        i += length;
    }
    return wide;
}

std::string WideToUtf8(std::u16string_view wide)
{
    std::string utf8;
    utf8.reserve(wide.size());
    const size_t size = wide.size();
    for (size_t i = 0; i < size; ++i) {
        char32_t codePoint = wide[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (i + 1 >= size || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                Invalid("WideToUtf8: high surrogate without its low surrogate", i);
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            // Skips the low surrogate just consumed.
            ++i;
        } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
            Invalid("WideToUtf8: low surrogate without its high surrogate", i);
        }
        Platform::AppendUtf8(utf8, codePoint);
    }
    return utf8;
}

bool IsValidUtf8(std::string_view utf8)
{
    char32_t codePoint = 0;
    for (size_t position = 0; position < utf8.size();) {
        const size_t length = Utf8SequenceAt(utf8, position, codePoint);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}

std::string EscapeInvalidUtf8(std::string_view utf8)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    char32_t codePoint = 0;
    for (size_t position = 0; position < utf8.size();) {
        const size_t length = Utf8SequenceAt(utf8, position, codePoint);
        if (length > 0) {
            // Valid sequences are copied unchanged.
            text.append(utf8.substr(position, length));
            position += length;
            continue;
        }
        // Only one byte is escaped, and scanning resumes at the next one. So E2 82 followed by "A"
        // gives "\xE2\x82A".
        const auto byte = static_cast<unsigned char>(utf8[position++]);
        text += "\\x";
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}
