// The store SCU: presentation contexts derived from the sender's and thinned to 128, and storing
// against real peers (storescp and the test peer): statuses, conversion on a copy, reconnects.

#include "Dicom/scu/DcmStoreScu.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace TestSupport;

namespace {

// Short names for the transfer syntaxes that appear in the expected proposals.
const std::string kLEE = UID_LittleEndianExplicitTransferSyntax;
const std::string kBEE = UID_BigEndianExplicitTransferSyntax;
const std::string kLEI = UID_LittleEndianImplicitTransferSyntax;
const std::string kBaseline = UID_JPEGProcess1TransferSyntax;
const std::string kExtended = UID_JPEGProcess2_4TransferSyntax;
const std::string kDeflated = UID_DeflatedExplicitVRLittleEndianTransferSyntax;
const std::string kJ2KLossless = UID_JPEG2000LosslessOnlyTransferSyntax;
const std::string kJpegLsLossless = UID_JPEGLSLosslessTransferSyntax;
// The three uncompressed syntaxes, in the order the SCU lists them in its default context.
const std::vector<std::string> kDefaults = {kLEE, kBEE, kLEI};

// Association parameters of an incoming association whose contexts (SOP class, syntax) were all
// accepted, as the router's SCP leaves them.
class SourceParams {
public:
    // Each pair adds one context with a single syntax and accepts it at once. Ids go 1, 3, 5 as in
    // an association the router's SCP accepted. Errors are reported through EXPECT, so building
    // continues after a failure.
    explicit SourceParams(const std::vector<std::pair<std::string, std::string>>& contexts)
    {
        EXPECT_TRUE(ASC_createAssociationParameters(&params, 16384).good());
        int id = 1;
        for (const auto& [sop, syntax] : contexts) {
            const char* syntaxes[] = {syntax.c_str()};
            EXPECT_TRUE(ASC_addPresentationContext(params, id, sop.c_str(), syntaxes, 1).good());
            EXPECT_TRUE(ASC_acceptPresentationContext(params, id, syntax.c_str()).good());
            id += 2;
        }
    }
    // Destroys the parameters built in the constructor. get() lends them out without giving up
    // ownership.
    ~SourceParams() { ASC_destroyAssociationParameters(&params); }
    T_ASC_Parameters* get() const { return params; }

private:
    T_ASC_Parameters* params = nullptr;
};

// Initialises a store SCU from the source's accepted contexts. codecs stays null unless a test
// converts. number shows up as the "SCU-3" prefix of log lines when left at 3.
std::unique_ptr<DcmStoreScu> MakeScu(const SourceParams& source, const DcmEntity& destination,
                                     const Dicom::DcmCodecParams* codecs = nullptr, int number = 3)
{
    auto scu = std::make_unique<DcmStoreScu>(number);
    EXPECT_TRUE(scu->Init(source.get(), codecs, "SRC", &destination, "", {}, "", "", "", 16384, 5, 5).good());
    return scu;
}

using Contexts = std::vector<std::vector<std::string>>;

// Reduces a list to each context's syntaxes in order, which is what the context tests compare.
Contexts Proposed(const DcmPresentationContextList& list)
{
    Contexts contexts;
    for (const auto& context : list)
        contexts.push_back(context.GetTransferSyntaxes());
    return contexts;
}

// A class UID used as an unknown private SOP class. The case table shows such a class is handled
// as an image.
std::string PrivateSop()
{
    return "1.2.826.0.1.3680043.99999.1.1";
}

} // namespace

