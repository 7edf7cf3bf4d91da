// The JPEG 2000 encoders: lossless round trips, what an independent decoder reads, lossy
// attributes, new instances and refused images.

#include "dcmj2k/DJ2KCommon.h"
#include "dcmj2k/DJ2KRepresentationParameter.h"
#include "J2KTestUtil.h"
#include "common/UidRoot.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace J2KTest;
using namespace TestSupport;

namespace {

// Writes the dataset in the syntax to a file and reads it back.
std::unique_ptr<DcmFileFormat> SaveAndLoad(DcmDataset& dataset, E_TransferSyntax xfer)
{
    // loadAllDataIntoMemory at 37 pulls every element into the returned object before dir goes out
    // of scope, so nothing is read lazily from the file afterwards. A failed save or load is only
    // recorded by EXPECT_TRUE, and the possibly empty object is still returned.
    TempDir dir("quendra-j2k");
    const auto path = (dir / "image.dcm").string();
    DcmFileFormat file(&dataset);
    const OFCondition saved = file.saveFile(path.c_str(), xfer);
    EXPECT_TRUE(saved.good()) << saved.text();
    auto loaded = std::make_unique<DcmFileFormat>();
    EXPECT_TRUE(loaded->loadFile(path.c_str()).good());
    loaded->loadAllDataIntoMemory();
    return loaded;
}

// Interleaves planar 8-bit colour pixel data.
Bytes PlanarToInterleaved(const Bytes& planar, std::size_t pixelsPerFrame, int frames)
{
    // Planar frames hold all of component 0, then 1, then 2; the result holds R,G,B per pixel.
    // With pixelsPerFrame 4, frame 0, component 1, pixel 2: source index 1*4+2 = 6 goes to 2*3+1 =
    // 7. Only one byte per sample is handled, so 16-bit planar data would be scrambled.
    Bytes out(planar.size());
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < pixelsPerFrame; ++k)
                out[f * pixelsPerFrame * 3 + k * 3 + c] = planar[f * pixelsPerFrame * 3 + c * pixelsPerFrame + k];
    return out;
}

