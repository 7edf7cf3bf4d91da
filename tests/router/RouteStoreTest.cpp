// C-STORE through the router: storescu (or a small SCU) -> Router -> storescp or the test peer on
// loopback. Objects arrive unchanged, or converted for the destination and decoding to the same
// pixels; statuses reach the sender; pseudonymisation and plug-ins act on every object.

#include "support/DicomTestPeer.h"
#include "support/RouterFixture.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace StoreTest;
using namespace TestSupport;

namespace {

// Empty when the received object is the sent one: the same elements and values (the trailing
// padding, which the toolkit never sends, aside) and pixel data that decodes to the same pixels;
// for a compressed object also the same transfer syntax. Else what differs.
std::string ObjectDifference(DcmDataset& received, DcmDataset& sent)
{
    const DcmXfer sentSyntax(sent.getOriginalXfer());
    if (sentSyntax.isEncapsulated() && received.getOriginalXfer() != sentSyntax.getXfer())
        return std::string("received in ") + DcmXfer(received.getOriginalXfer()).getXferName();
    DcmDataset a(received);
    DcmDataset b(sent);
    for (DcmDataset* d : {&a, &b}) {
        delete d->remove(DCM_PixelData);
        delete d->remove(DCM_DataSetTrailingPadding);
    }
    const std::string difference = Difference(a, b);
    if (!difference.empty())
        return difference;
    const Bytes pixels = DecodedPixels(sent);
    if (pixels.empty() || DecodedPixels(received) != pixels)
        return "pixel data";
    return {};
}

// storescu proposes a compressed syntax only when told to: the option for a sample's syntax.
std::vector<std::string> ProposeOwnSyntax(const std::string& sample)
{
    if (sample.find("_RLE") != std::string::npos)
        return {"-R", "-xr"};
    if (sample.find("jpeg_ls") != std::string::npos)
        return {"-R", "-xt"};
    if (sample.find("jp2k") != std::string::npos)
        return {"-R", "-xv"};
    return {"-R"};
}

RunResult Storescu(int port, const std::string& called, const std::vector<std::string>& samples,
                   const std::vector<std::string>& options = {})
{
    std::vector<std::string> argv = {"storescu", "-aet", "SRC", "-aec", called};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("127.0.0.1");
    argv.push_back(std::to_string(port));
    for (const auto& sample : samples)
        argv.push_back(SamplePath(sample).string());
    return Run(argv);
}

const std::vector<std::string> kMrSyntaxes = {
    "MR_small.dcm",     "MR_small_implicit.dcm",         "MR_small_bigendian.dcm",
    "MR_small_RLE.dcm", "MR_small_jpeg_ls_lossless.dcm", "MR_small_jp2klossless.dcm",
};

class RouteStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterCodecs();
        router.Config().Entity("SRC", 104);
    }
    RouterFixture router;
};

} // namespace

TEST_F(RouteStoreTest, ObjectsArriveAsSentInTheirOwnSyntax)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK", {"+xa", "+uf"}));
    router.Config().Entity("SINK", sink.Port(), {{"enableconversion", "false"}}).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    // The uncompressed objects over one association, with storescu's full list of storage
    // classes (so the router has to thin its own proposal); each compressed object goes on its
    // own, storescu proposing its syntax.
    const std::vector<std::string> uncompressed = {"CT_small.dcm", "MR_small.dcm", "MR_small_implicit.dcm",
                                                   "MR_small_bigendian.dcm"};
    const std::vector<std::string> compressed = {"MR_small_RLE.dcm", "MR_small_jpeg_ls_lossless.dcm",
                                                 "MR_small_jp2klossless.dcm"};
    RunResult sent = Storescu(router.Port(), "SINK", uncompressed);
    ASSERT_EQ(sent.code, 0) << sent.out << sent.err << router.Diagnostics();
    for (const auto& sample : compressed) {
        sent = Storescu(router.Port(), "SINK", {sample}, ProposeOwnSyntax(sample));
        ASSERT_EQ(sent.code, 0) << sample << sent.out << sent.err << router.Diagnostics();
    }
    std::vector<std::string> samples = uncompressed;
    samples.insert(samples.end(), compressed.begin(), compressed.end());
    ASSERT_TRUE(sink.WaitForFiles(samples.size())) << sink.Output();

    // Every sample arrived as it was sent (the MR variants share their UIDs: any match counts).
    auto files = sink.Files();
    ASSERT_EQ(files.size(), samples.size());
    std::vector<std::unique_ptr<DcmFileFormat>> received;
    for (const auto& file : files)
        received.push_back(LoadDicomFile(file));
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample);
        auto original = LoadSample(sample);
        std::string differences;
        bool found = false;
        for (auto& file : received) {
            const std::string difference = ObjectDifference(*file->getDataset(), *original->getDataset());
            found = found || difference.empty();
            differences += difference + "; ";
        }
        EXPECT_TRUE(found) << differences;
    }
    // One routing association for the whole incoming association, released at its end.
    EXPECT_TRUE(router.WaitForLogLine("INFO", "SCU-1: Release association from SINK"));
    EXPECT_EQ(router.Stop(), 0);
}

