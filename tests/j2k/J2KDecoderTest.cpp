// The JPEG 2000 decoder: pydicom's samples against an independent decoder, fragment layouts,
// colour labelling, and streams that are broken or disagree with the image attributes.

#include "dcmj2k/DJ2KCommon.h"
#include "dcmj2k/DJ2KDecoder.h"
#include "dcmj2k/DJ2KRepresentationParameter.h"
#include "J2KTestUtil.h"
#include "support/LogCapture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace J2KTest;
using namespace TestSupport;

namespace {

// Replaces the pixel data by an encapsulated representation made of these fragments.
void SetFragments(DcmDataset& dataset, E_TransferSyntax xfer, const std::vector<Bytes>& fragments,
                  const Bytes& offsetTable = {})
{
    // Builds an encapsulated pixel sequence: the first item is the basic offset table, empty when
    // no table is given, then one item per fragment; the sequence takes the items and the dataset
    // takes the pixel data.
    auto* sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    auto* table = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    if (!offsetTable.empty())
        table->putUint8Array(offsetTable.data(), static_cast<Uint32>(offsetTable.size()));
    sequence->insert(table);
    for (const auto& fragment : fragments) {
        auto* item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
        item->putUint8Array(fragment.data(), static_cast<Uint32>(fragment.size()));
        sequence->insert(item);
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    // The compressed form becomes the only representation, with no representation parameter.
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    // OFTrue replaces the pixel data already in the dataset.
    dataset.insert(pixelData, OFTrue);
}

// Splits a codestream into n parts of even length (as fragments must be) but the last.
std::vector<Bytes> Split(const Bytes& stream, int n)
{
    std::vector<Bytes> parts;
    // Division runs before the mask, so each part is size / n rounded down to even: 1001 bytes in
    // three gives 333, masked to 332, and parts of 332, 332 and 337.
    const std::size_t size = stream.size() / n & ~std::size_t(1);
    for (int i = 0; i < n; ++i) {
        const auto begin = stream.begin() + i * size;
        // The last part takes whatever is left, so it may be longer and of odd length.
        const auto end = i + 1 == n ? stream.end() : begin + size;
        parts.emplace_back(begin, end);
    }
    return parts;
}

Bytes LittleEndianTable(const std::vector<std::uint32_t>& offsets)
{
    Bytes table;
    // Each offset goes in as four little-endian bytes: 0x0102 becomes 02 01 00 00.
    for (auto o : offsets)
        for (int b = 0; b < 4; ++b)
            table.push_back(static_cast<std::uint8_t>(o >> (8 * b)));
    return table;
}

// A three-frame 16-bit image compressed by the codec, with its codestreams.
struct MultiFrame {
    std::unique_ptr<DcmDataset> dataset;
    Bytes pixels;
    std::vector<Bytes> codestreams;
};

MultiFrame MakeMultiFrame()
{
    ImageShape shape;
    shape.rows = 24;
    shape.columns = 20;
    shape.frames = 3;
    shape.bitsStored = 12;
    MultiFrame m;
    m.dataset = MakeImage(shape, [](int f, std::size_t i) { return (i * 37 + f * 1000) % 4096; });
    // Uncompressed pixels are taken before compression, so every decoding can be compared against
    // them.
    m.pixels = PixelBytes(*m.dataset);
    EXPECT_TRUE(m.dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
    // After lossless compression there must be one codestream per frame.
    m.codestreams = Codestreams(*m.dataset);
    EXPECT_EQ(m.codestreams.size(), 3u);
    return m;
}

} // namespace

struct SampleCase {
    const char* file;
    const char* ext; // how opj_decompress must read the codestream
    int components;
    int bytesPerSample;
    const char* process; // the INFO line about the wavelet
    const char* photometricAfter;
};

// Names the case by its file in test output instead of dumping the struct.
void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.file;
}

class J2KSampleDecode : public testing::TestWithParam<SampleCase> {};

TEST_P(J2KSampleDecode, MatchesTheIndependentDecoder)
{
    const SampleCase& c = GetParam();
    CodecScope codecs;
    auto file = LoadSample(c.file);
    DcmDataset& dataset = *file->getDataset();
    const auto streams = Codestreams(dataset);
    ASSERT_EQ(streams.size(), 1u);
    // The independent decoder's planes are interleaved into one sample after another, with the
    // given bytes per sample, to match the layout the toolkit decodes to.
    const Bytes expected = Interleave(OpjDecompress(streams[0], c.ext), c.components, c.bytesPerSample);
    ASSERT_FALSE(expected.empty());

    LogCapture capture("dcmtk.dcm2k");
    const OFCondition status = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    ASSERT_TRUE(status.good()) << status.text() << "\n" << capture.Dump();
    Bytes pixels = PixelBytes(dataset);
    // The decoded pixel data may be longer than the decoder's output, so only its leading bytes
    // are compared.
    ASSERT_GE(pixels.size(), expected.size());
    pixels.resize(expected.size());
    EXPECT_TRUE(pixels == expected);
    // The INFO line shows whether the reversible or the irreversible wavelet was used.
    EXPECT_TRUE(capture.Has(kInfo, c.process)) << capture.Dump();
    EXPECT_EQ(Text(dataset, DCM_PhotometricInterpretation), c.photometricAfter);
    // Colour samples must come out interleaved, whatever the stream held.
    if (c.components == 3) {
        EXPECT_EQ(Text(dataset, DCM_PlanarConfiguration), "0");
    }
    // After decoding, the dataset must be writable in the uncompressed syntax.
    EXPECT_TRUE(dataset.canWriteXfer(EXS_LittleEndianExplicit, EXS_Unknown));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, J2KSampleDecode,
    testing::Values(
        SampleCase{"MR_small_jp2klossless.dcm", "j2k", 1, 2, "Reversible decoding process detected", "MONOCHROME2"},
        SampleCase{"JPEG2000.dcm", "j2k", 1, 2, "Irreversible decoding process detected", "MONOCHROME2"},
        // Precision 16 with Bits Stored 14: checked against Bits Allocated.
        SampleCase{"693_J2KI.dcm", "j2k", 1, 2, "Reversible decoding process detected", "MONOCHROME2"},
        SampleCase{"J2K_pixelrep_mismatch.dcm", "j2k", 1, 2, "Reversible decoding process detected", "MONOCHROME2"},
        // Three samples without a colour transform: stays RGB.
        SampleCase{"SC_rgb_gdcm_KY.dcm", "j2k", 3, 1, "Reversible decoding process detected", "RGB"},
        // A JP2 file with the colour transform: YBR_RCT becomes RGB.
        SampleCase{"GDCMJ2K_TextGBR.dcm", "jp2", 3, 1, "Reversible decoding process detected", "RGB"}),
    [](const testing::TestParamInfo<SampleCase>& info) {
        // Test names take the file name up to its first dot with every other non-alphanumeric
        // character made an underscore, so "MR_small_jp2klossless.dcm" becomes
        // "MR_small_jp2klossless".
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (auto& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(J2KDecoder, LosslessSampleDecodesToItsUncompressedTwin)
{
    CodecScope codecs;
    auto compressed = LoadSample("MR_small_jp2klossless.dcm");
    auto plain = LoadSample("MR_small.dcm");
    DcmDataset& dataset = *compressed->getDataset();
    ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    // Lossless decoding must give exactly the pixels of the uncompressed copy of the same image.
    EXPECT_TRUE(PixelBytes(dataset) == PixelBytes(*plain->getDataset()));
    // Number of Frames was absent and stays absent.
    EXPECT_FALSE(dataset.tagExists(DCM_NumberOfFrames));
}

TEST(J2KDecoder, Jp2FileIsDecodedWithAWarning)
{
    CodecScope codecs;
    auto file = LoadSample("GDCMJ2K_TextGBR.dcm");
    LogCapture capture("dcmtk.dcm2k");
    ASSERT_TRUE(file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    // A JP2 wrapper instead of a bare codestream is still decoded, but warned about.
    EXPECT_TRUE(capture.Has(kWarn, "JPEG2000: J2K start like JPEG-2000 compressed image data instead of "
                                   "code stream (DICOM violation)"))
        << capture.Dump();
    // The label changed from YBR_RCT to RGB, so the compressed form no longer fits the dataset.
    DcmElement* element = nullptr;
    ASSERT_TRUE(file->getDataset()->findAndGetElement(DCM_PixelData, element).good());
    // Once decoded, the compressed representation is gone from the pixel data.
    EXPECT_FALSE(static_cast<DcmPixelData*>(element)->hasRepresentation(EXS_JPEG2000LosslessOnly));
}

TEST(J2KDecoder, NumberOfFramesIsRewrittenWithTheClampedCount)
{
    CodecScope codecs;
    auto file = LoadSample("JPEG2000.dcm");
    DcmDataset& dataset = *file->getDataset();
    // More frames claimed than fragments present: only the one frame is decoded.
    dataset.putAndInsertString(DCM_NumberOfFrames, "5");
    ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    // Five frames claimed against one codestream: the count is rewritten to 1 and the pixel data
    // holds one frame at two bytes a sample.
    EXPECT_EQ(Text(dataset, DCM_NumberOfFrames), "1");
    EXPECT_EQ(PixelBytes(dataset).size(), 1024u * 256u * 2u);
}

TEST(J2KDecoder, FragmentLayouts)
{
    CodecScope codecs;
    auto mr = LoadSample("MR_small_jp2klossless.dcm");
    auto plain = LoadSample("MR_small.dcm");
    const Bytes mrPixels = PixelBytes(*plain->getDataset());
    const Bytes mrStream = Codestreams(*mr->getDataset())[0];

    // One frame whose codestream spans three fragments.
    {
        // Each layout works on a copy, so the loaded sample stays compressed as read.
        DcmDataset dataset(*mr->getDataset());
        SetFragments(dataset, EXS_JPEG2000LosslessOnly, Split(mrStream, 3));
        ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        EXPECT_TRUE(PixelBytes(dataset) == mrPixels);
    }

    MultiFrame m = MakeMultiFrame();
    struct Layout {
        const char* name;
        int partsPerFrame;
        bool withTable;
    } layouts[] = {
        {"one fragment per frame, nonsense offset table", 1, true},
        {"several fragments per frame, empty offset table", 3, false},
        {"several fragments per frame, offset table", 2, true},
    };
    // Offsets count from the first fragment's item, and each item takes its length plus 8 bytes of
    // tag and length: a frame split into parts of 100, 100 and 104 bytes puts the next frame at
    // 324.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<Bytes> fragments;
        std::vector<std::uint32_t> offsets;
        std::uint32_t position = 0;
        for (const auto& stream : m.codestreams) {
            offsets.push_back(position);
            for (auto& part : Split(stream, layout.partsPerFrame)) {
                position += static_cast<std::uint32_t>(part.size()) + 8;
                fragments.push_back(part);
            }
        }
        // With as many fragments as frames the table is not needed, so these entries, which point
        // at no fragment start, must not spoil the decoding.
        if (layout.partsPerFrame == 1)
            offsets = {0, 7, 9}; // ignored: one fragment per frame
        DcmDataset dataset(*m.dataset);
        SetFragments(dataset, EXS_JPEG2000LosslessOnly, fragments,
                     layout.withTable ? LittleEndianTable(offsets) : Bytes{});
        const OFCondition status = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        EXPECT_TRUE(status.good()) << status.text();
        EXPECT_TRUE(PixelBytes(dataset) == m.pixels);
        // Number of Frames stays 3 in every layout.
        EXPECT_EQ(Text(dataset, DCM_NumberOfFrames), "3");
    }
}

TEST(J2KDecoder, IgnoreOffsetTableFindsFramesByTheirStartMarker)
{
    // The codecs are registered only while the multi-frame image is compressed, so each loop pass
    // can register them again with its own settings.
    MultiFrame m;
    {
        CodecScope codecs;
        m = MakeMultiFrame();
    }
    // Two fragments per frame, and an offset table that points into the middle of frame 1.
    std::vector<Bytes> fragments;
    for (const auto& stream : m.codestreams)
        for (auto& part : Split(stream, 2))
            fragments.push_back(part);
    // The second table entry is where the first frame's second half begins, not where a frame
    // starts.
    const std::uint32_t misleading = static_cast<std::uint32_t>(fragments[0].size()) + 8;
    const Bytes table = LittleEndianTable({0, misleading, misleading * 3});

    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "trusted");
        // The last argument is the pass's flag for ignoring the offset table.
        CodecScope codecs(0, true, 0, false, ignore);
        DcmDataset dataset(*m.dataset);
        SetFragments(dataset, EXS_JPEG2000LosslessOnly, fragments, table);
        const OFCondition status = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        // Ignoring the table, the frames must still be found and decoded; trusting it, decoding
        // must fail.
        if (ignore) {
            EXPECT_TRUE(status.good()) << status.text();
            EXPECT_TRUE(PixelBytes(dataset) == m.pixels);
        } else {
            EXPECT_TRUE(status.bad());
        }
    }
}

TEST(J2KDecoder, SingleFrames)
{
    CodecScope codecs;
    MultiFrame m = MakeMultiFrame();
    std::vector<Bytes> fragments;
    std::vector<std::uint32_t> offsets;
    std::uint32_t position = 0;
    for (const auto& stream : m.codestreams) {
        offsets.push_back(position);
        for (auto& part : Split(stream, 2)) {
            position += static_cast<std::uint32_t>(part.size()) + 8;
            fragments.push_back(part);
        }
    }
    // The three frames are the same size, so one third of the pixels is one frame.
    const std::size_t frameSize = m.pixels.size() / 3;
    struct Case {
        const char* name;
        bool offsetTable;
        std::vector<Uint32> order;
        bool carryStart; // pass on the start fragment the previous call returned
    } cases[] = {{"in order, empty offset table", false, {0, 1, 2}, true},
                 {"any order, offset table", true, {2, 0, 1}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DcmDataset dataset(*m.dataset);
        SetFragments(dataset, EXS_JPEG2000LosslessOnly, fragments,
                     c.offsetTable ? LittleEndianTable(offsets) : Bytes{});
        DcmElement* element = nullptr;
        EXPECT_TRUE(dataset.findAndGetElement(DCM_PixelData, element).good());
        if (element == nullptr)
            continue;
        auto* pixelData = static_cast<DcmPixelData*>(element);
        Uint32 start = 0;
        for (const Uint32 frame : c.order) {
            SCOPED_TRACE(frame);
            if (!c.carryStart)
                start = 0;
            Bytes buffer(frameSize);
            OFString colourModel;
            // Decodes a single frame straight into the caller's buffer without changing the
            // dataset's representation, and updates start.
            const OFCondition status = pixelData->getUncompressedFrame(&dataset, frame, start, buffer.data(),
                                                                       static_cast<Uint32>(buffer.size()), colourModel);
            EXPECT_TRUE(status.good()) << status.text();
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), m.pixels.begin() + frame * frameSize));
            EXPECT_EQ(colourModel, "MONOCHROME2");
            // Item 0 is the offset table and frame f sits in items 2f+1 and 2f+2, so start moves
            // to 2f+3: 3 after frame 0, 7, one past the last item, after frame 2.
            EXPECT_EQ(start, 2 * frame + 3); // the next frame's first fragment
        }
        // A buffer too small for a frame is refused, not overrun.
        Bytes small(frameSize - 2);
        start = 0;
        OFString colourModel;
        EXPECT_TRUE(
            pixelData
                ->getUncompressedFrame(&dataset, 0, start, small.data(), static_cast<Uint32>(small.size()), colourModel)
                .bad());
    }
}