TEST(StoreScuContexts, OneBuildPerCase)
{
    // Each case lists: the syntaxes the sender had accepted for one SOP class, the destination's
    // preferred syntax, whether conversion and a deflated non-image context are enabled, and the
    // syntax lists of the expected contexts.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> accepted; // all of one SOP class
        std::string sop;
        int preferred;
        bool conversion;
        bool deflated;
        Contexts expected;
    } cases[] = {
        {"conversion disabled: the sender's syntaxes one by one",
         {{"", kBaseline}, {"", kLEE}},
         UID_CTImageStorage,
         4,
         false,
         false,
         {{kBaseline}, {kLEE}}},
        {"preferred explicit LE, two accepted syntaxes",
         {{"", kLEI}, {"", kLEE}},
         UID_CTImageStorage,
         2,
         true,
         false,
         {{kLEE}, kDefaults}},
        {"preferred JPEG Baseline: both JPEG lossy contexts",
         {{"", kLEI}, {"", kLEE}},
         UID_CTImageStorage,
         4,
         true,
         false,
         {{kBaseline}, {kExtended}, kDefaults}},
        {"single lossy syntax stays alone", {{"", kBaseline}}, UID_CTImageStorage, 2, true, false, {{kBaseline}}},
        {"single unconvertible syntax stays alone",
         {{"", UID_MPEG2MainProfileAtMainLevelTransferSyntax}},
         UID_CTImageStorage,
         2,
         true,
         false,
         {{UID_MPEG2MainProfileAtMainLevelTransferSyntax}}},
        {"single lossless J2K is converted",
         {{"", kJ2KLossless}},
         UID_CTImageStorage,
         24,
         true,
         false,
         {{kJpegLsLossless}, kDefaults}},
        {"unknown private class is an image",
         {{"", kLEI}},
         PrivateSop(),
         24,
         true,
         false,
         {{kJpegLsLossless}, kDefaults}},
        {"non-image: one default context", {{"", kLEI}}, UID_RTPlanStorage, 4, true, false, {kDefaults}},
        {"non-image with deflate: own deflated context",
         {{"", kLEI}},
         UID_RTPlanStorage,
         4,
         true,
         true,
         {{kDeflated}, kDefaults}},
        {"non-image received deflated", {{"", kDeflated}}, UID_RTPlanStorage, 2, true, false, {{kDeflated}, kDefaults}},
    };
    // Traced through the cases, with conversion off each accepted syntax gets its own context.
    // With conversion on, an image class gets a context for the preferred syntax (both JPEG lossy
    // ones when Baseline is preferred), then one with the three defaults. A lone lossy or
    // unconvertible syntax is proposed by itself, while a lone lossless JPEG 2000 or a private
    // class gets JPEG-LS Lossless. Non-image classes get the defaults, preceded by a deflated
    // context when it is enabled or was received.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> accepted;
        // The empty class in the table is replaced by the case's class, so one table shape serves
        // every class.
        for (const auto& a : c.accepted)
            accepted.emplace_back(c.sop, a.second);
        SourceParams source(accepted);
        const DcmEntity destination =
            Entity("SINK").Local(104).Syntax(c.preferred).Conversion(c.conversion).DeflatedNonImage(c.deflated);
        auto scu = MakeScu(source, destination);
        // The list is built from this map, while the source parameters are what Init received.
        DcmStoreScu::AcceptedSyntaxes map;
        for (const auto& a : accepted)
            map[a.first].push_back(a.second);

        LogCapture capture;
        DcmPresentationContextList list;
        scu->BuildPresentationContextList(list, map);
        EXPECT_EQ(Proposed(list), c.expected) << capture.Dump();
        // Every proposed context keeps the sender's SOP class.
        for (const auto& context : list)
            EXPECT_EQ(context.GetAbstractSyntax(), c.sop);
        // The debug record appears exactly when conversion is disabled.
        EXPECT_EQ(capture.Has(kDebug, "SCU-3: Conversion disabled by configuration. Propose contexts of sender only."),
                  !c.conversion);
    }
}

TEST(StoreScuContexts, DeflatedContextIsMergedOnceThinningStarts)
{
    SourceParams source({{UID_RTPlanStorage, kLEI}});
    const DcmEntity destination = Entity("SINK").Local(104).DeflatedNonImage(true);
    auto scu = MakeScu(source, destination);
    DcmStoreScu::AcceptedSyntaxes map{{UID_RTPlanStorage, {kLEI}}};
    DcmPresentationContextList list;
    // With these arguments, deflate becomes the first syntax of the single default context instead
    // of getting its own context. The test name ties this to thinning having started.
    scu->BuildPresentationContextList(list, map, EXS_LittleEndianExplicit, true, true, true, false, true);
    EXPECT_EQ(Proposed(list), (Contexts{{kDeflated, kLEE, kBEE, kLEI}}));
}

