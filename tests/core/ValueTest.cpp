// Element values, Bits Stored and SOP UIDs on pydicom's sample files.

#include "Dicom/core/DcmUtils.h"
#include "support/DicomFiles.h"

#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmnet/cond.h>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// The loaded file is kept in file_ so that the dataset pointer Load returns stays valid. A later
// Load replaces the file and destroys the dataset returned before it.
class SampleDataset : public ::testing::Test {
protected:
    DcmDataset* Load(const std::string& name)
    {
        file_ = LoadSample(name);
        return file_->getDataset();
    }
    std::unique_ptr<DcmFileFormat> file_;
};

// nested lets getStringValue search sequence items as well as the top level; status is the
// expected OFCondition text.
struct ReadCase {
    DcmTagKey key;
    bool nested;
    const char* status;
    const char* value; // expected out text ("<unchanged>" when it keeps its old value)
};

TEST_F(SampleDataset, GetStringValueTable)
{
    DcmDataset* dataset = Load("CT_small.dcm");
    // Every failure leaves the out text alone, and so does an element that is present with no
    // value. A key that is only in items is found only with nested set, and a sequence element is
    // refused as an illegal call.
    const ReadCase cases[] = {
        {DCM_PatientName, false, "Normal", "CompressedSamples^CT1"},
        {DCM_ImageType, false, "Normal", "ORIGINAL\\PRIMARY\\AXIAL"},
        {DCM_Rows, false, "Normal", "128"}, // US as decimal text
        {DCM_BitsStored, false, "Normal", "16"},
        {DCM_KVP, false, "Normal", "120"}, // DS
        {DCM_SOPClassUID, false, "Normal", "1.2.840.10008.5.1.4.1.1.2"},
        {DCM_AccessionNumber, false, "Normal", "<unchanged>"}, // present, no value
        {DCM_TypeOfPatientID, false, "Tag not found", "<unchanged>"},
        {DCM_TypeOfPatientID, true, "Normal", "TEXT"},                   // only in the items
        {DCM_PatientID, true, "Normal", "1CT1"},                         // the top level comes first
        {DcmTagKey(0x0009, 0x1001), false, "Invalid VR", "<unchanged>"}, // unknown private
        {Dicom::kNoTagKey, false, "Invalid tag", "<unchanged>"},
        {DCM_OtherPatientIDsSequence, false, "Illegal call, perhaps wrong parameters", "<unchanged>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key.toString() << (c.nested ? " (nested)" : ""));
        // This starting value makes any call that does not write visible.
        std::string value = "<unchanged>";
        const OFCondition status = Dicom::getStringValue(dataset, c.key, value, c.nested);
        EXPECT_STREQ(status.text(), c.status) << c.key.toString();
        EXPECT_EQ(value, c.value) << c.key.toString();
    }
    std::string value;
    EXPECT_EQ(Dicom::getStringValue(nullptr, DCM_PatientName, value, false), EC_IllegalParameter);
}

TEST_F(SampleDataset, PutStringValueThenReadBack)
{
    DcmDataset* dataset = Load("MR_small.dcm");
    // Deleting the element first makes the first put create it, whatever the sample held.
    dataset->findAndDeleteElement(DCM_AccessionNumber);
    // Created when absent.
    ASSERT_TRUE(Dicom::putStringValue(dataset, DCM_AccessionNumber, "A-1", false).good());
    // Present and replace not set: the old value stays.
    EXPECT_EQ(Dicom::putStringValue(dataset, DCM_AccessionNumber, "A-2", false), EC_DoubledTag);
    std::string value;
    ASSERT_TRUE(Dicom::getStringValue(dataset, DCM_AccessionNumber, value, false).good());
    EXPECT_EQ(value, "A-1");
    // Replaced; text VRs, numbers and multi-valued texts.
    struct {
        DcmTagKey key;
        const char* text;
    } const writes[] = {
        {DCM_AccessionNumber, "A-2"},          {DCM_PatientName, "DOE^JANE"}, {DCM_Rows, "512"},
        {DCM_ImageType, "DERIVED\\SECONDARY"}, {DCM_StudyDescription, ""},
    };
    // Each write uses replace set to true and is read back. An empty text leaves the read's out
    // value at "old", as for any element without a value.
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << w.key.toString() << " = '" << w.text << "'");
        const OFCondition put = Dicom::putStringValue(dataset, w.key, w.text, true);
        EXPECT_TRUE(put.good()) << put.text();
        if (put.bad())
            continue;
        value = "old";
        EXPECT_TRUE(Dicom::getStringValue(dataset, w.key, value, false).good());
        EXPECT_EQ(value, *w.text ? w.text : "old") << w.key.toString();
    }
    // Reading Rows with the toolkit's own Uint16 getter shows that the text "512" was stored as a
    // number.
    Uint16 rows = 0;
    dataset->findAndGetUint16(DCM_Rows, rows);
    EXPECT_EQ(rows, 512);

    EXPECT_EQ(Dicom::putStringValue(nullptr, DCM_PatientName, "x", true), EC_IllegalParameter);
    EXPECT_EQ(Dicom::putStringValue(dataset, Dicom::kNoTagKey, "x", true), EC_InvalidTag);
    // A text that is not a number cannot be put into a US element.
    EXPECT_TRUE(Dicom::putStringValue(dataset, DCM_Rows, "not a number", true).bad());
}