TEST(J2KDecoder, ColourLabelsFollowTheColourTransform)
{
    CodecScope codecs;
    struct Case {
        const char* photometric;
        std::uint16_t planar;
    } cases[] = {{"YBR_FULL", 0}, {"RGB", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photometric);
        ImageShape shape;
        shape.samples = 3;
        shape.bitsAllocated = shape.bitsStored = 8;
        shape.photometric = c.photometric;
        shape.planar = c.planar;
        // Three 8-bit samples per pixel with the given label and planar configuration.
        auto dataset = MakeImage(shape, [](int, std::size_t i) { return i * 7; });
        EXPECT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
        DcmDataset copy(*dataset);
        // The copy gets the codestreams back as fragments and its planar configuration reset to
        // the case's value before decoding.
        SetFragments(copy, EXS_JPEG2000LosslessOnly, Codestreams(*dataset));
        copy.putAndInsertUint16(DCM_PlanarConfiguration, c.planar);
        EXPECT_TRUE(copy.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        // The codec never asks for a colour transform, so the label stays; the samples come
        // out interleaved.
        EXPECT_EQ(Text(copy, DCM_PhotometricInterpretation), c.photometric);
        EXPECT_EQ(Text(copy, DCM_PlanarConfiguration), "0");
    }
}

struct BrokenCase {
    const char* name;
    // Damages the dataset or the codestream before the fragments are rebuilt from the stream.
    std::function<void(DcmDataset&, Bytes&)> change;
    OFCondition expected;
    const char* errorLine; // ERROR on dcmtk.dcm2k, or null
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class J2KBrokenInput : public testing::TestWithParam<BrokenCase> {};

TEST_P(J2KBrokenInput, GivesTheCodecError)
{
    const BrokenCase& c = GetParam();
    CodecScope codecs;
    auto file = LoadSample("MR_small_jp2klossless.dcm");
    DcmDataset& dataset = *file->getDataset();
    Bytes stream = Codestreams(dataset)[0];
    c.change(dataset, stream);
    // An emptied stream gives a sequence with only the offset table item and no fragments.
    SetFragments(dataset, EXS_JPEG2000LosslessOnly, stream.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{stream});

    LogCapture capture("dcmtk.dcm2k");
    const OFCondition status = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    EXPECT_TRUE(status.bad());
    // Module and code are compared, so the condition's text may differ from the expected one.
    EXPECT_EQ(status.module(), c.expected.module()) << status.text();
    EXPECT_EQ(status.code(), c.expected.code()) << status.text();
    if (c.errorLine) {
        EXPECT_TRUE(capture.Has(kError, c.errorLine)) << capture.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, J2KBrokenInput,
    testing::Values(
        BrokenCase{"Truncated",
                   [](DcmDataset&, Bytes& s) {
                       // Half the stream, then the end-of-codestream marker FF D9, so the cut
                       // shows up inside the decoder.
                       s.resize(s.size() / 2);
                       s.push_back(0xFF);
                       s.push_back(0xD9);
                   },
                   EC_InvalidStream, "Decoding failed"},
        BrokenCase{"Garbage",
                   [](DcmDataset&, Bytes& s) {
                       // Two hundred bytes that are no codestream, ended by the same marker.
                       s.assign(200, 0x5A);
                       s.push_back(0xFF);
                       s.push_back(0xD9);
                   },
                   EC_InvalidStream, "Decoding failed"},
        BrokenCase{"NoEndMarker",
                   [](DcmDataset&, Bytes& s) {
                       // Every 0xD9 byte becomes 0xD8, which removes the end marker among others.
                       for (auto& b : s)
                           if (b == 0xD9)
                               b = 0xD8;
                   },
                   EC_InvalidStream, "Decoding failed"},
        BrokenCase{"NoFragments", [](DcmDataset&, Bytes& s) { s.clear(); }, EJ2K_CannotComputeNumberOfFragments,
                   nullptr},
        BrokenCase{"MoreRows", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_Rows, 65); }, EC_InvalidStream,
                   "JPEG2000 stream component 0 has 64x64 pixels, the image attributes 64x65"},
        BrokenCase{"FewerColumns", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_Columns, 32); },
                   EC_InvalidStream, "JPEG2000 stream component 0 has 64x64 pixels, the image attributes 32x64"},
        BrokenCase{"ThreeSamples",
                   [](DcmDataset& d, Bytes&) {
                       // Three samples per pixel against a one-component stream.
                       d.putAndInsertUint16(DCM_SamplesPerPixel, 3);
                       d.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
                   },
                   EC_InvalidStream, "JPEG2000 stream has 1 components, the image attributes 3"},
        BrokenCase{"PrecisionAboveBitsAllocated",
                   [](DcmDataset& d, Bytes&) {
                       // The stream's 16-bit precision no longer fits 8 bits allocated, and stored
                       // and high bit are lowered to keep the attributes consistent with each
                       // other.
                       d.putAndInsertUint16(DCM_BitsAllocated, 8);
                       d.putAndInsertUint16(DCM_BitsStored, 8);
                       d.putAndInsertUint16(DCM_HighBit, 7);
                   },
                   EJ2K_UnsupportedBitDepth,
                   "JPEG2000 stream component 0 has a precision of 16 bits, more than Bits Allocated 8"},
        BrokenCase{"BitsAllocated24", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_BitsAllocated, 24); },
                   EJ2K_UnsupportedBitDepth, nullptr},
        BrokenCase{"BitsStored0", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_BitsStored, 0); },
                   EJ2K_UnsupportedBitDepth, nullptr},
        BrokenCase{"TwoSamples", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_SamplesPerPixel, 2); },
                   EC_InvalidTag, nullptr},
        BrokenCase{"ZeroRows", [](DcmDataset& d, Bytes&) { d.putAndInsertUint16(DCM_Rows, 0); }, EC_InvalidTag,
                   nullptr},
        BrokenCase{"NoColumns", [](DcmDataset& d, Bytes&) { delete d.remove(DCM_Columns); }, EC_TagNotFound, nullptr},
        BrokenCase{"NoHighBit", [](DcmDataset& d, Bytes&) { delete d.remove(DCM_HighBit); }, EC_TagNotFound, nullptr}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(J2KDecoder, DamagedSampleFailsCleanly)
{
    // Four bytes of the size marker were overwritten: the stream claims a huge image.
    CodecScope codecs;
    auto file = LoadSample("JPEG2000-embedded-sequence-delimiter.dcm");
    LogCapture capture("dcmtk.dcm2k");
    const OFCondition status = file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    EXPECT_TRUE(status.bad());
    // The huge size claimed must be refused with EC_InvalidStream.
    EXPECT_TRUE(status == EC_InvalidStream) << status.text() << "\n" << capture.Dump();
}

