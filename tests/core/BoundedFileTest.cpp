// Reading DICOM files from disk within the nesting bound: files nested far deeper than any stack
// could read (in the dataset or in the file meta information), files within it, and what makes a
// file unreadable.

#include "Dicom/core/DcmBoundedFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "support/DicomFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

using Dicom::BoundedDicomFile;
using Result = Dicom::BoundedDicomFile::Result;
using namespace TestSupport;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.39.8";

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A file nested `depth` levels: with file meta information, or the dataset alone.
std::string NestedFile(int depth, E_TransferSyntax xfer, bool undefinedLengths, bool withMeta)
{
    const auto dataset = NestedDatasetBytes(depth, xfer, undefinedLengths, UID_SecondaryCaptureImageStorage, kInstance);
    return Bytes(withMeta ? DicomFileBytes(dataset, xfer, UID_SecondaryCaptureImageStorage, kInstance) : dataset);
}

} // namespace

// Each case writes a file nested to its depth and loads it, so the bound is checked with and
// without file meta information and in the explicit, implicit and deflated syntaxes.
TEST(BoundedFile, FilesNestedDeeperThanTheBoundAreRefusedAndOthersLoad)
{
    TempDir dir("bounded-file");
    struct Case {
        const char* name;
        int depth;
        E_TransferSyntax xfer;
        bool undefinedLengths;
        bool withMeta;
        Result expected;
    };
    // The bound lies between 64 and 65 levels: 64 loads while 65 is refused, as the 20,000-level
    // files are.
    const Case cases[] = {
        // 20,000 levels: some 700 KB that overflow the stack of the toolkit's own reader.
        {"20,000 levels, explicit, undefined lengths", 20000, EXS_LittleEndianExplicit, true, true, Result::TooDeep},
        {"20,000 levels, explicit, explicit lengths", 20000, EXS_LittleEndianExplicit, false, true, Result::TooDeep},
        {"20,000 levels, implicit, no meta", 20000, EXS_LittleEndianImplicit, true, false, Result::TooDeep},
        {"20,000 levels, deflated", 20000, EXS_DeflatedLittleEndianExplicit, true, true, Result::TooDeep},
        {"65 levels", 65, EXS_LittleEndianImplicit, false, true, Result::TooDeep},
        {"64 levels", 64, EXS_LittleEndianExplicit, true, true, Result::Loaded},
        {"10 levels, no meta", 10, EXS_LittleEndianImplicit, true, false, Result::Loaded},
        {"10 levels, deflated", 10, EXS_DeflatedLittleEndianExplicit, false, true, Result::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path in turn, so each load reads only that case's file.
        const auto path = dir.path() / "nested.dcm";
        WriteFile(path, NestedFile(c.depth, c.xfer, c.undefinedLengths, c.withMeta));
        BoundedDicomFile file;
        // The error text is streamed into the assertion so that a wrong result shows the reason
        // the loader gave.
        ASSERT_EQ(file.Load(path), c.expected) << file.ErrorText();
        // A refused file yields the fixed message naming the bound of 64 and no dataset at all,
        // not a partial one.
        if (c.expected == Result::TooDeep) {
            EXPECT_EQ(file.ErrorText(), "Sequences nested deeper than 64 levels");
            EXPECT_EQ(file.Dataset(), nullptr);
            continue;
        }
        EXPECT_EQ(file.ErrorText(), "");
        ASSERT_NE(file.Dataset(), nullptr);
        // The loaded dataset keeps its full depth, so nothing was cut to fit the bound.
        EXPECT_EQ(Dicom::SequenceNesting(*file.Dataset()), c.depth);
        EXPECT_EQ(Text(*file.Dataset(), DCM_SOPInstanceUID), kInstance);
        // The original transfer syntax is the one written, so a deflated file reports the deflated
        // syntax.
        EXPECT_EQ(file.Dataset()->getOriginalXfer(), c.xfer);
        // Meta information is checked only for the cases that wrote it.
        if (c.withMeta) {
            EXPECT_EQ(Text(*file.File()->getMetaInfo(), DCM_MediaStorageSOPInstanceUID), kInstance);
        }
    }
}

TEST(BoundedFile, DeepSequenceInTheMetaInformationIsRefused)
{
    // A group 0002 sequence of explicit lengths, 20,000 levels deep, after the usual meta elements.
    auto nested =
        NestedDatasetBytes(20000, EXS_LittleEndianExplicit, false, UID_SecondaryCaptureImageStorage, kInstance);
    // std::search finds the first run of these four bytes, and everything from there to the end of
    // the nested bytes becomes the sequence placed in the meta group.
    const uint8_t outer[] = {0x40, 0x00, 0x30, 0xA7};
    const auto at = std::search(nested.begin(), nested.end(), std::begin(outer), std::end(outer));
    ASSERT_NE(at, nested.end());
    std::vector<uint8_t> metaSequence(at, nested.end());
    const uint8_t privateMeta[] = {0x02, 0x00, 0x00, 0x01}; // (0002,0100)
    // Overwriting the first four bytes of the copied run gives it the meta tag in the comment
    // above, while the nesting that follows stays as it was.
    std::copy(std::begin(privateMeta), std::end(privateMeta), metaSequence.begin());
    // The dataset itself has zero levels, so only the meta group can be too deep.
    const auto dataset =
        NestedDatasetBytes(0, EXS_LittleEndianExplicit, true, UID_SecondaryCaptureImageStorage, kInstance);

    TempDir dir("bounded-file");
    const auto path = dir.path() / "deep-meta.dcm";
    WriteFile(path, Bytes(DicomFileBytes(dataset, EXS_LittleEndianExplicit, UID_SecondaryCaptureImageStorage, kInstance,
                                         metaSequence)));
    BoundedDicomFile file;
    EXPECT_EQ(file.Load(path), Result::TooDeep);
    EXPECT_EQ(file.ErrorText(), "Sequences nested deeper than 64 levels");
}

// Each unreadable path gives Unreadable, no dataset, and its own reason text.
TEST(BoundedFile, UnreadableFilesGiveTheReason)
{
    TempDir dir("bounded-file");
    WriteFile(dir.path() / "notes.txt", "not a DICOM file\n");
    // A named pipe checks that Load refuses a file that is not regular before it would block
    // waiting for a writer.
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    // The cases are a missing file, a directory, a pipe, a text file and two truncated samples.
    // The two samples fail with different stream errors.
    const Case cases[] = {
        {dir.path() / "gone.dcm", "No such file or directory"},
        {dir.path(), "Not a regular file"},
        {dir.path() / "fifo", "Not a regular file"}, // not waited on
        {dir.path() / "notes.txt", "I/O suspension or premature end of stream"},
        {SamplePath("MR_truncated.dcm"), "I/O suspension or premature end of stream"},
        {SamplePath("rtplan_truncated.dcm"), "Invalid stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        BoundedDicomFile file;
        EXPECT_EQ(file.Load(c.path), Result::Unreadable);
        EXPECT_EQ(file.ErrorText(), c.reason);
        EXPECT_EQ(file.Dataset(), nullptr);
    }
}

TEST(BoundedFile, LongValuesAreReadLaterFromTheFileThatWasLoaded)
{
    // CT_small.dcm's pixel data stays on disk until used; by then its path names another file.
    TempDir dir("bounded-file");
    const auto path = dir.path() / "ct.dcm";
    std::filesystem::copy_file(SamplePath("CT_small.dcm"), path);
    BoundedDicomFile file;
    // The path is then removed and rewritten with a 20,000-level file. Reading the pixel data from
    // the file by its name would now find that file and not the CT data.
    ASSERT_EQ(file.Load(path, 4096), Result::Loaded) << file.ErrorText();
    std::filesystem::remove(path);
    WriteFile(path, NestedFile(20000, EXS_LittleEndianExplicit, true, true));

    // The reference is the same sample read directly, so its pixel values are what the bounded
    // load must return.
    auto reference = LoadSample("CT_small.dcm");
    const Uint16* expected = nullptr;
    const Uint16* pixels = nullptr;
    unsigned long expectedCount = 0, count = 0;
    ASSERT_TRUE(reference->getDataset()->findAndGetUint16Array(DCM_PixelData, expected, &expectedCount).good());
    ASSERT_TRUE(file.Dataset()->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
    ASSERT_EQ(count, expectedCount);
    // The comparison covers count times two bytes, which is every 16-bit pixel value.
    EXPECT_EQ(std::memcmp(pixels, expected, count * sizeof(Uint16)), 0);
}
