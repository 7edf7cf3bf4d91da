// The find and move SCUs against dcmqrscp with a small database of pydicom's samples, and a
// storescp as move destination.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Dicom/scu/DcmFindScu.h"
#include "Dicom/scu/DcmMoveScu.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "support/QrArchive.h"
#include "common/RouterLog.h"
#include "ScuTestHelpers.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ScuTest;
namespace fs = std::filesystem;

namespace {

// These samples are loaded into the archive. The find test expects one study per sample, so the
// three must carry different Study Instance UIDs.
const char* const kSamples[] = {"CT_small.dcm", "MR_small.dcm", "rtplan.dcm"};

// Reads one element as text. A file that fails to load, or lacks the element, gives an empty
// string.
std::string ElementOf(const fs::path& file, const DcmTagKey& tag)
{
    DcmFileFormat format;
    OFString value;
    if (format.loadFile(file.c_str()).good())
        format.getDataset()->findAndGetOFString(tag, value);
    return value.c_str();
}

class QrScu : public ::testing::Test {
protected:
    // The sink is started first so that its port can be registered as the move destination "SINK".
    // "DOWN" gets a free port nobody listens on. Both destinations are added before the archive
    // starts, and the SCUs' destination is then pointed at the archive's port.
    void SetUp() override
    {
        ASSERT_TRUE(sink_.Start("SINK"));
        archive_.AddDestination("SINK", sink_.Port());
        archive_.AddDestination("DOWN", FreePort()); // nothing listens there
        std::vector<fs::path> files;
        for (const char* name : kSamples)
            files.push_back(SamplePath(name));
        ASSERT_TRUE(archive_.Start(files)) << archive_.Diagnostics();
        destination_ = Entity("QRSCP").Local(archive_.Port());
    }

    template <typename Scu>
    void Init(Scu& scu)
    {
        // Every SCU in this fixture uses the same source parameters, which propose Verification,
        // Study Root FIND and Study Root MOVE with Implicit VR Little Endian.
        ASSERT_TRUE(scu.Init(source_.get(), "ROUTER", &destination_, "", {}, "", "", "", 16384, 10, 10).good());
    }

    // Runs the exchange on a relay thread and takes the records here, as the SCP does.
    template <typename Scu, typename Exchange>
    auto Relay(Scu& scu, Exchange exchange)
    {
        // The relay thread fills result, and it is joined inside ScuTest::Relay before the check
        // below reads result.
        OFCondition result;
        auto records = ScuTest::Relay(scu, exchange, result);
        EXPECT_TRUE(result.good()) << result.text();
        return records;
    }

    std::vector<std::unique_ptr<DcmMoveResponse>> MoveStudy(const std::string& studyUid, const char* destination)
    {
        // Zeroing the C struct leaves every field not set below at zero.
        T_DIMSE_C_MoveRQ request;
        std::memset(&request, 0, sizeof request);
        request.MessageID = 3;
        OFStandard::strlcpy(request.AffectedSOPClassUID, UID_MOVEStudyRootQueryRetrieveInformationModel,
                            sizeof request.AffectedSOPClassUID);
        // strlcpy truncates a destination name that is too long, so the fixed-size field always
        // ends with a terminator.
        OFStandard::strlcpy(request.MoveDestination, destination, sizeof request.MoveDestination);
        request.DataSetType = DIMSE_DATASET_PRESENT;
        DcmDataset query;
        query.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
        query.putAndInsertString(DCM_StudyInstanceUID, studyUid.c_str());
        // A fresh move SCU is created for every call, so the two destinations in the failure test
        // do not share an instance.
        DcmMoveScu scu(2);
        Init(scu);
        return Relay(scu, [&] { return scu.Move(&request, &query); });
    }

    StoreScp sink_;
    QrArchive archive_{"QRSCP"};
    Params source_ = QuerySourceParams();
    DcmEntity destination_;
    // Captures records for the whole test, so Dump shows everything logged when a check fails.
    LogCapture log_;
};

} // namespace

