// Registering the JPEG 2000 codecs with the toolkit and removing them again.

#include "dcmj2k/DJ2KDecoderRegistration.h"
#include "dcmj2k/DJ2KEncoderRegistration.h"
#include "dcmj2k/DJ2KRepresentationParameter.h"
#include "J2KTestUtil.h"
#include "common/UidRoot.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

using namespace J2KTest;
using namespace TestSupport;

namespace {

bool Decodes()
{
    // Succeeds only while a decoder is registered, because the sample must be decoded to reach
    // explicit little endian.
    auto file = LoadSample("MR_small_jp2klossless.dcm");
    return file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good();
}

bool Encodes(E_TransferSyntax xfer)
{
    // Converts an uncompressed sample, so success means an encoder for xfer is registered.
    auto file = LoadSample("MR_small.dcm");
    return file->getDataset()->chooseRepresentation(xfer, nullptr).good();
}

} // namespace

TEST(J2KRegistration, RegisteringTwiceLeavesOneCodecAndCleanupRemovesIt)
{
    // Cleanup with nothing registered must be harmless, and it leaves no codec behind whatever an
    // earlier test registered.
    DJ2KDecoderRegistration::cleanup(); // nothing registered: does nothing
    DJ2KEncoderRegistration::cleanup();
    EXPECT_FALSE(Decodes());
    EXPECT_FALSE(Encodes(EXS_JPEG2000LosslessOnly));

    DJ2KDecoderRegistration::registerCodecs(0, OFFalse);
    // A second registration with other settings must not add a second codec; the next test shows
    // that it does not change the first one's settings either.
    DJ2KDecoderRegistration::registerCodecs(1, OFTrue);
    DJ2KEncoderRegistration::registerCodecs(0, OFTrue, 0, OFFalse);
    DJ2KEncoderRegistration::registerCodecs(0, OFTrue, 0, OFFalse);
    EXPECT_TRUE(Decodes());
    EXPECT_TRUE(Encodes(EXS_JPEG2000LosslessOnly));
    // One encoder registration serves both the lossless-only and the general JPEG 2000 syntax.
    EXPECT_TRUE(Encodes(EXS_JPEG2000));

    // One cleanup each removes everything that was registered.
    DJ2KDecoderRegistration::cleanup();
    DJ2KEncoderRegistration::cleanup();
    EXPECT_FALSE(Decodes());
    EXPECT_FALSE(Encodes(EXS_JPEG2000LosslessOnly));
    EXPECT_FALSE(Encodes(EXS_JPEG2000));
}

TEST(J2KRegistration, SettingsReachTheCodecsAndChangeOnlyByRegisteringAgain)
{
    // Decoder with UID creation "always": the decoded object is a new instance.
    DJ2KDecoderRegistration::registerCodecs(1, OFFalse);
    {
        auto file = LoadSample("MR_small_jp2klossless.dcm");
        const std::string uid = Text(*file->getDataset(), DCM_SOPInstanceUID);
        ASSERT_TRUE(file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        const std::string newUid = Text(*file->getDataset(), DCM_SOPInstanceUID);
        EXPECT_NE(newUid, uid);
        // rfind from position 0 is a prefix test: the new UID must begin with the root followed by
        // a dot.
        EXPECT_EQ(newUid.rfind(QUENDRA_INSTANCE_UID_ROOT ".", 0), 0u);
        EXPECT_TRUE(file->getDataset()->tagExists(DCM_SourceImageSequence));
    }
    // A second registration with other settings changes nothing.
    DJ2KDecoderRegistration::registerCodecs(0, OFFalse);
    {
        auto file = LoadSample("MR_small_jp2klossless.dcm");
        const std::string uid = Text(*file->getDataset(), DCM_SOPInstanceUID);
        ASSERT_TRUE(file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        // The UID still changes, so the setting of 1 from the first registration is still in
        // force.
        EXPECT_NE(Text(*file->getDataset(), DCM_SOPInstanceUID), uid);
    }
    // Only after cleanup does registering with 0 take effect, and the decoded object keeps its
    // UID.
    DJ2KDecoderRegistration::cleanup();
    DJ2KDecoderRegistration::registerCodecs(0, OFFalse);
    {
        auto file = LoadSample("MR_small_jp2klossless.dcm");
        const std::string uid = Text(*file->getDataset(), DCM_SOPInstanceUID);
        ASSERT_TRUE(file->getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        EXPECT_EQ(Text(*file->getDataset(), DCM_SOPInstanceUID), uid);
    }
    DJ2KDecoderRegistration::cleanup();

    // Encoder: 1 KB fragments with or without the offset table.
    for (const bool offsetTable : {true, false}) {
        SCOPED_TRACE(offsetTable);
        // A fragment size of 1 gives fragments of at most 1024 bytes, as the loop below checks.
        DJ2KEncoderRegistration::registerCodecs(1, offsetTable, 0, OFFalse);
        auto file = LoadSample("CT_small.dcm");
        DcmDataset& dataset = *file->getDataset();
        ASSERT_TRUE(dataset.chooseRepresentation(EXS_JPEG2000LosslessOnly, nullptr).good());
        DcmElement* element = nullptr;
        ASSERT_TRUE(dataset.findAndGetElement(DCM_PixelData, element).good());
        DcmPixelSequence* sequence = nullptr;
        auto* pixelData = static_cast<DcmPixelData*>(element);
        ASSERT_TRUE(pixelData->getEncapsulatedRepresentation(EXS_JPEG2000LosslessOnly, nullptr, sequence).good());
        // Item 0 is the offset table, so more than three items means the frame was split into at
        // least three fragments.
        ASSERT_GT(sequence->card(), 3u);
        for (unsigned long i = 1; i < sequence->card(); ++i) {
            DcmPixelItem* item = nullptr;
            ASSERT_TRUE(sequence->getItem(item, i).good());
            EXPECT_LE(item->getLength(), 1024u);
        }
        DcmPixelItem* table = nullptr;
        ASSERT_TRUE(sequence->getItem(table, 0).good());
        // Item 0 is the basic offset table: 4 bytes, a single 32-bit offset for the one frame,
        // when it is created, and empty otherwise.
        EXPECT_EQ(table->getLength(), offsetTable ? 4u : 0u);
        // Cleanup inside the loop is needed because registering again would keep the first
        // iteration's offset table setting.
        DJ2KEncoderRegistration::cleanup();
    }
}
