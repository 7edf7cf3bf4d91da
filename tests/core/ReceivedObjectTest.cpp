// A received object's forms: one only scanned has no dataset until it is read after all, and then
// has the one the toolkit reads from its bytes; kept bytes can be let go, never taken up again.

#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/ReceivedObject.h"

#include "support/DicomFiles.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

using Dicom::ReceivedObject;
using Form = Dicom::ReceivedObject::Form;

// What a scanned object is made of cannot pass for a dataset: nothing that converts, encodes or
// changes a dataset can be handed it.
static_assert(!std::is_convertible_v<const Dicom::ObjectBytes&, const DcmItem&>);
static_assert(!std::is_convertible_v<const Dicom::ObjectBytes*, const DcmItem*>);
static_assert(!std::is_convertible_v<const ReceivedObject&, const DcmItem&>);

namespace {

constexpr const char* kInstance = "1.2.826.0.1.3680043.2.1143.21.1";

} // namespace

TEST(ReceivedObject, FormsOnlyGoDown)
{
    const std::vector<uint8_t> bytes =
        TestSupport::NestedDatasetBytes(3, EXS_LittleEndianExplicit, true, UID_SecondaryCaptureImageStorage, kInstance);
    Dicom::ObjectBytes asReceived;
    asReceived.bytes = bytes;
    asReceived.transferSyntax = EXS_LittleEndianExplicit;
    asReceived.sopClassUid = UID_SecondaryCaptureImageStorage;
    asReceived.sopInstanceUid = kInstance;

    ReceivedObject object = ReceivedObject::Scanned(asReceived);
    EXPECT_EQ(object.Dataset(), nullptr);
    ASSERT_NE(object.AsReceived(), nullptr);
    EXPECT_EQ(object.AsReceived()->bytes.data(), bytes.data());
    EXPECT_TRUE(object.LimitTo(Form::Scanned).good());
    EXPECT_EQ(object.GetForm(), Form::Scanned);

    // Read after all: the dataset of a whole read, the bytes still kept.
    ASSERT_TRUE(object.LimitTo(Form::ReadKept).good());
    EXPECT_EQ(object.GetForm(), Form::ReadKept);
    ASSERT_NE(object.Dataset(), nullptr);
    EXPECT_EQ(TestSupport::Text(*object.Dataset(), DCM_SOPInstanceUID), kInstance);
    EXPECT_EQ(Dicom::SequenceNesting(*object.Dataset()), 3);
    EXPECT_EQ(object.Dataset()->getOriginalXfer(), EXS_LittleEndianExplicit);
    EXPECT_EQ(object.AsReceived()->bytes.size(), bytes.size());

    // Let go, and never taken up again.
    ASSERT_TRUE(object.LimitTo(Form::Read).good());
    EXPECT_EQ(object.GetForm(), Form::Read);
    EXPECT_EQ(object.AsReceived(), nullptr);
    EXPECT_TRUE(object.LimitTo(Form::Scanned).good());
    EXPECT_EQ(object.GetForm(), Form::Read);
    EXPECT_NE(object.Dataset(), nullptr);

    // Bytes that cannot be read leave a scanned object as it was, with the reason.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    asReceived.bytes = cut;
    ReceivedObject broken = ReceivedObject::Scanned(asReceived);
    EXPECT_TRUE(broken.LimitTo(Form::Read).bad());
    EXPECT_EQ(broken.GetForm(), Form::Scanned);
    EXPECT_EQ(broken.Dataset(), nullptr);

    // A read dataset keeps bytes only in a syntax they can go out in as they are.
    Dicom::BoundedDatasetParser parser(EXS_LittleEndianExplicit);
    parser.Stream().write(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    ASSERT_EQ(parser.Finish(), Dicom::BoundedDatasetParser::Result::Parsed);
    ReceivedObject kept = ReceivedObject::ReadKept(parser.Release(), bytes);
    EXPECT_EQ(kept.GetForm(), Form::ReadKept);
    EXPECT_EQ(kept.AsReceived()->sopInstanceUid, kInstance);
    auto deflated = TestSupport::LoadSampleDataset("image_dfl.dcm");
    ASSERT_EQ(deflated->getOriginalXfer(), EXS_DeflatedLittleEndianExplicit);
    EXPECT_EQ(ReceivedObject::ReadKept(std::move(deflated), bytes).GetForm(), Form::Read);
    EXPECT_EQ(ReceivedObject::ReadKept(TestSupport::LoadSampleDataset("CT_small.dcm"), {}).GetForm(), Form::Read);
}
