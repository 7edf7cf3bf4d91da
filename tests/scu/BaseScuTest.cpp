// The SCU base and the router's SCU reporting: network parameters, the log lines, connecting to
// real peers (accepted, rejected, nothing accepted, nobody listening), closing by condition and
// the choice of a presentation context for a dataset.

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>

#include "support/DicomTestPeer.h"
#include "support/LogCapture.h"
#include "ScuTestHelpers.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "common/UidRoot.h"

using namespace TestSupport;
using namespace ScuTest;

namespace {

// Builds a ListScu with the given report number, proposing one Verification context with implicit
// little endian only, which the connect tests expect the peer to accept.
std::unique_ptr<ListScu> VerificationScu(int number)
{
    auto scu = std::make_unique<ListScu>(number);
    Propose(scu->proposal, UID_VerificationSOPClass, {UID_LittleEndianImplicitTransferSyntax});
    return scu;
}

std::string Address(const DicomTestPeer& peer)
{
    return "127.0.0.1:" + std::to_string(peer.Port());
}

} // namespace

// Table-driven check. 4095 and 131073 lie just outside the allowed range, so the PDU stays at the
// default 16384 and a warning names the requested value. The bounds 4096 and 131072 themselves are
// kept without a warning, and the timeout of 7 is set in every case.
TEST(BaseScu, NetworkParametersKeepPduInRange)
{
    LogCapture log;
    const struct {
        unsigned long requested;
        Uint32 kept;
        bool warns;
    } cases[] = {{4095, 16384, true}, {131073, 16384, true}, {4096, 4096, false}, {131072, 131072, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "max PDU " << c.requested);
        // A fresh SCU per case, so a refused value is compared with the default rather than with
        // the previous case's PDU.
        ListScu scu(3);
        log.Clear();
        scu.SetNetworkParameters(7, c.requested);
        EXPECT_EQ(scu.GetMaxPDU(), c.kept) << c.requested;
        EXPECT_EQ(scu.GetNetworkTimeout(), 7);
        const std::string warning =
            "SCU-3: Cannot set maxPDU to " + std::to_string(c.requested) + " (not in range between 4096-131072)";
        EXPECT_EQ(log.Has(kWarn, warning), c.warns) << log.Dump();
    }
    // Defaults of an untouched SCU: PDU 16384, network timeout 30, the listed cipher suites, no
    // TLS and DIMSE timeout 0.
    ListScu fresh(1);
    EXPECT_EQ(fresh.GetMaxPDU(), 16384u);
    EXPECT_EQ(fresh.GetNetworkTimeout(), 30);
    EXPECT_STREQ(fresh.GetCipherSuites(), "AES128-SHA:DES-CBC3-SHA");
    EXPECT_FALSE(fresh.IsSecure());
    EXPECT_EQ(fresh.GetDimseTimeout(), 0);
}

TEST(BaseScu, ReportPrefixLevelsAndLimits)
{
    LogCapture log;
    ListScu scu(12);
    scu.Report(DcmBaseSCU::kInfo, "Release association");
    // An out-of-range level (15000) and, two lines down, a null format must both write nothing,
    // which is why only four records are expected from six calls.
    scu.Report(15000, "never");
    const char* noFormat = nullptr;
    scu.Report(DcmBaseSCU::kInfo, noFormat);
    scu.Report(DcmBaseSCU::kWarn, "%s", "100% %n %s"); // peer text as an argument stays text
    scu.Report(DcmBaseSCU::kFatal, "boom %d", 7);
    scu.Report(DcmBaseSCU::kDebug, "%s", std::string(50000, 'x').c_str());

    const auto records = log.Records();
    ASSERT_EQ(records.size(), 4u) << log.Dump();
    EXPECT_EQ(records[0].level, kInfo);
    EXPECT_EQ(records[0].message, "SCU-12: Release association");
    EXPECT_EQ(records[1].message, "SCU-12: 100% %n %s");
    EXPECT_EQ(records[2].level, kFatal);
    EXPECT_NE(records[2].message.find("VedAzorivScu.cpp("), std::string::npos);
    // Fatal lines start with a source position ending in ')' before the usual prefix; the last 17
    // characters are exactly "): SCU-12: boom 7".
    EXPECT_EQ(records[2].message.substr(records[2].message.size() - 17), "): SCU-12: boom 7");
    // The 50000 characters are cut, so the message is the prefix plus 39999 characters.
    EXPECT_EQ(records[3].message.size(), std::string("SCU-12: ").size() + 39999);

    // A logger not enabled for the level writes nothing, dumps included.
    LogCapture infoOnly("router", kInfo);
    scu.Report(DcmBaseSCU::kDebug, "hidden");
    // Both a real parameter set and a null pointer must stay silent when the logger is below debug
    // level.
    scu.ReportAssociationRQ(MakeSourceParams({}).get());
    scu.ReportAssociationRQ(nullptr);
    EXPECT_TRUE(infoOnly.Records().empty()) << infoOnly.Dump();
}