// Each source starts from the uncompressed explicit little-endian form, so the encoder under test
// always receives raw pixels, whatever the sample was stored in.
std::unique_ptr<DcmDataset> SampleDataset(const std::string& name)
{
    auto file = LoadSample(name);
    auto dataset = std::make_unique<DcmDataset>(*file->getDataset());
    // RLE samples become uncompressed first.
    EXPECT_TRUE(dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    EXPECT_TRUE(dataset->canWriteXfer(EXS_LittleEndianExplicit));
    return dataset;
}

// One lossless round-trip source. make is called once per target because chooseRepresentation
// changes the dataset it is given. The mask is applied only to the high byte of each 16-bit sample
// (see 187). planarSource marks sources whose bytes are planar before encoding, while the decoded
// result is compared as interleaved.
struct RoundTrip {
    const char* name;
    std::function<std::unique_ptr<DcmDataset>()> make;
    std::uint16_t mask = 0xFFFF; // bits of each 16-bit sample that must survive
    bool planarSource = false;
};

std::vector<RoundTrip> RoundTrips()
{
    // Captures the shape and value generator by value and returns a factory, so each call builds a
    // new image.
    auto image = [](ImageShape shape, std::function<std::uint32_t(int, std::size_t)> value) {
        return [=] { return MakeImage(shape, value); };
    };
    // 33 by 17 gives odd row and column counts and three frames. bitsAllocated is left at the
    // ImageShape default.
    ImageShape twelve;
    twelve.rows = 33;
    twelve.columns = 17;
    twelve.bitsStored = 12;
    twelve.frames = 3;
    // Starts as a copy of twelve, so it keeps 33 by 17 and 12 stored bits but is signed and
    // single-frame. Its 0x0FFF mask means bits above the 12 stored ones are not compared.
    ImageShape signed12 = twelve;
    signed12.pixelRepresentation = 1;
    signed12.frames = 1;
    ImageShape signed8;
    signed8.bitsAllocated = signed8.bitsStored = 8;
    signed8.pixelRepresentation = 1;
    signed8.photometric = "MONOCHROME1";
    // One pixel, one row and one column test the smallest sizes the encoder must handle.
    ImageShape pixel;
    pixel.rows = pixel.columns = 1;
    ImageShape row;
    row.rows = 1;
    row.columns = 7;
    ImageShape column;
    column.rows = 9;
    column.columns = 1;
    ImageShape planarRgb;
    planarRgb.samples = 3;
    planarRgb.bitsAllocated = planarRgb.bitsStored = 8;
    planarRgb.photometric = "RGB";
    planarRgb.planar = 1;
    planarRgb.frames = 2;
    // Copies planarRgb, then switches to interleaved YBR_FULL with a single frame.
    ImageShape ybr = planarRgb;
    ybr.photometric = "YBR_FULL";
    ybr.planar = 0;
    ybr.frames = 1;
    // Gives each pixel and frame its own spread of values. MakeImage receives the raw 32-bit
    // result.
    auto noise = [](int f, std::size_t i) { return static_cast<std::uint32_t>((i * 2654435761u + f * 97) >> 7); };
    // Six sample files and eight synthetic shapes. Only Signed12In16 narrows the mask, and only
    // PlanarRgbTwoFrames is planar.
    return {
        {"CT_small", [] { return SampleDataset("CT_small.dcm"); }},
        {"MR_small", [] { return SampleDataset("MR_small.dcm"); }},
        {"SC_rgb_rle", [] { return SampleDataset("SC_rgb_rle.dcm"); }},
        {"SC_rgb_rle_2frame", [] { return SampleDataset("SC_rgb_rle_2frame.dcm"); }},
        {"SC_rgb_rle_16bit_2frame", [] { return SampleDataset("SC_rgb_rle_16bit_2frame.dcm"); }},
        {"SC_rgb_small_odd", [] { return SampleDataset("SC_rgb_small_odd.dcm"); }},
        {"Unsigned12In16ThreeFrames", image(twelve, noise)},
        {"Signed12In16", image(signed12, noise), 0x0FFF},
        {"Signed8Monochrome1", image(signed8, noise)},
        {"OnePixel", image(pixel, noise)},
        {"OneRow", image(row, noise)},
        {"OneColumn", image(column, noise)},
        {"PlanarRgbTwoFrames", image(planarRgb, noise), 0xFFFF, true},
        {"YbrFull", image(ybr, noise)},
    };
}

} // namespace