TEST_F(QrScu, FindReturnsEveryStudyOfTheDatabase)
{
    T_DIMSE_C_FindRQ request;
    std::memset(&request, 0, sizeof request);
    request.MessageID = 1;
    OFStandard::strlcpy(request.AffectedSOPClassUID, UID_FINDStudyRootQueryRetrieveInformationModel,
                        sizeof request.AffectedSOPClassUID);
    request.DataSetType = DIMSE_DATASET_PRESENT;
    DcmDataset query;
    query.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // An empty Study Instance UID is a return key with universal matching, so every study in the
    // archive is returned.
    query.putAndInsertString(DCM_StudyInstanceUID, "");

    DcmFindScu scu(1);
    Init(scu);
    const auto records = Relay(scu, [&] { return scu.Find(&request, &query); });

    // One pending record per study, plus the final record.
    ASSERT_EQ(records.size(), std::size(kSamples) + 1) << log_.Dump();
    std::set<std::string> found, expected;
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        // Pending records are numbered from 1 in arrival order and carry status 0xFF00 (pending)
        // with an identifier.
        EXPECT_EQ(records[i]->number, static_cast<int>(i + 1));
        EXPECT_EQ(records[i]->status, 0xFF00);
        EXPECT_TRUE(records[i]->identifier) << "record " << i;
        if (!records[i]->identifier)
            continue;
        OFString uid;
        records[i]->identifier->findAndGetOFString(DCM_StudyInstanceUID, uid);
        found.insert(uid.c_str());
    }
    for (const char* name : kSamples)
        expected.insert(ElementOf(SamplePath(name), DCM_StudyInstanceUID));
    EXPECT_EQ(found, expected);
    // The final record has number 0, status 0x0000 (success) and no identifier.
    EXPECT_EQ(records.back()->number, 0);
    EXPECT_EQ(records.back()->status, 0x0000);
    EXPECT_FALSE(records.back()->identifier);
}

TEST_F(QrScu, MoveDeliversTheStudyToTheDestination)
{
    const std::string study = ElementOf(SamplePath("CT_small.dcm"), DCM_StudyInstanceUID);
    const auto records = MoveStudy(study, "SINK");
    ASSERT_FALSE(records.empty()) << log_.Dump();
    const auto& final = *records.back();
    EXPECT_EQ(final.number, 0);
    EXPECT_EQ(final.status, 0x0000);
    // Exactly one sub-operation completes, matching the single CT instance that the sink is then
    // checked to hold.
    EXPECT_EQ(final.completed, 1);
    EXPECT_EQ(final.failed, 0);
    for (size_t i = 0; i + 1 < records.size(); ++i)
        EXPECT_EQ(records[i]->status, 0xFF00);

    const std::string instance = ElementOf(SamplePath("CT_small.dcm"), DCM_SOPInstanceUID);
    // The instance UID read from the source file must appear exactly once among the instances the
    // sink received.
    EXPECT_EQ(sink_.InstanceUids().count(instance), 1u);
}

TEST_F(QrScu, MoveToADestinationThatIsDownOrUnknownEndsWithAFailure)
{
    const std::string study = ElementOf(SamplePath("MR_small.dcm"), DCM_StudyInstanceUID);
    // "DOWN" is configured in the archive, but nobody listens on its port. "NOSUCHAE" is not
    // configured at all.
    for (const char* destination : {"DOWN", "NOSUCHAE"}) {
        SCOPED_TRACE(destination);
        const auto records = MoveStudy(study, destination);
        EXPECT_FALSE(records.empty()) << log_.Dump();
        if (records.empty())
            continue;
        const auto& final = *records.back();
        EXPECT_EQ(final.number, 0);
        // The final status must be neither success nor pending. The exact failure code is left
        // open, since the two destinations fail differently.
        EXPECT_NE(final.status, 0x0000);
        EXPECT_NE(final.status, 0xFF00);
        EXPECT_EQ(final.completed, 0);
    }
}
