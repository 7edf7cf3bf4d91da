#pragma once
// Code-page conversion between byte strings and UTF-16 text, by code-page number.
//
// Supported code pages: 20127 (US-ASCII), 28591..28599 (ISO 8859-1..9), 932 (Japanese,
// Shift-JIS as extended by the common Windows code page), 874 (Thai), 20949 (Korean, EUC-KR),
// 54936 (GB 18030), 65001 (UTF-8) and 50222 (ISO 2022 Japanese with one-byte kana).
//
// Strict conversions fail on bytes that cannot be decoded and on characters that have no code
// in the code page; lenient ones substitute (U+FFFD when decoding, '?' when encoding; UTF-8
// writes a lone surrogate as EF BF BD). Nothing partial is returned by a failing call.
//
// Thread-safe: every thread keeps its own converter handles.

#include <string>
#include <string_view>

namespace Platform {

// Decodes bytes of the code page into UTF-16. Returns 0 on success, otherwise an errno value
// (EILSEQ for undecodable bytes, EINVAL for a truncated sequence at the end, ENOTSUP for an
// unknown code page); on failure `out` is left empty.
int CodePageToWide(int codePage, std::string_view bytes, bool strict, std::u16string& out);

// Encodes UTF-16 text into the code page. Returns 0 on success, otherwise an errno value
// (EILSEQ when a strict conversion meets a character without a code, ENOTSUP for an unknown
// code page); on failure `out` is left empty. `usedDefault`, when given, tells whether a
// lenient conversion had to substitute a character.
int WideToCodePage(int codePage, std::u16string_view text, bool strict, std::string& out, bool* usedDefault = nullptr);

} // namespace Platform
