// The scan road against the read road on a corpus, with the toolkit's settings the router reads
// peers' datasets with: pydicom's samples in every syntax, fed in pieces of many sizes, and the
// inputs in data/scan-differential on which the two roads once disagreed. Both roads give the same
// answer and the same SOP UIDs, whatever the pieces; the read does not depend on them
// (ScanDifferential says what is compared).

#include "PeerDatasetSettings.h"
#include "ScanDifferential.h"

#include "support/DicomFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace TestSupport;

namespace {

std::vector<uint8_t> FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ScanDifferential, SamplesInEveryPieceSize)
{
    const PeerDatasetSettings routerSettings;
    size_t samples = 0;
    for (const auto& entry : fs::directory_iterator(SamplePath("CT_small.dcm").parent_path())) {
        const fs::path& file = entry.path();
        if (file.extension() != ".dcm")
            continue;
        const std::vector<uint8_t> bytes = FileBytes(file);
        // Preamble, "DICM", the meta group's length, then the dataset as it would arrive.
        if (bytes.size() < 144 || std::string(bytes.begin() + 128, bytes.begin() + 132) != "DICM")
            continue;
        DcmFileFormat format;
        if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, 0).bad())
            continue;
        const uint32_t group = bytes[140] | bytes[141] << 8 | bytes[142] << 16 | uint32_t(bytes[143]) << 24;
        if (144 + size_t(group) > bytes.size())
            continue;
        ScanDiff::Input input;
        input.xfer = format.getDataset()->getOriginalXfer();
        input.dataset.assign(bytes.begin() + 144 + group, bytes.end());
        ++samples;
        for (const size_t piece : {size_t(1), size_t(7), size_t(70), size_t(1000), size_t(16372), size_t(0)}) {
            if (piece == 1 && input.dataset.size() > 65536)
                continue;
            input.piece = piece;
            EXPECT_EQ(ScanDiff::Compare(input), "") << file.filename() << " in pieces of " << piece;
        }
    }
    EXPECT_GT(samples, 40u);
}

TEST(ScanDifferential, InputsOnWhichTheRoadsOnceDisagreed)
{
    const PeerDatasetSettings routerSettings;
    size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(SourceDir() / "tests/core/data/scan-differential")) {
        if (entry.path().extension() != ".bin")
            continue;
        const std::vector<uint8_t> bytes = FileBytes(entry.path());
        ++inputs;
        EXPECT_EQ(ScanDiff::Compare(ScanDiff::Decode(bytes.data(), bytes.size())), "") << entry.path().filename();
    }
    EXPECT_GE(inputs, 14u);
}