TEST(StoreScuContexts, ThinningSteps)
{
    // 70 image SOP classes, each accepted with Implicit VR only; JPEG Baseline preferred.
    std::vector<std::pair<std::string, std::string>> accepted;
    DcmStoreScu::AcceptedSyntaxes map;
    // Each of the 70 classes is a private image class with only Implicit VR accepted.
    for (int i = 0; i < 70; ++i) {
        const std::string sop = PrivateSop() + "." + std::to_string(i);
        accepted.emplace_back(sop, kLEI);
        map[sop].push_back(kLEI);
    }
    SourceParams source(accepted);
    const DcmEntity destination = Entity("SINK").Local(104).Syntax(4);
    auto scu = MakeScu(source, destination);
    LogCapture capture;
    DcmPresentationContextList list;
    // Traced: Baseline preferred gives each class a Baseline, an Extended and a default context,
    // 210 in all. Dropping the second lossy context leaves 140, still over 128. One context per
    // class leaves 70.
    scu->BuildPresentationContextList(list, map);
    EXPECT_EQ(list.size(), 70u);
    std::vector<std::string> debug;
    for (const auto& record : capture.Records())
        if (record.level == kDebug && record.message.find("JPEG Lossy Transfer Syntax detected") == std::string::npos)
            debug.push_back(record.message);
    EXPECT_EQ(debug, (std::vector<std::string>{
                         "SCU-3: Default strategy produces to many contexts (try to thin out)",
                         "SCU-3: Strip out second context for JPEG lossy (either 8 or 12bit)",
                         "SCU-3: Still too many contexts (try further to thin out)",
                         "SCU-3: Allow only one presentation context per SOP",
                     }));
    // Contains matches a substring of any message. No cut warning is logged, since 70 contexts
    // fit.
    EXPECT_FALSE(capture.Contains(kWarn, "Too many presentation contexts"));
    // The single context per class carries the preferred Baseline first, then the three defaults.
    EXPECT_EQ(list.front().GetTransferSyntaxes(), (std::vector<std::string>{kBaseline, kLEE, kBEE, kLEI}));
}

TEST(StoreScuContexts, MoreThan128ClassesAreCutAndProposedOnce)
{
    // 200 classes accepted from the sender (the toolkit lets an association carry them).
    std::vector<std::pair<std::string, std::string>> accepted;
    // Only 127 classes are accepted in the source, while the map handed to the build holds 200.
    for (int i = 0; i < 127; ++i)
        accepted.emplace_back(PrivateSop() + "." + std::to_string(i), kLEI);
    SourceParams source(accepted);
    DcmStoreScu::AcceptedSyntaxes map;
    for (int i = 0; i < 200; ++i)
        map[PrivateSop() + "." + std::to_string(i)].push_back(kLEI);
    const DcmEntity destination = Entity("SINK").Local(104).Syntax(2);
    auto scu = MakeScu(source, destination);
    LogCapture capture;
    DcmPresentationContextList list;
    scu->BuildPresentationContextList(list, map);
    // Even at one context per class, 200 contexts are cut to the first 128, with a warning.
    EXPECT_EQ(list.size(), 128u);
    EXPECT_TRUE(
        capture.Has(kWarn, "SCU-3: Too many presentation contexts (only the first 128 contexts will be negotiated)"));

    // AddContexts proposes the contexts built from the source, numbered 1, 3, 5 ...
    T_ASC_Parameters* params = nullptr;
    ASSERT_TRUE(ASC_createAssociationParameters(&params, 16384).good());
    // AddContexts proposes from the source parameters, not from the 200-class map. That gives 127
    // contexts: index 0 has id 1, and index 126 has id 1 + 2 * 126 = 253.
    ASSERT_TRUE(scu->AddContexts(params).good());
    ASSERT_EQ(ASC_countPresentationContexts(params), 127);
    T_ASC_PresentationContext pc;
    ASSERT_TRUE(ASC_getPresentationContext(params, 0, &pc).good());
    EXPECT_EQ(pc.presentationContextID, 1);
    // Contexts are proposed in the SCU role, as checked on the first one.
    EXPECT_EQ(pc.proposedRole, ASC_SC_ROLE_SCU);
    ASSERT_TRUE(ASC_getPresentationContext(params, 126, &pc).good());
    EXPECT_EQ(pc.presentationContextID, 253);
    ASC_destroyAssociationParameters(&params);
}

