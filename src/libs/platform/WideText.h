#pragma once
// Conversion between UTF-8 (the configuration's texts) and wide text (UTF-16 in char16_t, the
// form the user interface works with).

#include <string>
#include <string_view>

// The length (1 to 4 bytes) of the valid UTF-8 sequence that starts at position, with its code
// point; 0 when the bytes there are not valid UTF-8 (see Utf8ToWide) or position is at the end,
// with the reason in *problem when problem is given.
size_t Utf8SequenceAt(std::string_view utf8, size_t position, char32_t& codePoint, const char** problem = nullptr);

// True when the whole text is valid UTF-8 (the rules of Utf8SequenceAt).
bool IsValidUtf8(std::string_view utf8);
// The text with every byte that is not part of a valid UTF-8 sequence written as "\xNN" (two
// upper-case hexadecimal digits), so that a log line or a message stays readable text.
std::string EscapeInvalidUtf8(std::string_view utf8);

// UTF-8 to UTF-16. Code points above U+FFFF become surrogate pairs. Input that is not valid
// UTF-8 (stray or missing continuation bytes, overlong forms, encoded surrogates, code points
// above U+10FFFF, input cut inside a character) throws std::range_error.
std::u16string Utf8ToWide(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate without its partner throws std::range_error.
std::string WideToUtf8(std::u16string_view wide);