TEST(J2KEncoder, LosslessRoundTripsGiveIdenticalPixels)
{
    CodecScope codecs;
    // The test expects every one of these targets to be lossless: lossless-only even with a ratio
    // of 20, and JPEG 2000 with ratio 1 or with no parameter.
    const DJ2KRepresentationParameter ratioOne(1), ratioTwenty(20);
    struct Target {
        E_TransferSyntax xfer;
        const DJ2KRepresentationParameter* param;
    } targets[] = {{EXS_JPEG2000LosslessOnly, nullptr},
                   {EXS_JPEG2000LosslessOnly, &ratioTwenty}, // still lossless
                   {EXS_JPEG2000, &ratioOne},
                   {EXS_JPEG2000, nullptr}};
    // Every source meets every target, and each pairing gets a fresh dataset from make.
    for (const auto& c : RoundTrips()) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(c.name) + " -> " + DcmXfer(target.xfer).getXferName() +
                         (target.param ? " ratio " + std::to_string(target.param->getRatio()) : ""));
            auto dataset = c.make();
            // Defaults stand in for tags the dataset lacks. A missing, unreadable or non-positive
            // Number of Frames counts as one frame.
            Uint16 samples = 1, bitsAllocated = 16, rows = 0, columns = 0;
            dataset->findAndGetUint16(DCM_SamplesPerPixel, samples);
            dataset->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
            dataset->findAndGetUint16(DCM_Rows, rows);
            dataset->findAndGetUint16(DCM_Columns, columns);
            Sint32 frames = 1;
            if (dataset->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
                frames = 1;
            const std::string uid = Text(*dataset, DCM_SOPInstanceUID);
            // Expected byte count from the header. For Unsigned12In16ThreeFrames with 16 bits
            // allocated this is 33*17*1*3*16/8 = 3366. The resize drops any trailing pad byte so
            // that only pixel bytes are compared.
            const std::size_t size = std::size_t(rows) * columns * samples * frames * bitsAllocated / 8;
            Bytes original = PixelBytes(*dataset);
            original.resize(size);
            if (c.planarSource)
                original = PlanarToInterleaved(original, std::size_t(rows) * columns, frames);

            // If encoding fails or the syntax can't be written, the remaining checks are skipped
            // so they don't pile failures on a dataset that was never encoded.
            const OFCondition encoded = dataset->chooseRepresentation(target.xfer, target.param);
            EXPECT_TRUE(encoded.good()) << encoded.text();
            const bool writable = dataset->canWriteXfer(target.xfer);
            EXPECT_TRUE(writable);
            if (encoded.bad() || !writable)
                continue;
            // Lossless: no new instance, no lossy attributes.
            EXPECT_EQ(Text(*dataset, DCM_SOPInstanceUID), uid);
            EXPECT_FALSE(dataset->tagExists(DCM_LossyImageCompression));

            // Saving and reloading checks the bytes that reach the file, not just the in-memory
            // representation.
            auto file = SaveAndLoad(*dataset, target.xfer);
            DcmDataset& reloaded = *file->getDataset();
            EXPECT_EQ(reloaded.getOriginalXfer(), target.xfer);
            // One codestream is expected per frame.
            const auto streams = Codestreams(reloaded);
            EXPECT_EQ(streams.size(), std::size_t(frames));
            // Raw codestreams (no JP2 wrapper), each ending with EOC (and a pad byte when odd).
            for (const auto& stream : streams) {
                EXPECT_GE(stream.size(), 4u);
                if (stream.size() < 4u)
                    continue;
                // The stream opens with the JPEG 2000 start-of-codestream marker, not a
                // file-format box.
                EXPECT_EQ(stream[0], 0xFF);
                EXPECT_EQ(stream[1], 0x4F);
                // A final zero is taken as padding and excluded. For an 11-byte stream ending in
                // 0, end is 10, and bytes 8 and 9 must be FF D9.
                const std::size_t end = stream.back() == 0 ? stream.size() - 1 : stream.size();
                EXPECT_EQ(stream[end - 2], 0xFF);
                EXPECT_EQ(stream[end - 1], 0xD9);
            }
            // The decoder's info log on this logger shows the stream was decoded reversibly, not
            // just that the pixels happened to match.
            LogCapture capture("dcmtk.dcm2k");
            EXPECT_TRUE(reloaded.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
            EXPECT_TRUE(capture.Has(kInfo, "Reversible decoding process detected"));
            Bytes decoded = PixelBytes(reloaded);
            decoded.resize(size);
            // Both buffers are little-endian, so byte i+1 is the high byte. A 0x0FFF mask becomes
            // 0x0F there, clearing bits 12 to 15 in both copies before the comparison.
            if (bitsAllocated == 16 && c.mask != 0xFFFF) {
                for (std::size_t i = 0; i + 1 < size; i += 2) {
                    decoded[i + 1] &= c.mask >> 8;
                    original[i + 1] &= c.mask >> 8;
                }
            }
            EXPECT_TRUE(decoded == original);
        }
    }
}