TEST(StoreScuContexts, AddContextsNeedsAcceptedSourceContexts)
{
    // With no accepted source contexts, AddContexts fails with DIMSE_NOVALIDPRESENTATIONCONTEXTID
    // and logs an error.
    SourceParams empty({});
    const DcmEntity destination = Entity("SINK").Local(104);
    auto scu = MakeScu(empty, destination);
    T_ASC_Parameters* params = nullptr;
    ASSERT_TRUE(ASC_createAssociationParameters(&params, 16384).good());
    LogCapture capture;
    EXPECT_TRUE(scu->AddContexts(params) == DIMSE_NOVALIDPRESENTATIONCONTEXTID);
    EXPECT_TRUE(capture.Has(kError, "SCU-3: Invalid source association parameter"));
    ASC_destroyAssociationParameters(&params);

    DcmStoreScu bare(1);
    // Init returns EC_IllegalParameter when the source parameters, the AE title ("SRC" elsewhere)
    // or the destination is null. A null codecs pointer, by contrast, is accepted throughout this
    // file.
    EXPECT_TRUE(bare.Init(nullptr, nullptr, "SRC", &destination, "", {}, "", "", "", 16384, 5, 5) ==
                EC_IllegalParameter);
    EXPECT_TRUE(bare.Init(empty.get(), nullptr, nullptr, &destination, "", {}, "", "", "", 16384, 5, 5) ==
                EC_IllegalParameter);
    EXPECT_TRUE(bare.Init(empty.get(), nullptr, "SRC", nullptr, "", {}, "", "", "", 16384, 5, 5) ==
                EC_IllegalParameter);
}

TEST(StoreScuSend, StoresIntoStorescpOverOneAssociation)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    SourceParams source({{UID_CTImageStorage, kLEE}, {UID_MRImageStorage, kLEE}});
    const DcmEntity destination = Entity("SINK").Local(sink.Port());
    auto scu = MakeScu(source, destination);

    auto ct = LoadSample("CT_small.dcm");
    auto mr = LoadSample("MR_small.dcm");
    LogCapture capture;
    // Both objects go through one association, which the count of "Requesting Association" records
    // below confirms.
    for (DcmFileFormat* file : {ct.get(), mr.get()}) {
        // Starting from 0xFFFF makes a status that Store left unset fail the check.
        Uint16 status = 0xFFFF;
        const OFCondition result = scu->Store(file->getDataset(), status);
        ASSERT_TRUE(result.good()) << result.text() << capture.Dump();
        EXPECT_EQ(status, 0x0000);
    }
    EXPECT_TRUE(capture.Has(kInfo, "SCU-3: Requesting Association to SINK@127.0.0.1:" + std::to_string(sink.Port())));
    const auto records = capture.Records();
    EXPECT_EQ(
        std::count_if(records.begin(), records.end(),
                      [](const LogRecord& r) { return r.message.find("Requesting Association") != std::string::npos; }),
        1);
    EXPECT_TRUE(capture.Contains(kInfo, "SCU-3: Dataset transferred in "));
    EXPECT_TRUE(capture.Contains(kInfo, " byte, "));
    EXPECT_TRUE(capture.Has(
        kDebug, "SCU-3: Transfer syntax of received dataset is 'Little Endian Explicit' (1.2.840.10008.1.2.1)"));

    // The sink writes files on its own schedule, so the test waits until both have arrived before
    // comparing.
    ASSERT_TRUE(sink.WaitForFiles(2));
    for (const auto& path : sink.Files()) {
        auto received = LoadDicomFile(path);
        // The sent dataset is picked by SOP class, so each received file is compared with the
        // object it came from.
        DcmDataset* sent =
            Text(*received->getDataset(), DCM_SOPClassUID) == UID_CTImageStorage ? ct->getDataset() : mr->getDataset();
        EXPECT_EQ(Difference(*received->getDataset(), *sent), "") << path;
    }
    EXPECT_TRUE(scu->CloseAssociation(EC_Normal).good());
}

