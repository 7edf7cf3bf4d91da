// The parser of received datasets, fed as a dataset receive feeds it (PDV by PDV), in every
// encoding a peer may use: the bound on sequence nesting, whether the walk can follow the
// structure or only the toolkit can; datasets cut short in every shape, refused before they are
// read; and a read that does not depend on how the bytes were split.

#include "Dicom/core/DcmBoundedParser.h"

#include "ElementWriter.h"
#include "PeerDatasetSettings.h"

#include "support/DicomFiles.h"
#include "support/TestSupport.h"
#include "support/RawDeflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <zlib.h>

#include <fstream>
#include <iterator>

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

using Writer = CoreTest::ElementWriter;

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
        const auto bytes = TestSupport::NestedDatasetBytes(c.depth, c.xfer, c.undefinedLengths,
                                                           UID_SecondaryCaptureImageStorage, kInstance);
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
        EXPECT_EQ(TestSupport::Text(dataset, DCM_SOPInstanceUID), kInstance);
        // The dataset keeps the syntax it came in (a deflated one is read from its own bytes).
        EXPECT_EQ(dataset.getOriginalXfer(), c.xfer);
    }
}

TEST(Nesting, RealObjectsStayFarBelowTheBound)
{
    for (const char* name : {"CT_small.dcm", "rtplan.dcm", "test-SR.dcm", "nested_priv_SQ.dcm"}) {
        SCOPED_TRACE(name);
        auto dataset = TestSupport::LoadSampleDataset(name);
        ASSERT_TRUE(dataset);
        const int depth = Dicom::SequenceNesting(*dataset);
        EXPECT_LT(depth, 10);
    }
    auto sr = TestSupport::LoadSampleDataset("test-SR.dcm");
    EXPECT_GE(Dicom::SequenceNesting(*sr), 2);
}

TEST(Nesting, DeflatedBytesThatDoNotInflateAreMalformed)
{
    BoundedDatasetParser parser(EXS_DeflatedLittleEndianExplicit);
    EXPECT_EQ(Parse(parser, std::vector<uint8_t>(64, 0xFF)), Result::Malformed);
    EXPECT_TRUE(parser.ParseError().bad());
    EXPECT_EQ(parser.Dataset(), nullptr);
}

// Every shape of a dataset that ends too early, in every syntax a peer may send, with the toolkit's
// defaults and with the router's settings (which take some of them as complete): refused before
// the toolkit reads a byte of it (the reason is the walk's), nothing kept.
TEST(Nesting, DatasetsCutShortAreRefusedBeforeTheyAreRead)
{
    struct Shape {
        const char* name;
        std::function<void(Writer&)> tail;
        const char* reason;
    };
    const Shape shapes[] = {
        {"a value shorter than its length",
         [](Writer& w) { w.Header(0x7FE0, 0x0010, "OB", 200000).Value(std::string(16, 'x')); },
         "cut short, ends inside the value of (7fe0,0010): 200000 bytes claimed, 16 arrived"},
        {"a value claiming 4 GiB",
         [](Writer& w) { w.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFF0).Value(std::string(16, 'x')); },
         "cut short, ends inside the value of (7fe0,0010): 4294967280 bytes claimed, 16 arrived"},
        {"a header cut inside its tag", [](Writer& w) { w.U16(0x0010); }, "cut short, ends inside an element header"},
        {"a header cut inside its length",
         [](Writer& w) {
             w.Header(0x0010, 0x0020, "LO", 0);
             w.bytes.resize(w.bytes.size() - 2);
         },
         "cut short, ends inside an element header"},
        {"a sequence of defined length running past the end",
         [](Writer& w) {
             w.Header(0x0040, 0x0275, "SQ", 40).Delimiter(0xE000, 32).Header(0x0040, 0x0009, "SH", 6).Value("STEP1 ");
         },
         "cut short, ends inside an item of (0040,0275)"},
        {"an item never closed",
         [](Writer& w) {
             w.Header(0x0040, 0x0275, "SQ", 0xFFFFFFFF)
                 .Delimiter(0xE000, 0xFFFFFFFF)
                 .Header(0x0040, 0x0009, "SH", 6)
                 .Value("STEP1 ");
         },
         "cut short, ends inside an item of (0040,0275)"},
        {"a sequence never closed",
         [](Writer& w) { w.Header(0x0040, 0x0275, "SQ", 0xFFFFFFFF).Delimiter(0xE000, 0xFFFFFFFF).Delimiter(0xE00D); },
         "cut short, ends inside (0040,0275)"},
    };
    for (const bool routerSettings : {false, true}) {
        std::unique_ptr<PeerDatasetSettings> settings;
        if (routerSettings)
            settings = std::make_unique<PeerDatasetSettings>();
        for (const E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_BigEndianExplicit, EXS_LittleEndianImplicit,
                                            EXS_DeflatedLittleEndianExplicit}) {
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(testing::Message() << (routerSettings ? "router's settings, " : "toolkit's defaults, ")
                                                << Name(xfer) << ", " << shape.name);
                Writer w{xfer == EXS_DeflatedLittleEndianExplicit ? EXS_LittleEndianExplicit : xfer, {}};
                w.Header(0x0008, 0x0018, "UI", 32).Value(std::string(kInstance) + '\0');
                shape.tail(w);
                const auto bytes = xfer == EXS_DeflatedLittleEndianExplicit
                                       ? TestSupport::RawDeflate(w.bytes, Z_BEST_COMPRESSION)
                                       : w.bytes;
                for (const bool scanOnly : {false, true}) {
                    std::vector<uint8_t> kept = {1, 2, 3};
                    BoundedDatasetParser parser(xfer, Dicom::kMaxSequenceNesting, &kept, scanOnly);
                    ASSERT_EQ(Parse(parser, bytes), Result::Malformed);
                    EXPECT_STREQ(parser.ParseError().text(), shape.reason);
                    EXPECT_EQ(parser.Dataset(), nullptr);
                    EXPECT_TRUE(kept.empty());
                }
            }
        }
    }

    // Deflated data that end before the deflate stream does.
    Writer w{EXS_LittleEndianExplicit, {}};
    w.Header(0x0008, 0x0018, "UI", 32)
        .Value(std::string(kInstance) + '\0')
        .Header(0x0010, 0x0010, "PN", 8)
        .Value("Doe^Jane");
    auto deflated = TestSupport::RawDeflate(w.bytes, Z_BEST_COMPRESSION);
    deflated.resize(deflated.size() - 4);
    BoundedDatasetParser parser(EXS_DeflatedLittleEndianExplicit);
    ASSERT_EQ(Parse(parser, deflated), Result::Malformed);
    EXPECT_STREQ(parser.ParseError().text(), "cut short, the deflated data end before the deflate stream does");
}