TEST_F(RouteStoreTest, DestinationsGetTheirPreferredSyntax)
{
    struct Target {
        const char* ae;
        const char* option;
        int preferred;
        E_TransferSyntax syntax;
        bool lossless;
    } targets[] = {
        {"JLS", "+xt", EXS_JPEGLSLossless, EXS_JPEGLSLossless, true},
        {"J2K", "+xv", EXS_JPEG2000LosslessOnly, EXS_JPEG2000LosslessOnly, true},
        {"RLE", "+xr", EXS_RLELossless, EXS_RLELossless, true},
        {"LEI", "+xi", EXS_LittleEndianImplicit, EXS_LittleEndianImplicit, true},
        // JPEG Baseline preferred, 16-bit images: the Extended (12-bit) context is chosen.
        {"JPG", "+xx", EXS_JPEGProcess1, EXS_JPEGProcess2_4, false},
    };
    std::vector<std::unique_ptr<StoreScp>> sinks;
    for (const auto& target : targets) {
        sinks.push_back(std::make_unique<StoreScp>());
        ASSERT_TRUE(sinks.back()->Start(target.ae, {target.option, "+uf"}));
        router.Config()
            .Entity(target.ae, sinks.back()->Port(),
                    {{"enableconversion", "true"}, {"preferredsyntax", std::to_string(target.preferred)}})
            .Access(target.ae);
    }
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const std::vector<std::string> samples = {"CT_small.dcm", "MR_small_jpeg_ls_lossless.dcm", "MR_small_RLE.dcm"};
    for (size_t t = 0; t < std::size(targets); ++t) {
        SCOPED_TRACE(targets[t].ae);
        std::set<fs::path> seen;
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(samples[i]);
            const RunResult sent = Storescu(router.Port(), targets[t].ae, {samples[i]}, ProposeOwnSyntax(samples[i]));
            ASSERT_EQ(sent.code, 0) << sent.out << sent.err << router.Diagnostics();
            ASSERT_TRUE(sinks[t]->WaitForFiles(i + 1)) << sinks[t]->Output();
            // The file that was not there before is this object's.
            fs::path added;
            for (const auto& file : sinks[t]->Files())
                if (seen.insert(file).second)
                    added = file;
            ASSERT_FALSE(added.empty());
            auto received = LoadDicomFile(added);
            auto original = LoadSample(samples[i]);
            EXPECT_EQ(received->getDataset()->getOriginalXfer(), targets[t].syntax);
            const std::string uid = Text(*original->getDataset(), DCM_SOPInstanceUID);
            if (targets[t].lossless) {
                EXPECT_EQ(Text(*received->getDataset(), DCM_SOPInstanceUID), uid);
                EXPECT_TRUE(DecodedPixels(*received->getDataset()) == DecodedPixels(*original->getDataset()));
            } else {
                // Lossy coding makes a new instance (and the destination accepted it under that UID).
                EXPECT_NE(Text(*received->getDataset(), DCM_SOPInstanceUID), uid);
                EXPECT_FALSE(DecodedPixels(*received->getDataset()).empty());
            }
        }
    }
    EXPECT_EQ(router.Stop(), 0);
}