TEST_F(SampleDataset, BitsStored)
{
    // Bits Stored reads as 0 when there is no dataset, when the element is absent and when it is
    // empty.
    EXPECT_EQ(Dicom::getBitsStored(Load("CT_small.dcm")), 16);
    EXPECT_EQ(Dicom::getBitsStored(Load("JPGExtended.dcm")), 12);
    EXPECT_EQ(Dicom::getBitsStored(Load("rtplan.dcm")), 0); // no pixel data at all
    EXPECT_EQ(Dicom::getBitsStored(nullptr), 0);
    DcmDataset empty;
    empty.insertEmptyElement(DCM_BitsStored);
    EXPECT_EQ(Dicom::getBitsStored(&empty), 0);
}

TEST_F(SampleDataset, SopUids)
{
    // The starting values show that both outputs are overwritten.
    std::string cls = "x", inst = "y";
    DcmDataset* dataset = Load("CT_small.dcm");
    EXPECT_TRUE(Dicom::getSopUids(dataset, cls, inst).good());
    EXPECT_EQ(cls, "1.2.840.10008.5.1.4.1.1.2");
    EXPECT_EQ(inst, "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322");

    // 64 characters is the longest instance UID accepted; a 65-character one fails with
    // NET_EC_InvalidSOPInstanceUID, and so does a missing one.
    const std::string uid64(64, '1'), uid65(65, '1');
    dataset->putAndInsertString(DCM_SOPInstanceUID, uid64.c_str());
    EXPECT_TRUE(Dicom::getSopUids(dataset, cls, inst).good());
    dataset->putAndInsertString(DCM_SOPInstanceUID, uid65.c_str());
    EXPECT_EQ(Dicom::getSopUids(dataset, cls, inst), NET_EC_InvalidSOPInstanceUID);
    EXPECT_EQ(inst, uid65); // what was read is given back anyway
    dataset->findAndDeleteElement(DCM_SOPInstanceUID);
    EXPECT_EQ(Dicom::getSopUids(dataset, cls, inst), NET_EC_InvalidSOPInstanceUID);

    // A valid instance UID is put back so that the next failure comes from the class UID alone;
    // the missing class is given back as "".
    dataset->putAndInsertString(DCM_SOPInstanceUID, "1.2.3");
    dataset->findAndDeleteElement(DCM_SOPClassUID);
    EXPECT_EQ(Dicom::getSopUids(dataset, cls, inst), NET_EC_InvalidSOPClassUID);
    EXPECT_EQ(cls, "");
    EXPECT_EQ(inst, "1.2.3");
    EXPECT_STREQ(Dicom::getSopUids(dataset, cls, inst).text(), "Invalid SOP Class UID");

    // With no dataset the outputs are cleared, as the empty instance text shows.
    EXPECT_EQ(Dicom::getSopUids(nullptr, cls, inst), EC_IllegalParameter);
    EXPECT_EQ(inst, "");
}

} // namespace