// Decodes the encoder's raw codestreams with a separate decoder and compares each frame with the
// uncompressed source bytes. components and bytes tell Interleave how to pack the decoded planes.
TEST(J2KEncoder, IndependentDecoderReadsWhatWeEncode)
{
    CodecScope codecs;
    struct Case {
        const char* sample;
        int components, bytes;
    } cases[] = {{"CT_small.dcm", 1, 2}, {"SC_rgb_rle_2frame.dcm", 3, 1}, {"SC_rgb_rle_16bit_2frame.dcm", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        auto dataset = SampleDataset(c.sample);
        const Bytes original = PixelBytes(*dataset);
        EXPECT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
        const auto streams = Codestreams(*dataset);
        EXPECT_FALSE(streams.empty());
        if (streams.empty())
            continue;
        // The uncompressed bytes are split evenly across the streams. For a two-frame sample each
        // frame gets half.
        const std::size_t frameSize = original.size() / streams.size();
        for (std::size_t f = 0; f < streams.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            // Each codestream is decoded on its own as a bare codestream, then its component
            // planes are merged into per-pixel order to match DICOM interleaved layout.
            const Bytes decoded = Interleave(OpjDecompress(streams[f], "j2k"), c.components, c.bytes);
            EXPECT_EQ(decoded.size(), frameSize);
            if (decoded.size() != frameSize)
                continue;
            EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), original.begin() + f * frameSize));
        }
    }
}

