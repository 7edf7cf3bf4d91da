#pragma once
// Small system and text helpers: existence test, system error texts, right-trimming.

#include <string>

// True when the path exists (file or folder); false when it does not or its state cannot be read.
bool FileExists(const std::string& path);

// The system's English text for an error number (errno value) without trailing white space, or
// "Unknown error (error code: 0x" + the number in lower-case hexadecimal + ")".
std::string GetSystemErrorText(int code);

// Erases the trailing run of characters for which `predicate` holds; returns `text`.
// For the C library's classification functions, wrap them so they see an unsigned char:
// TrimRight(s, [](unsigned char c) { return std::isspace(c) != 0; }).
template <typename Predicate>
std::string& TrimRight(std::string& text, Predicate predicate)
{
    size_t end = text.size();
    while (end > 0 && predicate(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}
