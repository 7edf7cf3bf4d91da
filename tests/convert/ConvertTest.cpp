// Transfer-syntax conversion: every MR_small syntax into every lossless target decodes to the
// same pixels and can be written and read back; the log lines of the steps; the failure paths.

#include "Dicom/convert/DcmConvert.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace TestSupport;

namespace {

// The same MR image in six encodings: two little-endian forms, big-endian, RLE, JPEG-LS lossless
// and JPEG 2000 lossless.
const char* const kMrSources[] = {
    "MR_small.dcm",     "MR_small_implicit.dcm",         "MR_small_bigendian.dcm",
    "MR_small_RLE.dcm", "MR_small_jpeg_ls_lossless.dcm", "MR_small_jp2klossless.dcm",
};

// Ten targets, all of which can hold the MR image without loss of pixels.
const E_TransferSyntax kLosslessTargets[] = {
    EXS_LittleEndianImplicit, EXS_LittleEndianExplicit,
    EXS_BigEndianExplicit,    EXS_JPEGProcess14SV1,
    EXS_JPEGProcess14,        EXS_JPEGLSLossless,
    EXS_RLELossless,          EXS_DeflatedLittleEndianExplicit,
    EXS_JPEG2000LosslessOnly, EXS_JPEG2000,
};

class ConvertTest : public testing::Test {
protected:
    void SetUp() override { RegisterCodecs(); }
    Dicom::DcmCodecParams params; // defaults: JPEG 2000 ratio 1, JPEG sv 6 ...
};

} // namespace

TEST_F(ConvertTest, EveryMrSyntaxIntoEveryLosslessTargetKeepsThePixels)
{
    // The reference pixels come from the uncompressed sample. The size check, 64 × 64 samples of
    // two bytes (8192 bytes), guards against an empty decode matching another empty decode.
    auto reference = LoadSample("MR_small.dcm");
    const Bytes expected = DecodedPixels(*reference->getDataset());
    ASSERT_EQ(expected.size(), 64u * 64u * 2u);
    params.jpeg.sv = 1; // a predictor every lossless JPEG process accepts
    const DcmConvert converter("SCU-1");
    TempDir dir;

    for (const char* source : kMrSources) {
        for (const E_TransferSyntax target : kLosslessTargets) {
            const DcmXfer xfer(target);
            SCOPED_TRACE(std::string(source) + " -> " + xfer.getXferName());
            auto file = LoadSample(source);
            DcmDataset* dataset = file->getDataset();
            // Each source/target pair starts from a freshly loaded file, so a conversion never
            // sees an earlier conversion's representation.
            const OFCondition status = converter.convert(dataset, xfer, &params);
            EXPECT_TRUE(status.good()) << status.text();
            if (status.bad())
                continue;
            // Pixels are compared after decoding, so every lossless path must reproduce the
            // reference pixels byte for byte.
            EXPECT_TRUE(DecodedPixels(*dataset) == expected);

            // The dataset can be written in the target syntax and read back.
            const auto path = dir / "converted.dcm";
            // Writing in the target syntax and reading back checks that the converted
            // representation is actually usable in that syntax, not just present in memory.
            const OFCondition saved = file->saveFile(path.c_str(), target);
            EXPECT_TRUE(saved.good()) << saved.text();
            if (saved.bad())
                continue;
            auto reread = LoadDicomFile(path);
            EXPECT_EQ(reread->getDataset()->getOriginalXfer(), target);
            EXPECT_TRUE(DecodedPixels(*reread->getDataset()) == expected);
        }
    }
}

TEST_F(ConvertTest, TargetEqualToTheReceivedSyntaxIsLeftAlone)
{
    auto file = LoadSample("MR_small_RLE.dcm");
    DcmDataset* dataset = file->getDataset();
    // The current representation differs from the received one; the converter still does
    // nothing because it compares with the syntax the dataset arrived in.
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    LogCapture capture;
    EXPECT_TRUE(DcmConvert("SCU-2").convert(dataset, DcmXfer(EXS_RLELossless), &params).good());
    // No log records at all means the converter returned before logging anything, not even the
    // first info line.
    EXPECT_TRUE(capture.Records().empty()) << capture.Dump();
}