// Each row gives input bits allocated, bits stored and signedness, followed by the expected SIZ
// precision, sign flag and Bits Allocated afterwards. The last row shows 8 stored bits in 16
// allocated coming back as 8 allocated.
TEST(J2KEncoder, BitsStoredBecomeThePrecision)
{
    CodecScope codecs;
    struct Case {
        std::uint16_t bitsAllocated, bitsStored, pixelRepresentation;
        int precision;
        bool isSigned;
        const char* bitsAllocatedAfter;
    } cases[] = {{16, 12, 0, 12, false, "16"},
                 {16, 12, 1, 12, true, "16"},
                 {16, 16, 1, 16, true, "16"},
                 {8, 8, 0, 8, false, "8"},
                 {16, 8, 0, 8, false, "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitsStored) + " in " + std::to_string(c.bitsAllocated));
        ImageShape shape;
        shape.bitsAllocated = c.bitsAllocated;
        shape.bitsStored = c.bitsStored;
        shape.pixelRepresentation = c.pixelRepresentation;
        auto dataset = MakeImage(shape, [](int, std::size_t i) { return i * 13; });
        EXPECT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
        const auto streams = Codestreams(*dataset);
        EXPECT_FALSE(streams.empty());
        if (streams.empty())
            continue;
        // The SIZ segment of the first codestream carries the component count, precision and
        // signedness. Bits Stored and High Bit must then agree with that precision, for example 12
        // and 11.
        const SizInfo siz = ReadSiz(streams[0]);
        EXPECT_EQ(siz.components, 1);
        EXPECT_EQ(siz.precision, c.precision);
        EXPECT_EQ(siz.isSigned, c.isSigned);
        EXPECT_EQ(Text(*dataset, DCM_BitsAllocated), c.bitsAllocatedAfter);
        EXPECT_EQ(Text(*dataset, DCM_BitsStored), std::to_string(c.precision));
        EXPECT_EQ(Text(*dataset, DCM_HighBit), std::to_string(c.precision - 1));
    }
}

// With ratio 20 the pixels change, so the dataset must become a new, derived instance that
// references the original and records the loss.
TEST(J2KEncoder, LossyCompressionRecordsTheLoss)
{
    CodecScope codecs;
    auto dataset = SampleDataset("CT_small.dcm");
    const Bytes original = PixelBytes(*dataset);
    const std::string uid = Text(*dataset, DCM_SOPInstanceUID);
    const std::string sopClass = Text(*dataset, DCM_SOPClassUID);
    const DJ2KRepresentationParameter ratio(20);
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000, &ratio).good());

    // The codestream is about a twentieth of the image.
    const auto streams = Codestreams(*dataset);
    ASSERT_EQ(streams.size(), 1u);
    // The bound is a fifteenth rather than a twentieth, which allows slack around the requested
    // ratio.
    EXPECT_LT(streams[0].size(), original.size() / 15);

    const std::string newUid = Text(*dataset, DCM_SOPInstanceUID);
    EXPECT_NE(newUid, uid);
    // 64 characters is the DICOM limit for a UID value. rfind with position 0 checks that the UID
    // starts with the root followed by a dot.
    EXPECT_LE(newUid.size(), 64u);
    EXPECT_EQ(newUid.rfind(QUENDRA_INSTANCE_UID_ROOT ".", 0), 0u);
    DcmItem* source = nullptr;
    // An item index of -1 asks DCMTK for the last item in the sequence, so the check holds even if
    // the sequence already had items.
    ASSERT_TRUE(dataset->findAndGetSequenceItem(DCM_SourceImageSequence, source, -1).good());
    EXPECT_EQ(Text(*source, DCM_ReferencedSOPInstanceUID), uid);
    EXPECT_EQ(Text(*source, DCM_ReferencedSOPClassUID), sopClass);
    DcmItem* purpose = nullptr;
    ASSERT_TRUE(source->findAndGetSequenceItem(DCM_PurposeOfReferenceCodeSequence, purpose).good());
    EXPECT_EQ(Text(*purpose, DCM_CodeValue), "121320");
    EXPECT_EQ(Text(*purpose, DCM_CodeMeaning), "Uncompressed predecessor");

    EXPECT_EQ(Text(*dataset, DCM_ImageType), "DERIVED");
    const std::string description = Text(*dataset, DCM_DerivationDescription);
    const std::string prefix = "JPEG 2000 irreversible (lossy), factor ";
    ASSERT_EQ(description.rfind(prefix, 0), 0u) << description;
    // atof reads the number after the fixed prefix. It must match the measured
    // original-to-codestream size ratio within 1%, and the ratio attribute must hold the same
    // text.
    const double measured = std::atof(description.c_str() + prefix.size());
    EXPECT_NEAR(measured, double(original.size()) / streams[0].size(), 0.01 * measured);
    EXPECT_EQ(Text(*dataset, DCM_LossyImageCompressionRatio), description.substr(prefix.size()));
    DcmItem* code = nullptr;
    // Again the last item is taken, so an existing derivation code isn't mistaken for the new one.
    ASSERT_TRUE(dataset->findAndGetSequenceItem(DCM_DerivationCodeSequence, code, -1).good());
    EXPECT_EQ(Text(*code, DCM_CodeValue), "113040");
    EXPECT_EQ(Text(*code, DCM_CodingSchemeDesignator), "DCM");
    EXPECT_EQ(Text(*code, DCM_CodeMeaning), "Lossy Compression");
    EXPECT_EQ(Text(*dataset, DCM_LossyImageCompression), "01");
    EXPECT_EQ(AllValues(*dataset, DCM_LossyImageCompressionMethod), "ISO_15444_1");

    // The uncompressed form no longer belongs to this dataset.
    DcmElement* element = nullptr;
    // After lossy encoding the uncompressed representation is dropped, so the decode below has to
    // go through the decoder.
    ASSERT_TRUE(dataset->findAndGetElement(DCM_PixelData, element).good());
    EXPECT_FALSE(static_cast<DcmPixelData*>(element)->hasRepresentation(EXS_LittleEndianExplicit));

    LogCapture capture("dcmtk.dcm2k");
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    // The decoder reports an irreversible stream here, the counterpart of the reversible message
    // in the lossless round trips.
    EXPECT_TRUE(capture.Has(kInfo, "Irreversible decoding process detected"));
    const Bytes decoded = PixelBytes(*dataset);
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_FALSE(decoded == original);
    // Close to the original: mean absolute error well below the signal's range.
    double error = 0;
    // Reads each pair of bytes as a little-endian signed 16-bit sample. A mean absolute difference
    // under 30 counts as close.
    for (std::size_t i = 0; i < original.size(); i += 2) {
        const int a = static_cast<Sint16>(original[i] | original[i + 1] << 8);
        const int b = static_cast<Sint16>(decoded[i] | decoded[i + 1] << 8);
        error += std::abs(a - b);
    }
    EXPECT_LT(error / (original.size() / 2), 30.0);
}

