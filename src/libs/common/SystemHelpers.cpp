/*
 * Implements the existence test and the error-text lookup, which asks Platform::GetSystemMessage
 * and right-trims its text with TrimRight.
 */
#include "common/SystemHelpers.h"

#include "common/RouterLog.h"
#include "platform/SystemMessage.h"

#include <cctype>
#include <filesystem>
#include <system_error>

bool FileExists(const std::string& path)
{
    if (path.empty())
        return false;
    // The error_code overload keeps status from throwing; on an error it yields a status that
    // exists reports as missing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(path, error));
}

std::string GetSystemErrorText(int code)
{
    std::string text;
    if (Platform::GetSystemMessage(code, text))
        return TrimRight(text, [](unsigned char c) { return std::isspace(c) != 0; });
    // Example: code 300 with no system text gives "Unknown error (error code: 0x12c)".
    return FormatText("Unknown error (error code: 0x%x)", static_cast<unsigned int>(code));
}
