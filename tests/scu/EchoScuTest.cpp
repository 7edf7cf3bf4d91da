// The echo SCU against the test peer: mirrored contexts, the status relayed at its level, the
// failures before and during the echo.

#include <string>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>

#include "Dicom/scu/DcmEchoScu.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "ScuTestHelpers.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ScuTest;

namespace {

// Runs DcmEchoScu::Echo against a DicomTestPeer, a StoreScp or a port with no listener. Each test
// checks the returned condition, the status out-parameter, the captured log and what the peer
// recorded. RunEcho fixes the calling title "ROUTER", empty TLS arguments, a maximum PDU of 16384
// and a network timeout of 10, so a test varies only the source parameters, the destination and
// the DIMSE timeout. The number given to the SCU constructor appears as the "SCU-n" prefix on
// every expected log line. The status is seeded with a sentinel so a test can tell whether Echo
// wrote it.
OFCondition RunEcho(DcmEchoScu& scu, T_ASC_Parameters* source, const DcmEntity& destination, Uint16& status,
                    int dimseTimeout = 0)
{
    // The last argument is an out-parameter that is written only when a C-ECHO response arrives;
    // the failure tests find their sentinel unchanged.
    return scu.Echo(source, "ROUTER", &destination, "", {}, "", "", "", 16384, 10, dimseTimeout, status);
}

} // namespace

// The caller proposes three contexts with compressed or mixed syntaxes. The SCU must propose the
// same abstract syntaxes to the peer, each with the same three uncompressed syntaxes in a fixed
// order, whatever the caller listed.
TEST(EchoScu, MirrorsTheCallersContextsWithUncompressedSyntaxes)
{
    DicomTestPeer peer;
    ASSERT_TRUE(peer.Start());
    const Params source = MakeSourceParams({
        {UID_VerificationSOPClass, {UID_JPEGProcess1TransferSyntax}},
        {UID_CTImageStorage, {UID_JPEG2000TransferSyntax, UID_LittleEndianImplicitTransferSyntax}},
        {UID_MRImageStorage, {UID_BigEndianExplicitTransferSyntax}, ASC_SC_ROLE_SCUSCP},
    });
    LogCapture log;
    DcmEchoScu scu(4);
    // 0xFFFF is a sentinel, so a status of 0 afterwards can only come from the peer's success
    // response.
    Uint16 status = 0xFFFF;
    ASSERT_TRUE(RunEcho(scu, source.get(), Entity("PEER").Local(peer.Port()), status).good()) << log.Dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(log.Has(kDebug, "SCU-4: Send C-ECHO request")) << log.Dump();
    EXPECT_TRUE(log.Has(kInfo, "SCU-4: Received C-ECHO response [Status: 0x0000: Success]"));
    EXPECT_TRUE(log.Has(kInfo, "SCU-4: Release association from PEER"));
    // After a successful echo the association has been released, so the SCU no longer reports a
    // connection.
    EXPECT_FALSE(scu.IsConnected());
    EXPECT_EQ(peer.EchoCount(), 1);

    const auto associations = peer.Associations();
    ASSERT_EQ(associations.size(), 1u);
    const auto& contexts = associations[0].contexts;
    ASSERT_EQ(contexts.size(), 3u);
    const char* abstracts[] = {UID_VerificationSOPClass, UID_CTImageStorage, UID_MRImageStorage};
    const std::vector<std::string> uncompressed = {UID_LittleEndianExplicitTransferSyntax,
                                                   UID_BigEndianExplicitTransferSyntax,
                                                   UID_LittleEndianImplicitTransferSyntax};
    for (size_t i = 0; i < 3; ++i) {
        // For i = 0, 1, 2 the ids are 1, 3 and 5: odd ids in proposal order, renumbered by the
        // SCU.
        EXPECT_EQ(contexts[i].id, static_cast<int>(2 * i + 1));
        EXPECT_EQ(contexts[i].abstractSyntax, abstracts[i]);
        EXPECT_EQ(contexts[i].transferSyntaxes, uncompressed);
    }
    // The role the caller proposed is carried over per context; the Verification context was given
    // no role and stays at the default.
    EXPECT_EQ(contexts[2].proposedRole, ASC_SC_ROLE_SCUSCP);
    EXPECT_EQ(contexts[0].proposedRole, ASC_SC_ROLE_DEFAULT);
}

// Whatever status the peer answers with comes back unchanged through the out-parameter, and Echo
// still returns a good condition. The log level follows the status: warning for 0xB000 and 0x0107,
// error for the codes the text calls unknown.
TEST(EchoScu, PeerStatusIsReturnedAndLoggedAtItsLevel)
{
    const struct {
        Uint16 status;
        int level;
        const char* text;
    } cases[] = {{0xB000, kWarn, "0xb000 - Warning"},
                 {0x0107, kWarn, "0x0107 - Warning"},
                 {0x0001, kError, "0x0001 - Unknown Status Code"},
                 {0x0110, kError, "0x0110 - Unknown Status Code"}};
    const Params source = QuerySourceParams();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << c.status);
        TestPeerOptions options;
        options.echoStatus = c.status;
        DicomTestPeer peer(options);
        // A peer that fails to start records a failure and skips only this case, so the remaining
        // statuses are still checked.
        const bool started = peer.Start();
        EXPECT_TRUE(started);
        if (!started)
            continue;
        LogCapture log;
        DcmEchoScu scu(9);
        Uint16 status = 0;
        EXPECT_TRUE(RunEcho(scu, source.get(), Entity("PEER").Local(peer.Port()), status).good());
        EXPECT_EQ(status, c.status);
        // The status text is matched verbatim, including the lowercase hex.
        EXPECT_TRUE(log.Has(c.level, std::string("SCU-9: Received C-ECHO response [Status: ") + c.text + "]"))
            << log.Dump();
    }
}