// Unlike the lossy case, lossless encoding leaves the uncompressed representation attached to the
// pixel data.
TEST(J2KEncoder, LosslessKeepsTheUncompressedForm)
{
    CodecScope codecs;
    auto dataset = SampleDataset("MR_small.dcm");
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
    DcmElement* element = nullptr;
    ASSERT_TRUE(dataset->findAndGetElement(DCM_PixelData, element).good());
    EXPECT_TRUE(static_cast<DcmPixelData*>(element)->hasRepresentation(EXS_LittleEndianExplicit));
}

// Rows read per case. With uidCreation 0, a new instance appears only for lossy output or
// Secondary Capture conversion. With 1, every row here gets one. With 2, only Secondary Capture
// conversion gives one. Source Image Sequence appears exactly when the UID changes.
TEST(J2KEncoder, NewInstanceByMode)
{
    struct Case {
        int uidCreation;
        bool convertToSC;
        int ratio;
        E_TransferSyntax xfer;
        bool newInstance;
    } cases[] = {
        {0, false, 1, EXS_JPEG2000, false},
        {1, false, 1, EXS_JPEG2000, true},
        {2, false, 1, EXS_JPEG2000, false},
        {0, true, 1, EXS_JPEG2000, true},
        {0, false, 20, EXS_JPEG2000, true},
        {1, false, 20, EXS_JPEG2000, true},
        {2, false, 20, EXS_JPEG2000, false},
        {2, true, 20, EXS_JPEG2000, true},
        {1, false, 20, EXS_JPEG2000LosslessOnly, true},
        {0, false, 20, EXS_JPEG2000LosslessOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("uid " + std::to_string(c.uidCreation) + " sc " + std::to_string(c.convertToSC) + " ratio " +
                     std::to_string(c.ratio) + " " + DcmXfer(c.xfer).getXferName());
        // The codec settings are scoped to this case, so each row registers the codecs with its
        // own UID and Secondary Capture modes.
        CodecScope codecs(c.uidCreation, true, 0, c.convertToSC);
        auto dataset = SampleDataset("MR_small.dcm");
        const std::string uid = Text(*dataset, DCM_SOPInstanceUID);
        const DJ2KRepresentationParameter ratio(c.ratio);
        EXPECT_TRUE(dataset->chooseRepresentation(c.xfer, &ratio).good());
        EXPECT_EQ(Text(*dataset, DCM_SOPInstanceUID) != uid, c.newInstance);
        EXPECT_EQ(dataset->tagExists(DCM_SourceImageSequence), c.newInstance);
        EXPECT_EQ(Text(*dataset, DCM_SOPClassUID) == UID_SecondaryCaptureImageStorage, c.convertToSC);
        // Loss depends only on ratio and syntax, not on the UID mode. Row {2,false,20} is lossy
        // yet keeps its UID.
        const bool lossy = c.ratio != 1 && c.xfer == EXS_JPEG2000;
        EXPECT_EQ(dataset->tagExists(DCM_LossyImageCompression), lossy);
    }
}

// An earlier lossy history is extended, not replaced: the old ratio stays as value 0, the new
// ratio is added as value 1, and the method list grows in step.
TEST(J2KEncoder, EarlierLossyCompressionIsKept)
{
    CodecScope codecs;
    auto dataset = SampleDataset("CT_small.dcm");
    dataset->putAndInsertString(DCM_LossyImageCompression, "01");
    dataset->putAndInsertString(DCM_LossyImageCompressionRatio, "8.5");
    dataset->putAndInsertString(DCM_LossyImageCompressionMethod, "ISO_10918_1");
    const DJ2KRepresentationParameter ratio(10);
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000, &ratio).good());
    EXPECT_EQ(Text(*dataset, DCM_LossyImageCompressionRatio, 0), "8.5");
    EXPECT_FALSE(Text(*dataset, DCM_LossyImageCompressionRatio, 1).empty());
    EXPECT_EQ(AllValues(*dataset, DCM_LossyImageCompressionMethod), "ISO_10918_1\\ISO_15444_1");

    // A ratio without a method: the method list is padded to the same number of values.
    auto other = SampleDataset("CT_small.dcm");
    other->putAndInsertString(DCM_LossyImageCompressionRatio, "8.5");
    ASSERT_TRUE(other->chooseRepresentation(EXS_JPEG2000, &ratio).good());
    EXPECT_EQ(AllValues(*other, DCM_LossyImageCompressionMethod), "\\ISO_15444_1");
}