TEST(BaseScu, ConnectSendsTitlesIdentityAndPduThenReleasesOnDelete)
{
    DicomTestPeer peer;
    ASSERT_TRUE(peer.Start());
    LogCapture log;
    {
        auto scu = VerificationScu(1);
        // 65536 lies inside the allowed range, so it is the max PDU the peer must record below.
        scu->SetNetworkParameters(10, 65536);
        ASSERT_TRUE(scu->Connect("ROUTER", "PEER", "127.0.0.1", peer.Port()).good()) << log.Dump();
        EXPECT_TRUE(scu->IsConnected());
        ASSERT_EQ(scu->GetAcceptedContexts().size(), 1u);
        // Result 0 marks an accepted context.
        EXPECT_EQ(scu->GetAcceptedContexts().front().GetResult(), 0);
        EXPECT_EQ(scu->GetAcceptedContexts().front().GetAcceptedTransferSyntax(),
                  UID_LittleEndianImplicitTransferSyntax);
        EXPECT_TRUE(log.Has(kInfo, "SCU-1: Requesting Association to PEER@" + Address(peer))) << log.Dump();
        EXPECT_TRUE(log.Contains(kDebug, "SCU-1: Request parameter:\n"));
        EXPECT_TRUE(log.Contains(kDebug, "SCU-1: Acknowledge parameter:\n"));
        EXPECT_TRUE(log.Contains(kDebug, "SCU-1: Association accepted by PEER (max send PDV: "));
    }
    EXPECT_TRUE(log.Has(kInfo, "SCU-1: Release association from PEER")) << log.Dump();
    // Waits until the peer has seen the association end, so the recorded association below is
    // complete.
    EXPECT_TRUE(peer.WaitForEnded(1));

    const auto associations = peer.Associations();
    ASSERT_EQ(associations.size(), 1u);
    EXPECT_EQ(associations[0].callingAETitle, "ROUTER");
    EXPECT_EQ(associations[0].calledAETitle, "PEER");
    EXPECT_EQ(associations[0].implementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID);
    EXPECT_EQ(associations[0].implementationVersionName, QUENDRA_IMPLEMENTATION_VERSION_NAME);
    EXPECT_EQ(associations[0].maxPDU, 65536u);

    // Deleting an SCU that never connected logs nothing.
    log.Clear();
    // A temporary SCU is created and destroyed at once without connecting.
    VerificationScu(2).reset();
    EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST(BaseScu, NobodyListeningFailsWithOneLineAndLeavesNothingOpen)
{
    // A port with nobody listening, so the connect fails at the transport level rather than with a
    // reject.
    const int port = FreePort();
    LogCapture log;
    auto scu = VerificationScu(2);
    const OFCondition cond = scu->Connect("ROUTER", "NOBODY", "127.0.0.1", port);
    ASSERT_TRUE(cond.bad());
    // The condition text must stay on one line, with no embedded newline.
    EXPECT_EQ(std::string(cond.text()).find('\n'), std::string::npos) << cond.text();
    EXPECT_TRUE(log.Has(kError, "SCU-2: Association request to NOBODY@127.0.0.1:" + std::to_string(port) + " failed "))
        << log.Dump();
    EXPECT_FALSE(scu->IsConnected());
    EXPECT_EQ(scu->GetNetwork(), nullptr);

    log.Clear();
    // Closing with the failing condition while not connected succeeds and logs nothing.
    EXPECT_TRUE(scu->CloseAssociation(cond).good());
    EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST(BaseScu, RejectedAssociation)
{
    TestPeerOptions options;
    // The peer answers with an association reject, which Connect returns as
    // DUL_ASSOCIATIONREJECTED.
    options.refuse = true;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    LogCapture log;
    auto scu = VerificationScu(3);
    EXPECT_EQ(scu->Connect("ROUTER", "PEER", "127.0.0.1", peer.Port()), DUL_ASSOCIATIONREJECTED);
    EXPECT_TRUE(log.Has(kError, "SCU-3: 'PEER' rejected the association request")) << log.Dump();
    EXPECT_TRUE(log.Contains(kDebug, "SCU-3: Rejection parameter:\n"));
    EXPECT_FALSE(scu->IsConnected());
    EXPECT_EQ(scu->GetNetwork(), nullptr);
}

TEST(BaseScu, AssociationWithoutAcceptedContextIsReleased)
{
    // storescp acknowledges an association whose contexts it all refuses (a query model here).
    StoreScp storescp;
    ASSERT_TRUE(storescp.Start("SINK"));
    LogCapture log;
    ListScu scu(4);
    Propose(scu.proposal, UID_FINDStudyRootQueryRetrieveInformationModel, {UID_LittleEndianImplicitTransferSyntax});
    // The association is acknowledged, yet Connect returns DIMSE_NOVALIDPRESENTATIONCONTEXTID,
    // warns and releases it, so nothing stays connected.
    EXPECT_EQ(scu.Connect("ROUTER", "SINK", "127.0.0.1", storescp.Port()), DIMSE_NOVALIDPRESENTATIONCONTEXTID);
    EXPECT_TRUE(log.Has(kWarn, "SCU-4: No accepted presentation contexts found")) << log.Dump();
    EXPECT_TRUE(log.Has(kInfo, "SCU-4: Release association"));
    EXPECT_FALSE(scu.IsConnected());
    EXPECT_EQ(scu.GetNetwork(), nullptr);
}

TEST(BaseScu, CloseAssociationFollowsTheLastCondition)
{
    DicomTestPeer peer;
    ASSERT_TRUE(peer.Start());
    // Each condition picks the level and text of a single log line, or no line for
    // DIMSE_NODATAAVAILABLE; the SCU is disconnected with no network after every case.
    const struct {
        OFCondition cond;
        int level;
        const char* line; // null: no line expected
    } cases[] = {
        {EC_Normal, kInfo, "SCU-5: Release association from PEER"},
        {DUL_PEERREQUESTEDRELEASE, kError, "SCU-5: Peer requested release (aborting)"},
        {DUL_PEERABORTEDASSOCIATION, kWarn, "SCU-5: Peer aborted association"},
        {DUL_ASSOCIATIONREJECTED, kWarn, "SCU-5: Peer rejected association"},
        {DIMSE_NODATAAVAILABLE, kInfo, nullptr},
    };
    LogCapture log;
    auto scu = VerificationScu(5);
    // Counts closed associations, so WaitForEnded waits for this case's close before the next
    // connect.
    int ended = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cond.text());
        // The same SCU connects again after each close.
        const OFCondition connected = scu->Connect("ROUTER", "PEER", "127.0.0.1", peer.Port());
        EXPECT_TRUE(connected.good()) << connected.text() << log.Dump();
        // A failed connect skips the close checks of this case.
        if (connected.bad())
            continue;
        // Cleared after connecting, so only lines written by CloseAssociation are counted.
        log.Clear();
        EXPECT_TRUE(scu->CloseAssociation(c.cond).good()) << c.cond.text();
        EXPECT_FALSE(scu->IsConnected());
        EXPECT_EQ(scu->GetNetwork(), nullptr);
        const auto records = log.Records();
        if (c.line == nullptr) {
            EXPECT_TRUE(records.empty()) << log.Dump();
        } else {
            EXPECT_EQ(records.size(), 1u) << log.Dump();
            if (!records.empty()) {
                EXPECT_EQ(records[0].level, c.level);
                EXPECT_EQ(records[0].message, c.line);
            }
        }
        EXPECT_TRUE(peer.WaitForEnded(++ended)) << c.cond.text();
    }
}