// The toolkit's incremental reader, fed piece by piece, read an element out of order differently
// for different splits; the whole dataset read in one go is the same in any pieces.
TEST(Nesting, TheReadDoesNotDependOnHowTheBytesAreSplit)
{
    // CT_small with its private (0009,1031) moved before (0008,0016).
    std::ifstream in(TestSupport::SamplePath("CT_small.dcm"), std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const uint32_t group = file[140] | file[141] << 8 | file[142] << 16 | uint32_t(file[143]) << 24;
    const std::vector<uint8_t> original(file.begin() + 144 + group, file.end());
    const std::vector<uint8_t> moving = {0x09, 0x00, 0x31, 0x10};
    const std::vector<uint8_t> classTag = {0x08, 0x00, 0x16, 0x00};
    const auto at = std::search(original.begin(), original.end(), moving.begin(), moving.end());
    const auto before = std::search(original.begin(), original.end(), classTag.begin(), classTag.end());
    ASSERT_LT(before, at);
    const auto end = at + 8 + (at[6] | at[7] << 8);
    std::vector<uint8_t> bytes(original.begin(), before);
    bytes.insert(bytes.end(), at, end);
    bytes.insert(bytes.end(), before, at);
    bytes.insert(bytes.end(), end, original.end());

    auto reference = TestSupport::LoadSampleDataset("CT_small.dcm");
    for (const size_t piece : {size_t(1), size_t(70), size_t(1024), bytes.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        BoundedDatasetParser parser(EXS_LittleEndianExplicit);
        for (size_t offset = 0; offset < bytes.size(); offset += piece)
            parser.Stream().write(bytes.data() + offset,
                                  static_cast<offile_off_t>(std::min(piece, bytes.size() - offset)));
        ASSERT_EQ(parser.Finish(), Result::Parsed);
        DcmDataset& dataset = *parser.Dataset();
        EXPECT_EQ(dataset.card(), reference->card());
        for (const DcmTagKey& key : {DCM_SOPInstanceUID, DCM_StudyInstanceUID, DCM_SeriesInstanceUID})
            EXPECT_EQ(TestSupport::Text(dataset, key), TestSupport::Text(*reference, key));
        EXPECT_EQ(TestSupport::Text(dataset, DcmTagKey(0x0009, 0x1031)), "");
        EXPECT_TRUE(dataset.tagExists(DCM_PixelData));
    }
}

// A sequence of defined length closed by a delimiter as well, which the toolkit takes, is
// followed by the walk, whose nesting bound then holds as anywhere else. Where no walk runs (no
// syntax known: the toolkit finds it from the first bytes), the toolkit reads the dataset through
// a stream that watches the stack: a nesting past the bound is refused, however deep, and without
// overflowing the stack.
TEST(Nesting, DeepDatasetsAreRefusedWhereverTheWalkCannotSeeTheirDepth)
{
    struct Case {
        int depth;
        Result expected;
    };
    const Case cases[] = {{10, Result::Parsed},
                          {64, Result::Parsed},
                          {65, Result::TooDeep},
                          {300, Result::TooDeep},
                          {20000, Result::TooDeep}};
    for (const E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_Unknown}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.depth << " levels, " << Name(xfer));
            const auto uids = TestSupport::NestedDatasetBytes(0, EXS_LittleEndianExplicit, true,
                                                              UID_SecondaryCaptureImageStorage, kInstance);
            auto bytes = TestSupport::NestedDatasetBytes(c.depth, EXS_LittleEndianExplicit, true,
                                                         UID_SecondaryCaptureImageStorage, kInstance);
            const std::vector<uint8_t> odd = {0x08, 0x00, 0x40, 0x11, 'S',  'Q',  0, 0, 8, 0,
                                              0,    0,    0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0};
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(uids.size()), odd.begin(), odd.end());

            Dicom::DatasetScan walk(EXS_LittleEndianExplicit, Dicom::kMaxSequenceNesting);
            EXPECT_EQ(walk.Finish(bytes.data(), bytes.size()), c.expected == Result::Parsed
                                                                   ? Dicom::DatasetScan::Result::Complete
                                                                   : Dicom::DatasetScan::Result::TooDeep);
            BoundedDatasetParser parser(xfer);
            ASSERT_EQ(Parse(parser, bytes), c.expected) << parser.ParseError().text();
            if (c.expected == Result::Parsed) {
                EXPECT_EQ(parser.Nesting(), c.depth);
                EXPECT_EQ(TestSupport::Text(*parser.Dataset(), DCM_SOPInstanceUID), kInstance);
            } else {
                EXPECT_GT(parser.Nesting(), Dicom::kMaxSequenceNesting);
            }
        }
    }
}