TEST_F(ConvertTest, EncapsulatedToEncapsulatedIsDecodedFirst)
{
    auto file = LoadSample("SC_rgb_jpeg_dcmtk.dcm");
    DcmDataset* dataset = file->getDataset();
    const Bytes before = DecodedPixels(*dataset);
    LogCapture capture;
    // JPEG Baseline to JPEG 2000 is a conversion between two compressed syntaxes.
    ASSERT_TRUE(DcmConvert("SCU-3").convert(dataset, DcmXfer(EXS_JPEG2000), &params).good()) << capture.Dump();

    const auto records = capture.Records();
    // At least five records are expected: the info line naming both syntaxes, the debug line for
    // the detour through Little Endian Explicit, the lossless choice, the success line and the
    // timing line.
    ASSERT_GE(records.size(), 5u) << capture.Dump();
    EXPECT_EQ(records[0].level, kInfo);
    EXPECT_EQ(records[0].message, "SCU-3: Convert dataset: '1.2.840.10008.1.2.4.50/JPEG Baseline -> "
                                  "'1.2.840.10008.1.2.4.91/JPEG 2000 (Lossless or Lossy)");
    EXPECT_TRUE(
        capture.Has(kDebug, "SCU-3: Convert to 'Little Endian Explicit' first (direct transcoding not supported)"));
    EXPECT_TRUE(capture.Has(kDebug, "SCU-3: Conversion is lossless"));
    EXPECT_TRUE(
        capture.Has(kDebug, "SCU-3: Conversion to 1.2.840.10008.1.2.4.91/JPEG 2000 (Lossless or Lossy) successful"));
    // The timing flag ends up reflecting the last info record starting with "Converted in", which
    // must also carry a compression ratio.
    bool timing = false;
    for (const auto& record : records)
        if (record.level == kInfo && record.message.rfind("SCU-3: Converted in ", 0) == 0)
            timing = record.message.find(" seconds, compression ratio 1:") != std::string::npos;
    EXPECT_TRUE(timing) << capture.Dump();
    // Ratio 1 is reversible: the decoded pixels are those of the JPEG image.
    EXPECT_TRUE(DecodedPixels(*dataset) == before);
}

TEST_F(ConvertTest, ParameterChoiceByTarget)
{
    params.jpeg.quality = 75;
    params.jpeg2000.ratio = 10;
    params.jpegls.deviation = 3;
    // Each case pairs a target with the single debug line naming its lossy or lossless choice. A
    // null means the target reports no such line.
    struct Case {
        E_TransferSyntax target;
        const char* line; // the DEBUG choice line after the name, or null for none
    } cases[] = {
        {EXS_JPEGProcess1, ": Conversion is lossy (JPEG quality 75)"},
        {EXS_JPEGProcess14SV1, ": Conversion is lossless"},
        {EXS_JPEGLSLossless, ": Conversion is lossless"},
        {EXS_JPEGLSLossy, ": Conversion is lossy"},
        {EXS_JPEG2000, ": Conversion is lossy (JPEG 2000 ratio ~1:10)"},
        {EXS_JPEG2000LosslessOnly, nullptr},
        {EXS_RLELossless, nullptr},
        {EXS_DeflatedLittleEndianExplicit, nullptr},
        {EXS_BigEndianExplicit, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DcmXfer(c.target).getXferName());
        // Each target runs with and without parameters. With a null parameter pointer no choice
        // line is logged for any target, and the conversion must still succeed.
        for (const bool withParams : {true, false}) {
            SCOPED_TRACE(withParams ? "with parameters" : "without parameters");
            auto file = LoadSample("SC_rgb_small_odd.dcm");
            LogCapture capture;
            const OFCondition status =
                DcmConvert("FORWARD-4").convert(file->getDataset(), DcmXfer(c.target), withParams ? &params : nullptr);
            EXPECT_TRUE(status.good()) << status.text() << capture.Dump();
            // Counting every debug line that starts with "Conversion is " checks that exactly one
            // choice is reported, not just that the expected one appears.
            int choiceLines = 0;
            for (const auto& record : capture.Records())
                if (record.level == kDebug && record.message.rfind("FORWARD-4: Conversion is ", 0) == 0)
                    ++choiceLines;
            if (withParams && c.line != nullptr) {
                EXPECT_EQ(choiceLines, 1);
                EXPECT_TRUE(capture.Has(kDebug, std::string("FORWARD-4") + c.line)) << capture.Dump();
            } else {
                EXPECT_EQ(choiceLines, 0) << capture.Dump();
            }
        }
    }
}