TEST(StoreScuSend, ConvertsACopyForTheDestination)
{
    // Codecs must be registered before the SCU can encode JPEG-LS.
    RegisterCodecs();
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // The peer accepts only JPEG-LS Lossless, so the Explicit Little Endian sample has to be
    // converted.
    options.transferSyntaxes = {kJpegLsLossless};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    SourceParams source({{UID_MRImageStorage, kLEE}});
    Dicom::DcmCodecParams codecs;
    const DcmEntity destination = Entity("SINK").Local(peer.Port()).Syntax(EXS_JPEGLSLossless);
    auto scu = MakeScu(source, destination, &codecs);

    auto mr = LoadSample("MR_small.dcm");
    DcmDataset* dataset = mr->getDataset();
    // A second load of the same file is the reference for both the decoded pixels and the
    // untouched original.
    auto pristine = LoadSample("MR_small.dcm");
    LogCapture capture;
    Uint16 status = 0xFFFF;
    ASSERT_TRUE(scu->Store(dataset, status).good()) << capture.Dump();
    EXPECT_EQ(status, 0x0000);
    EXPECT_TRUE(capture.Has(kDebug, "SCU-3: Transfer syntax for transfer is '1.2.840.10008.1.2.4.80/JPEG-LS Lossless"));
    EXPECT_TRUE(capture.Contains(kInfo, "SCU-3: Convert dataset: '1.2.840.10008.1.2.1/Little Endian Explicit -> '"));

    // The destination got JPEG-LS that decodes to the same pixels ...
    ASSERT_EQ(peer.DatasetCount(), 1u);
    TestPeerDataset received = peer.DatasetAt(0);
    EXPECT_EQ(received.transferSyntax, kJpegLsLossless);
    // The encoding is lossless, so the decoded pixels must equal the original's.
    EXPECT_TRUE(DecodedPixels(*received.dataset) == DecodedPixels(*pristine->getDataset()));
    // ... while the dataset handed in is untouched.
    EXPECT_FALSE(dataset->hasRepresentation(EXS_JPEGLSLossless, nullptr));
    EXPECT_EQ(Difference(*dataset, *pristine->getDataset()), "");
}

TEST(StoreScuSend, LossyConversionAnnouncesTheNewInstance)
{
    // The JPEG encoder gives a lossy copy a new SOP Instance UID; the request must name it, or a
    // careful destination refuses the object.
    RegisterCodecs();
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK", {"+xx"}));
    SourceParams source({{UID_CTImageStorage, kLEE}});
    Dicom::DcmCodecParams codecs;
    // Baseline is configured as the preferred syntax, so the copy is encoded lossily.
    const DcmEntity destination = Entity("SINK").Local(sink.Port()).Syntax(EXS_JPEGProcess1);
    auto scu = MakeScu(source, destination, &codecs);
    auto ct = LoadSample("CT_small.dcm");
    const std::string uid = Text(*ct->getDataset(), DCM_SOPInstanceUID);
    LogCapture capture;
    Uint16 status = 0xFFFF;
    ASSERT_TRUE(scu->Store(ct->getDataset(), status).good()) << capture.Dump();
    EXPECT_EQ(status, 0x0000) << capture.Dump();
    ASSERT_TRUE(sink.WaitForFiles(1));
    auto received = LoadDicomFile(sink.Files().front());
    // The object arrives in JPEG Extended (Process 2-4) even though Baseline was the configured
    // preference.
    EXPECT_EQ(received->getDataset()->getOriginalXfer(), EXS_JPEGProcess2_4);
    const std::string newUid = Text(*received->getDataset(), DCM_SOPInstanceUID);
    EXPECT_NE(newUid, uid);
    EXPECT_TRUE(capture.Contains(kInfo, "SCU-3: Dataset transferred in ")) << capture.Dump();
    // The transfer record names the new UID, the one the store request carried.
    EXPECT_TRUE(capture.Contains(kInfo, "(UID: " + newUid + ", ")) << capture.Dump();
    // The object handed in keeps its identity.
    EXPECT_EQ(Text(*ct->getDataset(), DCM_SOPInstanceUID), uid);
}

