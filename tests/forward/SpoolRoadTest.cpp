// The two roads into the spool through the forward module's one way in (Select, then Spool): an
// object spooled from its dataset, and one spooled from the bytes it arrived in. No peer: the
// module is not started, so nothing is sent.

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForward.h"
#include "SpoolRoads.h"
#include "support/DicomFiles.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ForwardTest;
using Dicom::DcmForward;
using Dicom::DcmSpoolObject;
using Dicom::ForwardResult;

// A spool object holds nothing, a dataset or bytes: never a dataset pointer that may be null.
static_assert(!std::is_constructible_v<DcmSpoolObject::Content, DcmDataset*>);

namespace {

class SpoolRoad : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        // Init looks through the system's temporary folder for old spool folders: give it one of
        // this test's own.
        if (const char* old = std::getenv("TMPDIR"))
            oldTmp = old;
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        fs::create_directories(spool);
        config.enableforward = true;
        config.storefolder = spool.string();
        Dicom::Rule rule;
        rule.status = 1;
        rule.type = 0;
        rule.aetitle = "DEST";
        config.forwardrules.Add(rule);
    }

    void TearDown() override
    {
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    TempDir root{"quendra-fwd-road"};
    fs::path spool = root / "spool";
    DcmConfiguration config;
    std::optional<std::string> oldTmp;
};

// Select reads what spooling needs at once; Spool writes the file from what the road holds: on
// the byte road the bytes as they arrived, byte for byte (the dataset, changed after Select, is
// not looked at), on the dataset road the dataset as it is when Spool runs. Either way the file
// is in the syntax the object came in, a compressed one included.
TEST_P(SpoolRoad, SpoolWritesWhatTheRoadHolds)
{
    const Road road = GetParam();
    DcmForward module;
    ASSERT_TRUE(module.Init(&config, nullptr));
    for (const char* sample : {"CT_small.dcm", "MR_small_RLE.dcm"}) {
        SCOPED_TRACE(sample);
        std::unique_ptr<DcmDataset> dataset = LoadSampleDataset(sample);
        const std::string uid = Text(*dataset, DCM_SOPInstanceUID);
        const std::string name = Text(*dataset, DCM_PatientName);
        Arrival arrival(dataset.get(), road);

        const DcmForward::Selection selection = module.Select(arrival.Dataset(), arrival.Bytes(), "SRC", "ROUTER", 3);
        EXPECT_EQ(selection.selected, 1u);
        EXPECT_EQ(selection.destinations, std::set<std::string>{"DEST"});
        EXPECT_EQ(selection.object.FromBytes(), road == Road::Bytes);
        EXPECT_EQ(selection.object.Dataset(), road == Road::Bytes ? nullptr : dataset.get());
        EXPECT_EQ(selection.object.sopInstanceUid, uid);
        EXPECT_FALSE(selection.object.sopClassUid.empty());

        ASSERT_TRUE(dataset->putAndInsertString(DCM_PatientName, "Changed^After^Select").good());
        EXPECT_EQ(module.Spool(selection, "SRC", 3), ForwardResult::Spooled);

        const std::vector<fs::path> folders = [&] {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(spool))
                found.push_back(entry.path());
            return found;
        }();
        ASSERT_EQ(folders.size(), 1u);
        const fs::path file = folders[0] / uid;
        std::unique_ptr<DcmFileFormat> spooled = LoadDicomFile(file);
        EXPECT_EQ(spooled->getDataset()->getOriginalXfer(), dataset->getOriginalXfer());
        EXPECT_EQ(Text(*spooled->getDataset(), DCM_PatientName),
                  road == Road::Bytes ? name : std::string("Changed^After^Select"));
        if (road == Road::Bytes) {
            const std::string content = ReadFile(file);
            const std::string sent(arrival.Bytes().begin(), arrival.Bytes().end());
            ASSERT_GT(content.size(), sent.size());
            EXPECT_TRUE(content.compare(content.size() - sent.size(), sent.size(), sent) == 0)
                << "the spool file does not end with the bytes as received";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forward, SpoolRoad, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return RoadName(info.param); });

} // namespace