// The 1100-character earlier description is kept after a space in brackets, but cut and ended with
// "...]" so the whole value is exactly 1024 characters.
TEST(J2KEncoder, LongDerivationDescriptionIsCut)
{
    CodecScope codecs;
    auto dataset = SampleDataset("MR_small.dcm");
    dataset->putAndInsertString(DCM_DerivationDescription, std::string(1100, 'x').c_str());
    const DJ2KRepresentationParameter ratio(10);
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000, &ratio).good());
    const std::string description = Text(*dataset, DCM_DerivationDescription);
    EXPECT_EQ(description.size(), 1024u);
    EXPECT_EQ(description.substr(1020), "...]");
    EXPECT_NE(description.find(" [xxx"), std::string::npos);
}

// Both photometric interpretations are refused with a specific error code and a logged error, and
// the target syntax stays unwritable. YBR_FULL_422 is built with three samples to match that
// interpretation.
TEST(J2KEncoder, RefusedImages)
{
    CodecScope codecs;
    for (const char* photometric : {"PALETTE COLOR", "YBR_FULL_422"}) {
        SCOPED_TRACE(photometric);
        ImageShape shape;
        shape.bitsAllocated = shape.bitsStored = 8;
        if (std::string(photometric) == "YBR_FULL_422")
            shape.samples = 3;
        shape.photometric = photometric;
        auto dataset = MakeImage(shape, [](int, std::size_t i) { return i; });
        LogCapture capture("dcmtk.dcm2k");
        const OFCondition status = dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr);
        EXPECT_TRUE(status == EJ2K_UnsupportedPhotometricInterpretation) << status.text();
        EXPECT_TRUE(capture.Has(kError, std::string("Unsupported photometric interpretation '") + photometric + "'"))
            << capture.Dump();
        EXPECT_FALSE(dataset->canWriteXfer(EXS_JPEG2000LosslessOnly));
    }
    // 32-bit samples are beyond what the codec writes.
    auto dose = SampleDataset("rtdose_1frame.dcm");
    const OFCondition status = dose->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr);
    EXPECT_TRUE(status == EJ2K_UnsupportedBitDepth) << status.text();
}