namespace {

// One selection scenario: proposed CT contexts in order, with ids 1, 3, 5 and so on, the Bits
// Stored to put in the dataset, and the id, syntax, conversions and debug line expected.
struct SelectCase {
    const char* name;
    bool jpegCapable;
    std::vector<std::vector<std::string>> contexts; // CT contexts, one syntax list each
    int bitsStored;                                 // < 0: no Bits Stored element
    int expectedId;
    std::string expectedSyntax; // returned through the DcmXfer when an id is returned
    std::vector<std::string> expectedConversions;
    const char* debugLine; // expected DEBUG line behind "SCU-6: ", or null
};

} // namespace

TEST(BaseScu, SelectPresentationContextByAcceptedSyntaxAndBitsStored)
{
    const std::string baseline = UID_JPEGProcess1TransferSyntax;
    const std::string extended = UID_JPEGProcess2_4TransferSyntax;
    const std::string lossless = UID_JPEGProcess14SV1TransferSyntax;
    const std::string j2k = UID_JPEG2000LosslessOnlyTransferSyntax;
    const std::string lei = UID_LittleEndianImplicitTransferSyntax;
    TestPeerOptions options;
    // The peer accepts CT with JPEG Baseline, Extended, Lossless and both little-endian syntaxes,
    // but not JPEG 2000 lossless, so the j2k context in the last case is rejected.
    options.abstractSyntaxes = {UID_CTImageStorage};
    options.transferSyntaxes = {baseline, extended, lossless, UID_LittleEndianExplicitTransferSyntax, lei};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());

    // Example trace of the first case: Baseline is id 1 and Extended id 3. Baseline does not suit
    // 12 bits, so id 3 is chosen and one conversion to Extended is expected. A missing Bits Stored
    // is treated as 0 bits, which suits Baseline but not Extended.
    const SelectCase cases[] = {
        {"12 bits skip Baseline for Extended",
         true,
         {{baseline}, {extended}},
         12,
         3,
         extended,
         {extended},
         "JPEG Lossy detected for 12 bits"},
        {"12 bits, Baseline only: none at once", true, {{baseline}, {lossless}}, 12, 0, "", {}, nullptr},
        {"12 bits, Baseline skipped for uncompressed", true, {{baseline}, {lei}}, 12, 3, lei, {lei}, nullptr},
        {"no Bits Stored suits Baseline",
         true,
         {{baseline}},
         -1,
         1,
         baseline,
         {baseline},
         "JPEG Lossy detected for 0 bits"},
        {"no Bits Stored does not suit Extended", true, {{extended}}, -1, 0, "", {}, nullptr},
        {"compressed syntax used unconverted",
         false,
         {{lossless}},
         16,
         1,
         lossless,
         {},
         "Conversion of dataset not supported. Conversion is disabled."},
        {"rejected context skipped", false, {{j2k}, {lei}}, 16, 3, lei, {lei}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListScu scu(6);
        scu.jpegCapable = c.jpegCapable;
        for (const auto& syntaxes : c.contexts)
            Propose(scu.proposal, UID_CTImageStorage, syntaxes);
        const OFCondition connected = scu.Connect("ROUTER", "PEER", "127.0.0.1", peer.Port());
        EXPECT_TRUE(connected.good()) << connected.text();
        if (connected.bad())
            continue;

        DcmDataset dataset;
        dataset.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
        // A negative bitsStored leaves the element out entirely rather than storing 0.
        if (c.bitsStored >= 0)
            dataset.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(c.bitsStored));
        // Starts as explicit little endian; it is checked only when an id is returned, as it then
        // carries the chosen syntax.
        DcmXfer xfer(EXS_LittleEndianExplicit);
        LogCapture log;
        const Uint8 id = scu.SelectPresentationContext(&dataset, UID_CTImageStorage, xfer);
        EXPECT_EQ(id, c.expectedId);
        if (id != 0) {
            EXPECT_EQ(std::string(xfer.getXferID()), c.expectedSyntax);
        }
        // The conversion targets the SCU recorded, compared in order with the expected list.
        EXPECT_EQ(scu.conversions, c.expectedConversions);
        if (c.debugLine != nullptr) {
            EXPECT_TRUE(log.Has(kDebug, std::string("SCU-6: ") + c.debugLine)) << log.Dump();
        }
        // A SOP class with no proposed context must yield 0 in every case.
        EXPECT_EQ(scu.SelectPresentationContext(&dataset, UID_MRImageStorage, xfer), 0);
        // Released here; each case builds its own SCU and association.
        scu.CloseAssociation(EC_Normal);
    }
}

