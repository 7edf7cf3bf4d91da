/*
 * Converts between byte strings in a numbered code page and UTF-16 text, in both directions.
 * CodePageToWide and WideToCodePage send 65001 to hand-written UTF-8 routines. When decoding, they
 * send 50222 to a seven-bit reader. Every other page goes through iconv, with UTF-16LE on the wide
 * side. iconv handles come from a per-thread cache keyed by code page and direction, and each is
 * reset before use. Strict mode returns the errno of the first character that cannot be converted.
 * Otherwise U+FFFD (decoding) or '?' (encoding) takes that character's place. Any error leaves the
 * output empty.
 */
#include "platform/CodePage.h"

#include "platform/UnicodeUnits.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <map>
#include <utility>

namespace Platform {
namespace {

// Put in place of undecodable input, and of lone surrogates when encoding UTF-8.
constexpr char16_t kReplacement = 0xFFFD;

// The iconv name behind each code page that glibc converts for us.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 932: return "CP932"; // SHIFT_JIS would map 0x5C to the yen sign
    case 874: return "CP874";
    case 20949: return "EUC-KR";
    case 54936: return "GB18030";
    case 50222: return "ISO-2022-JP-3"; // encoding direction of the 50222 stand-in only
    // Any other number gives null, which Get turns into (iconv_t)-1 and the callers into ENOTSUP.
    default: return nullptr;
    }
}

// One converter handle per thread, code page and direction, closed when the thread ends.
class HandleCache {
public:
    // Runs when the owning thread ends, since the cache is thread_local.
    ~HandleCache()
    {
        for (auto& entry : handles_)
            iconv_close(entry.second);
    }

    // Returns a handle whose shift state is reset, or (iconv_t)-1.
    iconv_t Get(int codePage, bool toWide)
    {
        // Each direction needs its own handle, because iconv_open fixes the source and target
        // encodings.
        const auto key = std::make_pair(codePage, toWide);
        auto it = handles_.find(key);
        if (it == handles_.end()) {
            const char* name = IconvName(codePage);
            if (name == nullptr)
                return reinterpret_cast<iconv_t>(-1);
            iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
            if (cd == reinterpret_cast<iconv_t>(-1))
                return cd;
            it = handles_.emplace(key, cd).first;
        }
        // An earlier call may have left the handle mid-sequence, for example after a failed
        // conversion, so its shift state is cleared first.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::map<std::pair<int, bool>, iconv_t> handles_;
};

HandleCache& Handles()
{
    // Each thread gets its own handles and their conversion state, so none is shared between
    // threads.
    thread_local HandleCache cache;
    return cache;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendLE(std::string& bytes, char16_t unit)
{
    // The low byte goes first, matching the UTF-16LE given to iconv_open.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
}

void AppendUnitsFromLE(std::u16string& out, const char* data, size_t length)
{
    // An odd trailing byte is dropped, because only whole pairs are read.
    for (size_t i = 0; i + 1 < length; i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            (static_cast<unsigned char>(data[i + 1]) << 8)));
}

// ---- UTF-8 (code page 65001) ----

int Utf8ToWide(std::string_view bytes, bool strict, std::u16string& out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        } else {
            if (strict)
                return EILSEQ;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // For example, strict input ending in E2 82 gives EINVAL, because the tail is all
        // continuation bytes. E2 41 at the end gives EILSEQ.
        if (i + extra >= n && strict) {
            // Not enough bytes left: a truncated sequence, or a broken one.
            bool allContinuations = true;
            for (size_t k = i + 1; k < n; ++k)
                allContinuations = allContinuations && (b[k] & 0xC0) == 0x80;
            return allContinuations ? EINVAL : EILSEQ;
        }
        // In the lenient mode, a sequence that runs past the end is invalid.
        bool valid = i + extra < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // For example, E2 82 AC builds 0x20AC and is accepted. E0 80 80 builds 0, which is below
        // 0x800, and is rejected as overlong. Code points in the surrogate range are rejected too.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            if (strict)
                return EILSEQ;
            out.push_back(kReplacement);
            // Only the lead byte is skipped. Continuation bytes after it each fall into the else
            // branch, so E2 82 41 gives two U+FFFD followed by 'A'.
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += extra + 1;
    }
    return 0;
}

int WideToUtf8(std::u16string_view text, bool strict, std::string& out, bool* usedDefault)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined. For example, D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600.
        if (IsHighSurrogate(text[i]) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            if (strict)
                return EILSEQ;
            if (usedDefault != nullptr)
                *usedDefault = true;
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return 0;
}

// ---- ISO 2022 Japanese (code page 50222) decoding stand-in ----
// Seven-bit bytes read as ASCII, every other byte as U+FFFD (strict: an error).

