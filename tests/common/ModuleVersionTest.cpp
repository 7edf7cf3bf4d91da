// The version record embedded in a program file and read back by CModuleVersion.

#include "common/ModuleVersion.h"
#include "common/VersionRecord.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// Builds the full key path for a string value and closes it with a NUL, so the record below is a
// run of key and value strings, each ending in NUL.
#define KEY(name) "\\StringFileInfo\\040904e4\\" name "\0"

// This test program carries a record of its own, written the way a resource compiler writes
// versions: commas and blanks between the numbers.
QUENDRA_DEFINE_VERSION_RECORD(testVersionRecord, 3u, 1u, 0u, 7u, 0x0409, 1252,
                              KEY("ProductName") "Quendra Test, Product\0" KEY("ProductVersion") "3, 1, 0, 7\0" KEY(
                                  "FileVersion") "3, 1 ,0 ,7\0" KEY("Comments") "\0");

TEST(ModuleVersion, ReadsOwnRecordWithTheValueRules)
{
    CModuleVersion version;
    // /proc/self/exe is this test program, so the record defined above is the one that is read.
    ASSERT_TRUE(version.GetFileVersionInfo("/proc/self/exe"));
    EXPECT_EQ(version.dwSignature, 0xFEEF04BDu);
    // The most significant field packs the major number into its upper 16 bits and the minor into
    // its lower 16: (3 << 16) | 1. The least significant field is (0 << 16) | 7 = 7.
    EXPECT_EQ(version.dwFileVersionMS, (3u << 16) | 1u);
    EXPECT_EQ(version.dwFileVersionLS, 7u);

    // In version values blanks are removed, so "3, 1 ,0 ,7" reads as "3,1,0,7"; other values keep
    // their blanks. commaToDot turns every comma into a dot, in the product name too.
    struct Case {
        const char* name;
        bool commaToDot;
        const char* expected;
    } cases[] = {
        {"FileVersion", true, "3.1.0.7"},
        {"FileVersion", false, "3,1,0,7"}, // commas stay, blanks go
        {"ProductVersion", true, "3.1.0.7"},
        {"ProductVersion", false, "3,1,0,7"},
        {"ProductName", false, "Quendra Test, Product"}, // blanks kept outside the version values
        {"ProductName", true, "Quendra Test. Product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.commaToDot ? " (comma to dot)" : ""));
        // value starts non-empty, so the test sees that GetValue replaces it and does not append
        // to it.
        std::string value = "old";
        EXPECT_TRUE(version.GetValue(c.name, value, c.commaToDot)) << c.name;
        EXPECT_EQ(value, c.expected) << c.name << " " << c.commaToDot;
    }
    std::string value;
    // An empty string value counts as not found, just like a key that is absent.
    EXPECT_FALSE(version.GetValue("Comments", value, true));    // empty value
    EXPECT_FALSE(version.GetValue("CompanyName", value, true)); // absent value
}

TEST(ModuleVersion, RouterProgramCarriesTheProductStrings)
{
    CModuleVersion version;
    // Reads the router program, which is built next to the tests.
    ASSERT_TRUE(version.GetFileVersionInfo(BinDir() / "Router"));
    std::string name, productVersion, fileVersion;
    EXPECT_TRUE(version.GetValue("ProductName", name, true));
    EXPECT_TRUE(version.GetValue("ProductVersion", productVersion, true));
    EXPECT_TRUE(version.GetValue("FileVersion", fileVersion, true));
    EXPECT_EQ(name, "Quendra");
    EXPECT_EQ(productVersion, "3.1.0.0");
    EXPECT_EQ(fileVersion, "3.1.0.0");
    // Product version 3.1, packed as (3 << 16) | 1.
    EXPECT_EQ(version.dwProductVersionMS, (3u << 16) | 1u);
}

TEST(ModuleVersion, FilesWithoutRecordGiveFalse)
{
    TempDir dir;
    WriteFile(dir / "text.exe", "MZ this is not an ELF file\n");
    // The first 200 bytes of a real program make a truncated file that starts like that program.
    const std::string router = ReadFile(BinDir() / "Router");
    ASSERT_GT(router.size(), 200u);
    WriteFile(dir / "truncated", router.substr(0, 200));
    WriteFile(dir / "empty", "");

    // The list covers a real program without a record, a non-ELF file, a truncated file, an empty
    // file, a missing path and a folder; each must fail.
    for (const fs::path& file :
         {fs::path("/usr/bin/true"), dir / "text.exe", dir / "truncated", dir / "empty", dir / "missing", dir.path()}) {
        CModuleVersion version;
        EXPECT_FALSE(version.GetFileVersionInfo(file)) << file;
        std::string value;
        for (const char* name : {"ProductName", "ProductVersion", "FileVersion"})
            EXPECT_FALSE(version.GetValue(name, value, true)) << file << " " << name;
        // After a failed read the fixed fields stay zero.
        EXPECT_EQ(version.dwSignature, 0u);
    }
}