TEST(StoreScuSend, DestinationStatusesReachTheCaller)
{
    struct Case {
        Uint16 peerStatus;
        bool warns;
    } cases[] = {{0xB000, false}, {0x0107, false}, {0xA900, true}, {0xC000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peerStatus);
        TestPeerOptions options;
        options.aeTitle = "SINK";
        options.storeStatus = c.peerStatus;
        DicomTestPeer peer(options);
        // A peer that fails to start is reported, and its case is skipped.
        const bool started = peer.Start();
        EXPECT_TRUE(started);
        if (!started)
            continue;
        SourceParams source({{UID_CTImageStorage, kLEE}});
        const DcmEntity destination = Entity("SINK").Local(peer.Port());
        auto scu = MakeScu(source, destination);
        auto ct = LoadSample("CT_small.dcm");
        LogCapture capture;
        Uint16 status = 0;
        EXPECT_TRUE(scu->Store(ct->getDataset(), status).good());
        EXPECT_EQ(status, c.peerStatus);
        EXPECT_EQ(capture.Has(kWarn, "SCU-3: Response contains error status"), c.warns) << capture.Dump();
    }
}

TEST(StoreScuSend, NoContextForTheClassThenTheNextObjectGoesThrough)
{
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // The peer accepts only CT Image Storage, so the MR context is rejected during negotiation.
    options.abstractSyntaxes = {UID_CTImageStorage};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    SourceParams source({{UID_CTImageStorage, kLEE}, {UID_MRImageStorage, kLEE}});
    const DcmEntity destination = Entity("SINK").Local(peer.Port());
    auto scu = MakeScu(source, destination);
    auto mr = LoadSample("MR_small.dcm");
    auto ct = LoadSample("CT_small.dcm");
    LogCapture capture;
    Uint16 status = 0;
    EXPECT_TRUE(scu->Store(mr->getDataset(), status).good());
    // With no context for MR, Store still returns good but sets 0xA800 and logs an error. The
    // association stays open, and the CT object goes through it: one association in all.
    EXPECT_EQ(status, 0xA800);
    EXPECT_TRUE(
        capture.Has(kError, "SCU-3: No presentation context ID found for 1.2.840.10008.5.1.4.1.1.4/MRImageStorage"))
        << capture.Dump();
    EXPECT_TRUE(scu->Store(ct->getDataset(), status).good());
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(peer.AssociationCount(), 1u);
}