TEST_F(RouteStoreTest, StatusesReachTheSenderAndTheAssociationGoesOn)
{
    TestPeerOptions options;
    options.aeTitle = "PEER";
    options.storeStatus = 0xB000;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    router.Config()
        .Entity("PEER", peer.Port())
        .Entity("DOWN", FreePort())
        .Access("PEER")
        .Access("DOWN")
        .Access("ROUTER");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    auto ct = LoadSample("CT_small.dcm");
    auto mr = LoadSample("MR_small.dcm");
    DcmDataset* ctData = ct->getDataset();
    DcmDataset* mrData = mr->getDataset();

    // The destination's warning reaches the sender, two objects over one routing association.
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "PEER", {ctData, mrData}),
              (std::vector<int>{0xB000, 0xB000}));
    EXPECT_TRUE(peer.WaitForEnded(1));
    EXPECT_EQ(peer.AssociationCount(), 1u);

    // A destination that is down: every object is refused with 0xA700, each after its own
    // attempt, and the incoming association carries on.
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "DOWN", {ctData, mrData}),
              (std::vector<int>{0xA700, 0xA700}));
    EXPECT_TRUE(router.LogContains("ERROR", "SCU-2: Can not connect to 'DOWN' ("));
    EXPECT_TRUE(router.LogContains("ERROR", "SCP-2: Routing failed ("));

    // A dataset that is not what the request announced, then a good one on the same association.
    DcmDataset noInstance(*ctData);
    delete noInstance.remove(DCM_SOPInstanceUID);
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "PEER", {ctData, ctData}, UID_MRImageStorage),
              (std::vector<int>{0xA700, 0xA700}));
    EXPECT_TRUE(router.HasLogLine("ERROR", "SCP-3: Dataset does not match SOP class in request"));
    EXPECT_TRUE(router.HasLogLine("WARN", "SCP-3: Previous status is error status (ignored)"));
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "PEER", {&noInstance, mrData}),
              (std::vector<int>{0xA700, 0xB000}));
    EXPECT_TRUE(router.HasLogLine("ERROR", "SCP-4: Invalid dataset (Invalid SOP Instance UID)"));

    // The router's own AE title: received, not routed, answered with success.
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "ROUTER", {ctData}), (std::vector<int>{0x0000}));
    EXPECT_TRUE(router.HasLogLine("INFO", "SCP-5: skip routing of the dataset (called AE is router AE)"));
    EXPECT_EQ(router.Stop(), 0);
}

// A destination that aborts on one object: the sender hears 0xA700 for that object, and the next
// object opens a new routing association, so the rest of the incoming association arrives.
TEST_F(RouteStoreTest, DestinationAbortingOnOneObjectSpoilsNoOther)
{
    TestPeerOptions options;
    options.aeTitle = "PEER";
    options.abortAtStore = 2;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    router.Config().Entity("PEER", peer.Port()).Access("PEER");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    auto ct = LoadSample("CT_small.dcm");
    auto mr = LoadSample("MR_small.dcm");
    DcmDataset* ctData = ct->getDataset();
    DcmDataset* mrData = mr->getDataset();
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "PEER", {ctData, mrData, ctData, mrData, ctData}),
              (std::vector<int>{0x0000, 0xA700, 0x0000, 0x0000, 0x0000}))
        << router.Log();
    EXPECT_TRUE(router.HasLogLine("WARN", "SCU-1: Peer aborted association"));
    EXPECT_TRUE(router.HasLogLine("INFO", "SCU-1: Association to 'PEER' given up (the next object opens a new one)"));
    EXPECT_EQ(peer.AssociationCount(), 2u);
    EXPECT_EQ(peer.StoredInstances().size(), 5u);
    EXPECT_EQ(router.Stop(), 0);
}