TEST_F(ConvertTest, LossyJpegUsesTheConfiguredQuality)
{
    // The lambda changes the fixture's params each time it is called, then returns the dataset's
    // encoded length in lossy JPEG with explicit lengths. Quality 10 must produce fewer bytes than
    // quality 100.
    auto sizeAt = [&](int quality) {
        params.jpeg.quality = quality;
        auto file = LoadSample("SC_rgb_small_odd.dcm");
        EXPECT_TRUE(DcmConvert("SCU-5").convert(file->getDataset(), DcmXfer(EXS_JPEGProcess1), &params).good());
        return file->getDataset()->calcElementLength(EXS_JPEGProcess1, EET_ExplicitLength);
    };
    EXPECT_LT(sizeAt(10), sizeAt(100));
}

TEST_F(ConvertTest, CodecFailureIsReportedAndReturned)
{
    // JPEG-LS holds at most 16 bits per sample; the dose grid has 32.
    auto file = LoadSample("rtdose_1frame.dcm");
    LogCapture capture;
    // The rtdose sample's samples are wider than JPEG-LS can hold, so the codec fails. The failure
    // status is both returned and included in the error log line.
    const OFCondition status = DcmConvert("SCU-6").convert(file->getDataset(), DcmXfer(EXS_JPEGLSLossless), &params);
    ASSERT_TRUE(status.bad());
    EXPECT_TRUE(
        capture.Has(kError, std::string("SCU-6: Conversion to 1.2.840.10008.1.2.4.80/JPEG-LS Lossless failed (") +
                                status.text() + ")"))
        << capture.Dump();
}

TEST_F(ConvertTest, CompressionRatioIsTargetOverSource)
{
    // A dataset made in memory has no received syntax and no length in it: the ratio is 1.
    auto sample = LoadSample("MR_small.dcm");
    // A dataset built in memory has no pixel data and no received syntax. The ratio is still
    // printed, as 1:something.
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    dataset.putAndInsertString(DCM_PatientName, "DOE^JOHN");
    LogCapture capture;
    ASSERT_TRUE(DcmConvert("SCU-7").convert(&dataset, DcmXfer(EXS_LittleEndianExplicit), &params).good());
    bool sawRatio = false;
    for (const auto& record : capture.Records())
        if (record.message.rfind("SCU-7: Converted in ", 0) == 0) {
            sawRatio = true;
            EXPECT_NE(record.message.find("compression ratio 1:"), std::string::npos);
        }
    EXPECT_TRUE(sawRatio) << capture.Dump();

    // RLE of MR_small shrinks it: the ratio printed is below 1.
    capture.Clear();
    ASSERT_TRUE(DcmConvert("SCU-8").convert(sample->getDataset(), DcmXfer(EXS_RLELossless), &params).good());
    for (const auto& record : capture.Records())
        if (record.message.rfind("SCU-8: Converted in ", 0) == 0) {
            const auto at = record.message.find("ratio 1:");
            ASSERT_NE(at, std::string::npos);
            // The offset of 8 skips the text "ratio 1:". For example, a line ending "ratio 1:0.6"
            // parses as 0.6, which is below 1.0 because the target is smaller than the source.
            EXPECT_LT(std::stod(record.message.substr(at + 8)), 1.0) << record.message;
        }
}

TEST(XferText, UidSlashName)
{
    // Both XferText and streaming a DcmXfer print the UID and the syntax name separated by a
    // slash.
    EXPECT_EQ(XferText(DcmXfer(EXS_JPEG2000)), "1.2.840.10008.1.2.4.91/JPEG 2000 (Lossless or Lossy)");
    std::ostringstream out;
    out << DcmXfer(EXS_LittleEndianImplicit);
    EXPECT_EQ(out.str(), "1.2.840.10008.1.2/Little Endian Implicit");
}