int Iso2022JpToWide(std::string_view bytes, bool strict, std::u16string& out)
{
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(c);
        else if (strict)
            return EILSEQ;
        else
            out.push_back(kReplacement);
    }
    return 0;
}

// ---- iconv-backed code pages ----

int IconvToWide(int codePage, std::string_view bytes, bool strict, std::u16string& out)
{
    // A page with no iconv name, or one iconv_open refused, gives ENOTSUP.
    iconv_t cd = Handles().Get(codePage, true);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return ENOTSUP;
    // iconv's prototype takes a non-const input pointer.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = rc == static_cast<size_t>(-1) ? errno : 0;
        // Whatever iconv wrote is kept before the error is examined. E2BIG only means the buffer
        // filled, so the loop reruns with it emptied.
        AppendUnitsFromLE(out, buffer, sizeof buffer - outLeft);
        if (err == 0 || err == E2BIG)
            continue;
        // Errors other than a bad or truncated sequence are returned even in the lenient mode.
        if (strict || (err != EILSEQ && err != EINVAL))
            return err;
        // For a bad sequence, one input byte is skipped and the state is reset. A truncated
        // sequence at the end gets one U+FFFD and stops the loop.
        out.push_back(kReplacement);
        if (err == EINVAL)
            break; // a truncated sequence at the end
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return 0;
}

// Runs `input` (UTF-16LE bytes) through the handle into `out`; returns 0 or the errno.
// On EILSEQ/EINVAL, `in`/`inLeft` point at the offending character.
int IconvRun(iconv_t cd, char*& in, size_t& inLeft, std::string& out)
{
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = rc == static_cast<size_t>(-1) ? errno : 0;
        // Output before the failing character is appended before the error returns, so it is not
        // lost.
        out.append(buffer, sizeof buffer - outLeft);
        if (err != 0 && err != E2BIG)
            return err;
    }
    return 0;
}

int IconvFromWide(int codePage, std::u16string_view text, bool strict, std::string& out, bool* usedDefault)
{
    iconv_t cd = Handles().Get(codePage, false);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return ENOTSUP;
    // Two bytes per unit, so a byte offset halved is the index into text.
    std::string input;
    input.reserve(text.size() * 2);
    for (char16_t unit : text)
        AppendLE(input, unit);
    char* in = input.data();
    size_t inLeft = input.size();
    while (inLeft > 0) {
        const int err = IconvRun(cd, in, inLeft, out);
        if (err == 0)
            break;
        if (strict || (err != EILSEQ && err != EINVAL))
            return err;
        if (usedDefault != nullptr)
            *usedDefault = true;
        // Skip the character that has no code (a surrogate pair counts as one) and put the
        // substitute through the converter, so that a stateful encoding stays consistent.
        const size_t offset = static_cast<size_t>(in - input.data()) / 2;
        size_t skip = 1;
        if (offset + 1 < text.size() && IsHighSurrogate(text[offset]) && IsLowSurrogate(text[offset + 1]))
            skip = 2;
        in += 2 * skip;
        inLeft -= 2 * skip;
        // The two bytes are '?' as one UTF-16LE unit. They are encoded like any other input.
        char substitute[2] = {'?', 0};
        char* subIn = substitute;
        size_t subLeft = sizeof substitute;
        // If '?' itself has no code in the target, the lenient mode fails as well.
        if (IconvRun(cd, subIn, subLeft, out) != 0)
            return EILSEQ;
    }
    // Return a stateful encoding to its initial state.
    char buffer[64];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // With null input and an output buffer, iconv writes any bytes that end the current shift
    // state, and these are appended. A failure here is ignored.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1))
        out.append(buffer, sizeof buffer - outLeft);
    return 0;
}

} // namespace

int CodePageToWide(int codePage, std::string_view bytes, bool strict, std::u16string& out)
{
    // Cleared first, so no text from an earlier call remains.
    out.clear();
    int err = 0;
    if (codePage == 65001)
        err = Utf8ToWide(bytes, strict, out);
    else if (codePage == 50222)
        err = Iso2022JpToWide(bytes, strict, out);
    else
        err = IconvToWide(codePage, bytes, strict, out);
    // On an error the partial output is discarded.
    if (err != 0)
        out.clear();
    return err;
}

int WideToCodePage(int codePage, std::u16string_view text, bool strict, std::string& out, bool* usedDefault)
{
    out.clear();
    if (usedDefault != nullptr)
        *usedDefault = false;
    int err = 0;
    if (codePage == 65001)
        err = WideToUtf8(text, strict, out, usedDefault);
    else
        err = IconvFromWide(codePage, text, strict, out, usedDefault);
    if (err != 0)
        out.clear();
    return err;
}

} // namespace Platform
