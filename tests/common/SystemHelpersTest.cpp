/*
 * Tests small system helpers. FileExists follows symbolic links, GetSystemErrorText turns an error
 * number into the system's message or a hex fallback, and TrimRight strips trailing characters
 * chosen by a predicate in place and returns the result.
 */
#include "common/SystemHelpers.h"
#include "support/TestSupport.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace TestSupport;
namespace fs = std::filesystem;

TEST(SystemHelpers, FileExists)
{
    TempDir dir;
    WriteFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(dir / "folder", dir / "link");
    // A link to a folder counts as existing and a dangling link does not, so the check follows
    // links; a path below a file and the empty path both give false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {(dir / "file").string(), true},
        {(dir / "folder").string(), true},
        {(dir / "link").string(), true},
        {(dir / "missing").string(), false},
        {(dir / "dangling").string(), false},
        {(dir / "file" / "below").string(), false},
        {"", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(FileExists(path), expected) << path;
}

TEST(SystemHelpers, SystemErrorTexts)
{
    // Codes without a system message give the code in hex: 500 is 0x1f4, and -1 prints as the
    // 32-bit pattern 0xffffffff.
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "No such file or directory"},
        {13, "Permission denied"},
        {500, "Unknown error (error code: 0x1f4)"},
        {-1, "Unknown error (error code: 0xffffffff)"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(GetSystemErrorText(code), text) << code;
}

TEST(SystemHelpers, TrimRight)
{
    // Taking unsigned char keeps bytes above 0x7f non-negative, as std::isspace requires.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text \r\n", "text"}, {"   ", ""},        {"", ""},
        {"a b\t", "a b"},      {" lead", " lead"}, {"caf\xc3\xa9 ", "caf\xc3\xa9"}, // bytes above 0x7f are no blanks
        {"\xa0", "\xa0"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE("'" + std::string(in) + "'");
        std::string text = in;
        EXPECT_EQ(TrimRight(text, space), out) << in;
        // The argument itself is trimmed, not only the returned value.
        EXPECT_EQ(text, out);
    }
    std::string zeros = "1200";
    // Any predicate works: here only trailing zeros go, so 1200 becomes 12.
    EXPECT_EQ(TrimRight(zeros, [](char c) { return c == '0'; }), "12");
}