TEST(BaseScu, BaseConversionChangesRepresentation)
{
    TestPeerOptions options;
    options.abstractSyntaxes = {UID_MRImageStorage};
    options.transferSyntaxes = {UID_LittleEndianExplicitTransferSyntax};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());

    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(SamplePath("MR_small_RLE.dcm").c_str()).good());
    DcmDataset* dataset = file.getDataset();
    // Brings every element value into memory before the conversion reads the pixel data.
    dataset->loadAllDataIntoMemory();
    ListScu scu(7);
    Propose(scu.proposal, UID_MRImageStorage, {UID_LittleEndianExplicitTransferSyntax});
    ASSERT_TRUE(scu.Connect("ROUTER", "PEER", "127.0.0.1", peer.Port()).good());
    // EXS_Unknown as the starting value; the successful selection below sets it.
    DcmXfer xfer(EXS_Unknown);
    // Without the RLE decoder registered the base conversion fails and no context is chosen.
    EXPECT_EQ(scu.SelectPresentationContext(dataset, UID_MRImageStorage, xfer), 0);

    // A big-endian sample needs no codec, so the base conversion succeeds and the only context, id
    // 1, is chosen with explicit little endian.
    DcmFileFormat plain;
    ASSERT_TRUE(plain.loadFile(SamplePath("MR_small_bigendian.dcm").c_str()).good());
    EXPECT_EQ(scu.SelectPresentationContext(plain.getDataset(), UID_MRImageStorage, xfer), 1);
    EXPECT_EQ(xfer.getXfer(), EXS_LittleEndianExplicit);
}

