// The names of transfer syntaxes as the lists show them.

#include <gtest/gtest.h>

#include "configurator/core/controls/TransferSyntaxName.h"

// Every number the names do not cover, negative or too large, falls back to "Unknown Transfer
// Syntax".
TEST(TransferSyntaxName, ToolkitNamesAndUnknown)
{
    struct Case {
        int number;
        const char* name;
    } cases[] = {
        {0, "Little Endian Implicit"},
        {2, "Little Endian Explicit"},
        {3, "Big Endian Explicit"},
        {4, "JPEG Baseline"},
        {22, "RLE Lossless"},
        {23, "Deflated Explicit VR Little Endian"},
        {24, "JPEG-LS Lossless"},
        {25, "JPEG-LS Lossy (Near-lossless)"},
        {26, "JPEG 2000 (Lossless only)"},
        {-1, "Unknown Transfer Syntax"},
        {-2, "Unknown Transfer Syntax"},
        {1000, "Unknown Transfer Syntax"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvane::GetTransferSyntaxName(c.number), c.name) << c.number;
}