// An icon image nested in a sequence is encoded with the dataset. Only the top level may receive
// UID, derivation and lossy attributes.
TEST(J2KEncoder, NestedImageGetsNoInstanceAttributes)
{
    CodecScope codecs;
    auto dataset = SampleDataset("MR_small.dcm");
    ImageShape iconSpec;
    iconSpec.rows = iconSpec.columns = 8;
    iconSpec.bitsAllocated = iconSpec.bitsStored = 8;
    auto icon = MakeImage(iconSpec, [](int, std::size_t i) { return i * 3; });
    auto* item = new DcmItem();
    // With createCopy set, each element is a copy that the new item owns once inserted, and the
    // dataset owns the item once it is in the sequence.
    for (const DcmTagKey& key :
         {DCM_SamplesPerPixel, DCM_PhotometricInterpretation, DCM_Rows, DCM_Columns, DCM_BitsAllocated, DCM_BitsStored,
          DCM_HighBit, DCM_PixelRepresentation, DCM_PixelData}) {
        DcmElement* element = nullptr;
        ASSERT_TRUE(icon->findAndGetElement(key, element, OFFalse, OFTrue).good());
        item->insert(element);
    }
    ASSERT_TRUE(dataset->insertSequenceItem(DCM_IconImageSequence, item).good());
    const Bytes iconPixels = PixelBytes(*icon);

    const DJ2KRepresentationParameter ratio(10);
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000, &ratio).good());
    EXPECT_TRUE(dataset->tagExists(DCM_LossyImageCompression));
    for (const DcmTagKey& key : {DCM_SOPInstanceUID, DCM_ImageType, DCM_LossyImageCompression,
                                 DCM_DerivationDescription, DCM_SourceImageSequence})
        EXPECT_FALSE(item->tagExists(key)) << key.toString();
    // The icon's Bits Stored is still 8 after encoding.
    EXPECT_EQ(Text(*item, DCM_BitsStored), "8");
}

// 12 stored bits in 16 leave room above them. Bit 12 carries an overlay that must come out as
// separate Overlay Data, not be lost in the codestream.
TEST(J2KEncoder, OverlaysInHighBitsSurvive)
{
    CodecScope codecs;
    ImageShape shape;
    shape.rows = shape.columns = 16;
    shape.bitsStored = 12;
    auto dataset = MakeImage(shape, [](int, std::size_t i) { return i * 11; });
    // An overlay in bit 12 of the pixel data: the diagonal.
    std::vector<Uint16> words(16 * 16);
    // The low 12 bits hold the image value. Bit 12 is set where i % 17 == 0, which on a 16-wide
    // grid is indices 0, 17, 34 up to 255, that is row r, column r.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<Uint16>((i * 11) & 0x0FFF) | ((i % 17 == 0) ? 0x1000 : 0);
    // Replaces the pixel data MakeImage built with these words, so the high bit is present in the
    // encoder's input.
    dataset->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    const DcmTagKey overlayRows(0x6000, 0x0010), overlayColumns(0x6000, 0x0011), overlayType(0x6000, 0x0040),
        overlayOrigin(0x6000, 0x0050), overlayBitsAllocated(0x6000, 0x0100), overlayBitPosition(0x6000, 0x0102),
        overlayData(0x6000, 0x3000);
    dataset->putAndInsertUint16(overlayRows, 16);
    dataset->putAndInsertUint16(overlayColumns, 16);
    dataset->putAndInsertString(overlayType, "G");
    dataset->putAndInsertString(overlayOrigin, "1\\1");
    dataset->putAndInsertUint16(overlayBitsAllocated, 16);
    dataset->putAndInsertUint16(overlayBitPosition, 12);

    // Afterwards the overlay must be a separate 1-bit plane: Overlay Data exists, Bits Allocated
    // reads 1 and Bit Position reads 0.
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
    ASSERT_TRUE(dataset->tagExists(overlayData));
    EXPECT_EQ(Text(*dataset, overlayBitsAllocated), "1");
    EXPECT_EQ(Text(*dataset, overlayBitPosition), "0");
    const Uint8* bits = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(dataset->findAndGetUint8Array(overlayData, bits, &count).good());
    // 256 overlay bits pack into at least 32 bytes.
    ASSERT_GE(count, 32u);
    // Bits are read least significant first: pixel i is bit i % 8 of byte i / 8, so pixel 17 is
    // bit 1 of byte 2.
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ((bits[i / 8] >> (i % 8)) & 1, i % 17 == 0 ? 1 : 0) << i;
}