// Without conversion an object keeps its syntax wherever a context with it was accepted, however
// many contexts of its SOP class come first; else it is only decoded into an accepted
// uncompressed syntax, and only while it keeps its SOP Instance UID; else nothing is chosen.
TEST(BaseScu, WithoutConversionTheObjectKeepsItsSyntaxOrIsDecoded)
{
    const std::string baseline = UID_JPEGProcess1TransferSyntax;
    const std::string lossless = UID_JPEGProcess14SV1TransferSyntax;
    const std::string j2k = UID_JPEG2000TransferSyntax;
    const std::string lee = UID_LittleEndianExplicitTransferSyntax;
    const std::string lei = UID_LittleEndianImplicitTransferSyntax;
    TestPeerOptions options;
    options.abstractSyntaxes = {UID_CTImageStorage};
    options.transferSyntaxes = {baseline, lossless, j2k, lee, lei};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());

    // Example, "decoded, explicit VR first": the object is JPEG 2000 and no context takes that
    // syntax. Lossless (id 1) is compressed and is passed over. Of implicit (id 3) and explicit
    // (id 5), explicit VR wins though proposed later, and one conversion to it is recorded.
    const struct {
        const char* name;
        std::string own;
        std::vector<std::vector<std::string>> contexts;
        std::string uidAfterConversion;
        int expectedId;
        std::string expectedSyntax;
        std::vector<std::string> expectedConversions;
    } cases[] = {
        {"own syntax behind another context", lee, {{baseline}, {lee}}, "", 3, lee, {}},
        {"own JPEG Baseline whatever the Bits Stored", baseline, {{lee}, {baseline}}, "", 3, baseline, {}},
        {"decoded, explicit VR first", j2k, {{lossless}, {lei}, {lee}}, "", 5, lee, {lee}},
        {"decoded to implicit VR", j2k, {{lossless}, {lei}}, "", 3, lei, {lei}},
        {"no lossless road", j2k, {{lossless}, {baseline}}, "", 0, "", {}},
        {"decoding would make a new instance", j2k, {{lee}, {lei}}, "1.2.3.9", 0, "", {lee, lei}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListScu scu(6);
        scu.conversionEnabled = false;
        scu.jpegCapable = true;
        scu.uidAfterConversion = c.uidAfterConversion;
        for (const auto& syntaxes : c.contexts)
            Propose(scu.proposal, UID_CTImageStorage, syntaxes);
        const OFCondition connected = scu.Connect("ROUTER", "PEER", "127.0.0.1", peer.Port());
        EXPECT_TRUE(connected.good()) << connected.text();
        if (connected.bad())
            continue;

        DcmDataset dataset;
        dataset.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
        dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
        dataset.putAndInsertUint16(DCM_BitsStored, 12);
        // The object's own syntax is passed in, which the selection compares with the accepted
        // contexts.
        DcmXfer xfer(c.own.c_str());
        LogCapture log;
        const Uint8 id = scu.SelectPresentationContext(&dataset, UID_CTImageStorage, xfer);
        EXPECT_EQ(id, c.expectedId) << log.Dump();
        EXPECT_EQ(scu.conversions, c.expectedConversions);
        if (id != 0) {
            EXPECT_EQ(std::string(xfer.getXferID()), c.expectedSyntax);
            // A chosen context ends the case; the refusal checks below apply only when 0 was
            // returned.
            continue;
        }
        // The refusal names the object's syntax and what the destination accepted.
        std::string accepted;
        // Builds the accepted list as the refusal line names it: quoted syntax name, then the UID
        // in brackets, for the first syntax of each proposed context, joined by ", ". Only JPEG
        // 2000 objects reach here, so the object part of the message is fixed.
        for (const auto& syntaxes : c.contexts)
            accepted += (accepted.empty() ? "'" : ", '") + std::string(DcmXfer(syntaxes[0].c_str()).getXferName()) +
                        "' (" + syntaxes[0] + ")";
        EXPECT_TRUE(log.Has(kError, "SCU-6: Object in 'JPEG 2000 (Lossless or Lossy)' (" + j2k +
                                        ") not sent: conversion is disabled, and no accepted context takes it as "
                                        "it is or decoded (accepted for " UID_CTImageStorage ": " +
                                        accepted + ")"))
            << log.Dump();
        // Expected exactly in the case that sets uidAfterConversion; it names explicit little
        // endian, the first decode target tried.
        EXPECT_EQ(log.Has(kWarn, "SCU-6: Decoding to 'Little Endian Explicit' gives the object a new SOP Instance UID: "
                                 "not sent decoded"),
                  !c.uidAfterConversion.empty());
        scu.CloseAssociation(EC_Normal);
    }
}