TEST(StoreScuSend, BadDatasetsAndUnreachableDestinations)
{
    SourceParams source({{UID_CTImageStorage, kLEE}});
    const int closedPort = FreePort();
    const DcmEntity destination = Entity("SINK").Local(closedPort);
    auto scu = MakeScu(source, destination);
    auto ct = LoadSample("CT_small.dcm");
    LogCapture capture;
    // The port is closed, so each attempt tries to connect again. Both fail with status 0xA700 and
    // a connect error each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        Uint16 status = 0;
        EXPECT_TRUE(scu->Store(ct->getDataset(), status).bad());
        EXPECT_EQ(status, 0xA700);
    }
    int connectErrors = 0;
    // rfind at position 0 tests for the prefix. The rest of the message holds the toolkit's
    // reason.
    for (const auto& record : capture.Records())
        if (record.level == kError && record.message.rfind("SCU-3: Can not connect to 'SINK' (", 0) == 0)
            ++connectErrors;
    EXPECT_EQ(connectErrors, 2) << capture.Dump();

    // Without an association, SendStore refuses at once.
    Uint16 status = 0;
    // After the failed connects there is no association, so SendStore fails at once with
    // DIMSE_SENDFAILED and 0xC000.
    EXPECT_TRUE(scu->SendStore(ct->getDataset(), status) == DIMSE_SENDFAILED);
    EXPECT_EQ(status, 0xC000);

    // A reachable destination and broken datasets.
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    const DcmEntity live = Entity("SINK").Local(sink.Port());
    auto scu2 = MakeScu(source, live);
    // Clearing drops the connect errors, so the checks below see only records from this part of
    // the test.
    capture.Clear();
    // A null dataset is rejected with DIMSE_BADDATA and 0xC000 before anything is sent.
    EXPECT_TRUE(scu2->Store(nullptr, status) == DIMSE_BADDATA);
    EXPECT_EQ(status, 0xC000);
    EXPECT_TRUE(capture.Has(kError, "SCU-3: No dataset to process"));
    DcmDataset noInstance(*ct->getDataset());
    // remove hands the element back to the caller, which deletes it.
    delete noInstance.remove(DCM_SOPInstanceUID);
    EXPECT_TRUE(scu2->Store(&noInstance, status).bad());
    EXPECT_EQ(status, 0xC000);
    EXPECT_TRUE(capture.Contains(kError, "SCU-3: Invalid dataset (")) << capture.Dump();
    // The association stays usable.
    EXPECT_TRUE(scu2->Store(ct->getDataset(), status).good());
    EXPECT_EQ(status, 0x0000);
}

// The destination ends the association, on an object (which fails) or while idle between two:
// either way the next object opens a new association, as the first one did.
TEST(StoreScuSend, TheNextObjectOpensTheAssociationAgainAfterTheDestinationAborted)
{
    // When true, the peer aborts as the second store arrives. When false, it aborts after
    // answering the first one.
    for (const bool onTheObject : {true, false}) {
        SCOPED_TRACE(onTheObject ? "abort on the second object" : "abort after the first object");
        TestPeerOptions options;
        options.aeTitle = "SINK";
        if (onTheObject)
            options.abortAtStore = 2;
        else
            options.abortAfterStore = 1;
        DicomTestPeer peer(options);
        ASSERT_TRUE(peer.Start());
        SourceParams source({{UID_CTImageStorage, kLEE}, {UID_MRImageStorage, kLEE}});
        const DcmEntity destination = Entity("SINK").Local(peer.Port());
        auto scu = MakeScu(source, destination);
        auto ct = LoadSample("CT_small.dcm");
        auto mr = LoadSample("MR_small.dcm");
        LogCapture capture;
        Uint16 status = 0xFFFF;
        EXPECT_TRUE(scu->Store(ct->getDataset(), status).good());
        EXPECT_EQ(status, 0x0000);
        // The peer's abort follows its answer; it waits for the connection to close.
        if (!onTheObject) {
            // Waits up to 10 seconds for the peer's abort to arrive. The next Store then meets an
            // association that ended while idle, not one still closing.
            ASSERT_TRUE(ASC_dataWaiting(scu->GetAssociation(), 10));
        }
        // On the aborted object, Store fails with 0xC000 and the association is given up. After an
        // idle abort, the SCU notices, opens a new association, and the MR object succeeds.
        EXPECT_EQ(scu->Store(mr->getDataset(), status).good(), !onTheObject) << capture.Dump();
        EXPECT_EQ(status, onTheObject ? 0xC000 : 0x0000);
        EXPECT_EQ(capture.Has(kInfo, "SCU-3: Association to 'SINK' given up (the next object opens a new one)"),
                  onTheObject)
            << capture.Dump();
        EXPECT_EQ(capture.Has(kWarn, "SCU-3: Association to 'SINK' ended by the destination while idle (a new one is "
                                     "opened)"),
                  !onTheObject)
            << capture.Dump();
        EXPECT_TRUE(scu->Store(ct->getDataset(), status).good()) << capture.Dump();
        EXPECT_EQ(status, 0x0000);
        // Either way, the third object completes, and the peer saw exactly two associations and
        // counted three stored instances.
        EXPECT_EQ(peer.AssociationCount(), 2u);
        EXPECT_EQ(peer.StoredInstances().size(), 3u);
    }
}
