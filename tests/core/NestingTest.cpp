// The bound on sequence nesting of received datasets: the parser that watches it while the
// toolkit reads, fed as a dataset receive feeds it (PDV by PDV), in every encoding a peer may use.

#include "core/DcmNesting.h"

#include "DicomFiles.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

using Dicom::BoundedDatasetParser;
using Result = Dicom::BoundedDatasetParser::Result;

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.20.1";

// Parses the bytes as they come in PDVs of 16 KB.
Result Parse(BoundedDatasetParser& parser, const std::vector<uint8_t>& bytes)
{
    const size_t pdv = 16372;
    for (size_t at = 0; at < bytes.size(); at += pdv)
        parser.Stream().write(bytes.data() + at, static_cast<offile_off_t>(std::min(pdv, bytes.size() - at)));
    return parser.Finish();
}

const char* Name(E_TransferSyntax xfer)
{
    return DcmXfer(xfer).getXferName();
}

} // namespace

TEST(Nesting, DatasetsWithinTheBoundArriveAndDeeperOnesAreRefused)
{
    struct Case {
        int depth;
        E_TransferSyntax xfer;
        bool undefinedLengths;
        Result expected;
    };
    const Case cases[] = {
        {0, EXS_LittleEndianImplicit, true, Result::Parsed},
        {10, EXS_LittleEndianImplicit, true, Result::Parsed},
        {10, EXS_LittleEndianExplicit, false, Result::Parsed},
        {64, EXS_LittleEndianExplicit, true, Result::Parsed},
        {64, EXS_LittleEndianImplicit, false, Result::Parsed},
        {63, EXS_DeflatedLittleEndianExplicit, false, Result::Parsed},
        {65, EXS_LittleEndianImplicit, true, Result::TooDeep},
        {65, EXS_LittleEndianExplicit, false, Result::TooDeep},
        {65, EXS_DeflatedLittleEndianExplicit, true, Result::TooDeep},
        // Deep enough to overflow a thread's stack if it were read whole.
        {10000, EXS_LittleEndianImplicit, true, Result::TooDeep},
        {10000, EXS_LittleEndianExplicit, false, Result::TooDeep},
        {10000, EXS_DeflatedLittleEndianExplicit, true, Result::TooDeep},
        {100000, EXS_LittleEndianImplicit, true, Result::TooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " levels, " << Name(c.xfer)
                                        << (c.undefinedLengths ? ", undefined lengths" : ", explicit lengths"));
        const auto bytes =
            testsupport::NestedDatasetBytes(c.depth, c.xfer, c.undefinedLengths, UID_SecondaryCaptureImageStorage, kInstance);
        std::vector<uint8_t> encoded = {1, 2, 3}; // what an earlier object left
        BoundedDatasetParser parser(c.xfer, Dicom::kMaxSequenceNesting, &encoded);
        ASSERT_EQ(Parse(parser, bytes), c.expected) << parser.ParseError().text();
        // The received bytes are kept for a dataset that was read, unless deflated.
        const bool kept = c.expected == Result::Parsed && c.xfer != EXS_DeflatedLittleEndianExplicit;
        EXPECT_EQ(encoded, kept ? bytes : std::vector<uint8_t>());
        if (c.expected == Result::TooDeep) {
            EXPECT_GT(parser.Nesting(), Dicom::kMaxSequenceNesting);
            EXPECT_EQ(parser.Dataset(), nullptr);
            continue;
        }
        ASSERT_NE(parser.Dataset(), nullptr);
        DcmDataset& dataset = *parser.Dataset();
        EXPECT_EQ(parser.Nesting(), c.depth);
        EXPECT_EQ(Dicom::SequenceNesting(dataset), c.depth);
        EXPECT_EQ(testsupport::Text(dataset, DCM_SOPInstanceUID), kInstance);
        // The dataset keeps the syntax it came in (a deflated one is read from its own bytes).
        EXPECT_EQ(dataset.getOriginalXfer(), c.xfer);
    }
}

TEST(Nesting, RealObjectsStayFarBelowTheBound)
{
    for (const char* name : {"CT_small.dcm", "rtplan.dcm", "test-SR.dcm", "nested_priv_SQ.dcm"}) {
        SCOPED_TRACE(name);
        auto dataset = testsupport::LoadSampleDataset(name);
        ASSERT_TRUE(dataset);
        const int depth = Dicom::SequenceNesting(*dataset);
        EXPECT_LT(depth, 10);
    }
    auto sr = testsupport::LoadSampleDataset("test-SR.dcm");
    EXPECT_GE(Dicom::SequenceNesting(*sr), 2);
}

TEST(Nesting, DeflatedBytesThatDoNotInflateAreMalformed)
{
    BoundedDatasetParser parser(EXS_DeflatedLittleEndianExplicit);
    EXPECT_EQ(Parse(parser, std::vector<uint8_t>(64, 0xFF)), Result::Malformed);
    EXPECT_TRUE(parser.ParseError().bad());
    EXPECT_EQ(parser.Dataset(), nullptr);
}
