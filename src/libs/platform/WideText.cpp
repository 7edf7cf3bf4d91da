#include "WideText.h"

#include "UnicodeUnits.h"

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Invalid(const char* what, size_t position)
{
    throw std::range_error(std::string(what) + " at position " + std::to_string(position));
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::u16string Utf8ToWide(std::string_view utf8)
{
    std::u16string wide;
    wide.reserve(utf8.size());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            wide.push_back(lead);
            ++i;
            continue;
        }
        size_t length;
        char32_t codePoint;
        char32_t minimum;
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
            Invalid("Utf8ToWide: invalid UTF-8 lead byte", i);
        }
        if (size - i < length)
            Invalid("Utf8ToWide: UTF-8 sequence cut short", i);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if (!IsContinuation(next))
                Invalid("Utf8ToWide: invalid UTF-8 continuation byte", i + k);
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum)
            Invalid("Utf8ToWide: overlong UTF-8 sequence", i);
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            Invalid("Utf8ToWide: UTF-8 encoded surrogate", i);
        if (codePoint > 0x10FFFF)
            Invalid("Utf8ToWide: code point above U+10FFFF", i);
        plat::AppendUtf16(wide, codePoint);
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
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
            Invalid("WideToUtf8: low surrogate without its high surrogate", i);
        }
        plat::AppendUtf8(utf8, codePoint);
    }
    return utf8;
}