// Conversion off, one association carrying objects of four syntaxes (the later ones count as much
// as the first): each goes in its own syntax where the destination accepted it, else decoded to
// an uncompressed syntax, else it is refused with 0xA800 and an ERROR; never encoded anew, never
// under a new SOP Instance UID.
TEST_F(RouteStoreTest, WithoutConversionObjectsKeepTheirSyntaxOrAreDecoded)
{
    using Destinations = KeptSyntaxDestinations;
    const std::vector<std::string>& samples = Destinations::Samples();
    Destinations destinations;
    ASSERT_TRUE(destinations.Start());
    for (const auto& c : destinations.Cases())
        router.Config().Entity(c.ae, c.port, {{"enableconversion", "false"}}).Access(c.ae);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    std::vector<std::unique_ptr<DcmFileFormat>> originals;
    std::vector<DcmDataset*> datasets;
    for (const auto& sample : samples) {
        originals.push_back(LoadSample(sample));
        datasets.push_back(originals.back()->getDataset());
    }
    for (const auto& c : destinations.Cases()) {
        SCOPED_TRACE(c.ae);
        std::vector<int> expected;
        for (const Destinations::Outcome outcome : c.outcomes)
            expected.push_back(outcome == Destinations::Refused ? 0xA800 : 0x0000);
        ASSERT_EQ(StoreOnOneAssociation(router.Port(), "SRC", c.ae, datasets), expected) << router.Log();

        const auto arrived = destinations.Arrived(c);
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(samples[i]);
            DcmDataset& sent = *datasets[i];
            if (Destinations::ExpectArrived(c.outcomes[i], sent, arrived))
                continue;
            const DcmXfer own(sent.getOriginalXfer());
            EXPECT_TRUE(router.LogContains("ERROR", std::string(": Object in '") + own.getXferName() + "' (" +
                                                        own.getXferID() + ") not sent: conversion is disabled"))
                << router.Log();
        }
    }
    EXPECT_TRUE(router.HasLogLine("ERROR",
                                  "SCU-3: No presentation context ID found for " UID_SecondaryCaptureImageStorage
                                  "/SecondaryCaptureImageStorage"));
    EXPECT_EQ(router.Stop(), 0);
}

TEST_F(RouteStoreTest, PseudonymisationAndPluginsSeeEveryObject)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK", {"+uf"}));
    router.Config().Set("dicom", "enablepseudo", true).Entity("SINK", sink.Port()).Access("SINK").Access("ROUTER");
    const fs::path seen = router.Folder() / "seen.txt";
    router.UsePlugins({fs::path(EXAMPLE_PLUGIN)});
    router.SetEnvironment("QUENDRA_EXAMPLE_PLUGIN_LOG", seen.string());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_TRUE(router.LogContains("INFO", "Plugin loaded: Example dataset counter 1.0")) << router.Diagnostics();

    const RunResult sent = Storescu(router.Port(), "SINK", {"CT_small.dcm", "MR_small.dcm"});
    ASSERT_EQ(sent.code, 0) << sent.out << sent.err;
    ASSERT_TRUE(sink.WaitForFiles(2));
    for (const auto& file : sink.Files()) {
        auto received = LoadDicomFile(file);
        DcmDataset& dataset = *received->getDataset();
        EXPECT_FALSE(Text(dataset, DCM_PatientID).empty());
        EXPECT_EQ(Text(dataset, DCM_PatientName), Text(dataset, DCM_PatientID));
        EXPECT_FALSE(dataset.tagExists(DCM_OtherPatientNames));
    }

    // Once per object, also for objects to the router itself.
    auto ct = LoadSample("CT_small.dcm");
    EXPECT_EQ(StoreOnOneAssociation(router.Port(), "SRC", "ROUTER", {ct->getDataset()}), (std::vector<int>{0x0000}));
    EXPECT_EQ(router.Stop(), 0);
    const auto lines = ReadLines(seen);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 2), "1 ");
    EXPECT_EQ(lines[1].substr(0, 2), "1 ");
    EXPECT_EQ(lines[2], "2 " + Text(*ct->getDataset(), DCM_SOPInstanceUID));
}