TEST(J2KDecoder, DirectDecodingNeverWritesPastTheBuffer)
{
    auto file = LoadSample("MR_small_jp2klossless.dcm");
    const Bytes stream = Codestreams(*file->getDataset())[0];
    DJ2KDecoder::FrameGeometry geometry;
    geometry.columns = 64;
    geometry.rows = 64;
    geometry.samplesPerPixel = 1;
    geometry.bitsAllocated = 16;
    OFBool transformed = OFFalse;
    // One byte short of the 64 by 64 by 2 bytes the frame needs, so decoding must refuse; at
    // exactly 8192 bytes it succeeds.
    Bytes buffer(64 * 64 * 2 - 1);
    EXPECT_TRUE(
        DJ2KDecoder::decodeJpeg(stream.data(), stream.size(), buffer.data(), buffer.size(), geometry, transformed)
            .bad());
    buffer.resize(64 * 64 * 2);
    EXPECT_TRUE(
        DJ2KDecoder::decodeJpeg(stream.data(), stream.size(), buffer.data(), buffer.size(), geometry, transformed)
            .good());
    // One component: no colour transform reported.
    EXPECT_FALSE(transformed);
}

TEST(J2KDecoder, DamagedStreamsNeverEscapeTheBuffer)
{
    // Flipped bytes and cut streams: each decoding succeeds or fails, and never touches memory
    // outside the frame buffer (this test is meant for the AddressSanitizer build too).
    struct Case {
        const char* sample;
        DJ2KDecoder::FrameGeometry geometry;
    } cases[] = {{"MR_small_jp2klossless.dcm", {64, 64, 1, 16}}, {"SC_rgb_gdcm_KY.dcm", {100, 100, 3, 8}}};
    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(20240607);
    LogCapture quiet("dcmtk.dcm2k", kFatal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        auto file = LoadSample(c.sample);
        const Bytes original = Codestreams(*file->getDataset())[0];
        // One frame's bytes: 64 * 64 * 1 * 16 / 8 = 8192 for the MR sample, 100 * 100 * 3 * 8 / 8
        // = 30000 for the RGB one.
        const std::size_t size = std::size_t(c.geometry.columns) * c.geometry.rows * c.geometry.samplesPerPixel *
                                 c.geometry.bitsAllocated / 8;
        int failures = 0;
        for (int round = 0; round < 300; ++round) {
            Bytes stream = original;
            // Every fourth round (3, 7, 11 and on) cuts the stream to a random length below its
            // size, possibly zero; the others overwrite one to four random bytes.
            if (round % 4 == 3) {
                stream.resize(random() % stream.size());
            } else {
                const int flips = 1 + random() % 4;
                for (int f = 0; f < flips; ++f)
                    stream[random() % stream.size()] = static_cast<std::uint8_t>(random());
            }
            // Exactly the frame's size, on the heap, so any overrun is caught.
            std::unique_ptr<Uint8[]> buffer(new Uint8[size]);
            OFBool transformed = OFFalse;
            if (DJ2KDecoder::decodeJpeg(stream.data(), stream.size(), buffer.get(), size, c.geometry, transformed)
                    .bad())
                ++failures;
        }
        // At least one round must fail, so the damage is known to reach the decoder.
        EXPECT_GT(failures, 0);
    }
}

TEST(J2KDecoder, SharedByThreads)
{
    CodecScope codecs;
    auto plain = LoadSample("MR_small.dcm");
    const Bytes expected = PixelBytes(*plain->getDataset());
    auto compressed = LoadSample("MR_small_jp2klossless.dcm");
    // Datasets are not shared (the toolkit reads values lazily): each thread gets its own.
    std::vector<std::vector<std::unique_ptr<DcmDataset>>> datasets(4);
    for (auto& own : datasets)
        for (int i = 0; i < 10; ++i)
            own.push_back(std::make_unique<DcmDataset>(*compressed->getDataset()));
    std::vector<std::thread> threads;
    // Each thread writes only its own counter, and the counters are read after every join.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                DcmDataset& dataset = *datasets[t][i];
                // A round counts only if it decodes to the expected pixels and then compresses
                // again.
                if (!dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good() ||
                    PixelBytes(dataset) != expected)
                    continue;
                // and back again
                if (dataset.chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good())
                    ++good[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // All 40 round trips must succeed, ten on each thread.
    EXPECT_EQ(good, std::vector<int>(4, 10));
}
