// Codec and representation parameters, module conditions and the OpenJPEG message handlers.

#include "dcmj2k/DJ2KCodecParameter.h"
#include "dcmj2k/DJ2KCommon.h"
#include "dcmj2k/DJ2KRepresentationParameter.h"
#include "support/LogCapture.h"

#include <dcmtk/dcmjpeg/djrplol.h>

#include <gtest/gtest.h>

#include <memory>

using namespace TestSupport;

// Equality depends only on the class and the ratio, so two separately built objects with ratio 10
// compare equal and ratio 1 differs.
TEST(J2KParameters, RepresentationParametersCompareByClassAndRatio)
{
    const DJ2KRepresentationParameter ten(10), otherTen(10), one(1);
    EXPECT_TRUE(ten == otherTen);
    EXPECT_FALSE(ten == one);
    // Another class never compares equal, whatever its fields.
    const DJ2KRepresentationParameter lossyOne(1);
    const DJ_RPLossless jpegLossless(1, 0);
    // The operator is called explicitly from each side, so each class's own operator== is checked
    // against an object of the other class.
    EXPECT_FALSE(lossyOne.operator==(jpegLossless));
    EXPECT_FALSE(jpegLossless.operator==(lossyOne));

    // clone returns a new heap object that the unique_ptr deletes; className and getRatio show
    // that the copy keeps its dynamic type and its ratio.
    std::unique_ptr<DcmRepresentationParameter> copy(ten.clone());
    EXPECT_STREQ(copy->className(), "DJ2KRepresentationParameter");
    EXPECT_EQ(static_cast<DJ2KRepresentationParameter&>(*copy).getRatio(), 10);
    EXPECT_TRUE(*copy == ten);
}

TEST(J2KParameters, CodecParameterConstructorsAndClone)
{
    // The four arguments are, in order, fragment size, offset table creation, UID creation and
    // getConvertToSC; ignoreOffsetTable stays false in this form.
    const DJ2KCodecParameter encoder(16, OFFalse, 2, OFTrue);
    EXPECT_EQ(encoder.getFragmentSize(), 16u);
    EXPECT_FALSE(encoder.getCreateOffsetTable());
    EXPECT_EQ(encoder.getUIDCreation(), 2);
    EXPECT_TRUE(encoder.getConvertToSC());
    EXPECT_FALSE(encoder.ignoreOffsetTable());

    // The two-argument form takes UID creation and the ignore-offset-table flag; it gives fragment
    // size 0, offset table creation on and conversion off.
    const DJ2KCodecParameter decoder(1, OFTrue);
    EXPECT_EQ(decoder.getFragmentSize(), 0u);
    EXPECT_TRUE(decoder.getCreateOffsetTable());
    EXPECT_EQ(decoder.getUIDCreation(), 1);
    EXPECT_FALSE(decoder.getConvertToSC());
    EXPECT_TRUE(decoder.ignoreOffsetTable());

    std::unique_ptr<DcmCodecParameter> copy(encoder.clone());
    EXPECT_STREQ(copy->className(), "DJ2KCodecParameter");
    const auto& c = static_cast<const DJ2KCodecParameter&>(*copy);
    EXPECT_EQ(c.getFragmentSize(), 16u);
    EXPECT_FALSE(c.getCreateOffsetTable());
    EXPECT_EQ(c.getUIDCreation(), 2);
    EXPECT_TRUE(c.getConvertToSC());
}

TEST(J2KParameters, ModuleConditions)
{
    struct Case {
        OFCondition condition;
        unsigned short code;
        const char* text;
    } cases[] = {
        {EJ2K_UnsupportedPhotometricInterpretation, 1,
         "Unsupported photometric interpretation for JPEG2000 compression"},
        {EJ2K_UnsupportedBitDepth, 2, "Unsupported bit depth in JPEG2000 transfer syntax"},
        {EJ2K_CannotComputeNumberOfFragments, 3, "Cannot compute number of fragments for JPEG2000 frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // All three conditions share module 1024 and error status, and only their codes 1 to 3 set
        // them apart.
        EXPECT_EQ(c.condition.module(), 1024);
        EXPECT_EQ(c.condition.code(), c.code);
        EXPECT_EQ(c.condition.status(), OF_error);
        EXPECT_STREQ(c.condition.text(), c.text);
    }
}

TEST(J2KParameters, OpenJpegMessagesBecomeOneLogLine)
{
    // Captures records of the "dcmtk.dcm2k" logger, where the handlers write.
    LogCapture capture("dcmtk.dcm2k");
    // Newlines are dropped, not replaced, so "first line\nsecond line\n" logs "first linesecond
    // line"; the empty and null messages log nothing, so five calls give three records, and the
    // info handler logs at debug level.
    error_callback("first line\nsecond line\n", nullptr);
    warning_callback("careful\n", nullptr);
    info_callback("note", nullptr);
    error_callback("", nullptr);
    error_callback(nullptr, nullptr);
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 3u) << capture.Dump();
    EXPECT_TRUE(capture.Has(kError, "JPEG2000: first linesecond line"));
    EXPECT_TRUE(capture.Has(kWarn, "JPEG2000: careful"));
    EXPECT_TRUE(capture.Has(kDebug, "JPEG2000: note"));
}