// Three failures that end before any C-ECHO is sent: bad arguments, no listener, and no usable
// presentation context. The status keeps its 0x1234 sentinel through all of them, which is checked
// once at the end.
TEST(EchoScu, FailuresBeforeTheEchoLeaveTheStatusAlone)
{
    const Params source = QuerySourceParams();
    // FreePort gives a port with no listener, so the connection is refused.
    const DcmEntity nobody = Entity("NOBODY").Local(FreePort());
    LogCapture log;
    Uint16 status = 0x1234;

    // Missing arguments: nothing logged.
    DcmEchoScu scu(2);
    // A null source, calling title or destination each gives EC_IllegalParameter before anything
    // is logged.
    EXPECT_EQ(scu.Echo(nullptr, "ROUTER", &nobody, "", {}, "", "", "", 16384, 10, 0, status), EC_IllegalParameter);
    EXPECT_EQ(scu.Echo(source.get(), nullptr, &nobody, "", {}, "", "", "", 16384, 10, 0, status), EC_IllegalParameter);
    EXPECT_EQ(scu.Echo(source.get(), "ROUTER", nullptr, "", {}, "", "", "", 16384, 10, 0, status), EC_IllegalParameter);
    EXPECT_TRUE(log.Records().empty()) << log.Dump();

    // Nobody listening.
    OFCondition cond = RunEcho(scu, source.get(), nobody, status);
    EXPECT_TRUE(cond.bad());
    // The logged reason is the returned condition's own text.
    EXPECT_TRUE(log.Has(kError, std::string("SCU-2: Can not connect to 'NOBODY' (") + cond.text() + ")")) << log.Dump();

    // A caller without contexts.
    const Params empty = MakeSourceParams({});
    DicomTestPeer peer;
    ASSERT_TRUE(peer.Start());
    // Clearing the log drops the connection error, so the next checks see only this case.
    log.Clear();
    cond = RunEcho(scu, empty.get(), Entity("PEER").Local(peer.Port()), status);
    // With no caller contexts to mirror, setting the contexts fails and that condition is
    // returned.
    EXPECT_EQ(cond, DIMSE_NOVALIDPRESENTATIONCONTEXTID);
    EXPECT_TRUE(log.Contains(kError, "SCU-2: Can not set presentation contexts (")) << log.Dump();

    // A peer that accepts none of the mirrored contexts: storescp acknowledges the association
    // but refuses the query models.
    StoreScp storescp;
    ASSERT_TRUE(storescp.Start("SINK"));
    const Params queries =
        MakeSourceParams({{UID_FINDStudyRootQueryRetrieveInformationModel, {UID_LittleEndianImplicitTransferSyntax}},
                          {UID_MOVEStudyRootQueryRetrieveInformationModel, {UID_LittleEndianImplicitTransferSyntax}}});
    log.Clear();
    // The association is made, but neither query model is accepted. The SCU warns and then reports
    // the same condition as a connect failure.
    cond = RunEcho(scu, queries.get(), Entity("SINK").Local(storescp.Port()), status);
    EXPECT_EQ(cond, DIMSE_NOVALIDPRESENTATIONCONTEXTID);
    EXPECT_TRUE(log.Has(kWarn, "SCU-2: No accepted presentation contexts found")) << log.Dump();
    EXPECT_TRUE(log.Has(kError, "SCU-2: Can not connect to 'SINK' (DIMSE No valid Presentation Context ID)"));
    EXPECT_EQ(status, 0x1234);
}

// The peer aborts on the request. Echo returns a bad condition, which is logged as a C-ECHO
// failure. The status keeps its sentinel, no release is logged and the SCU ends disconnected.
TEST(EchoScu, PeerAbortDuringTheEchoIsAFailure)
{
    TestPeerOptions options;
    options.abortOnRequest = true;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    const Params source = QuerySourceParams();
    LogCapture log;
    DcmEchoScu scu(3);
    Uint16 status = 0x1234;
    const OFCondition cond = RunEcho(scu, source.get(), Entity("PEER").Local(peer.Port()), status);
    EXPECT_TRUE(cond.bad());
    EXPECT_EQ(status, 0x1234);
    EXPECT_TRUE(log.Has(kError, std::string("SCU-3: C-ECHO failed (") + cond.text() + ")")) << log.Dump();
    EXPECT_FALSE(log.Contains(kInfo, "Release association"));
    EXPECT_FALSE(scu.IsConnected());
}

TEST(EchoScu, DimseTimeoutEndsAnEchoThatGetsNoAnswer)
{
    TestPeerOptions options;
    // The peer answers after 2500 ms, far beyond the DIMSE timeout of 1 passed below.
    options.delay = std::chrono::milliseconds(2500);
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    const Params source = QuerySourceParams();
    LogCapture log;
    DcmEchoScu scu(8);
    Uint16 status = 0x1234;
    const OFCondition cond = RunEcho(scu, source.get(), Entity("PEER").Local(peer.Port()), status, 1);
    // The SCU gives up waiting with DIMSE_NODATAAVAILABLE rather than hanging until the delayed
    // answer arrives.
    EXPECT_EQ(cond, DIMSE_NODATAAVAILABLE) << cond.text();
    EXPECT_TRUE(log.Has(kError, std::string("SCU-8: C-ECHO failed (") + cond.text() + ")")) << log.Dump();
    // Any other condition: no release and no abort is sent; the connection is dropped.
    EXPECT_FALSE(log.Contains(kInfo, "Release association"));
    // The peer still sees the association end because the SCU drops the connection.
    EXPECT_TRUE(peer.WaitForEnded(1));
}
