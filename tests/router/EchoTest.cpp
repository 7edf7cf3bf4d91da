// C-ECHO through the real router: answered for the router's own AE title, echoed on to a called
// entity (storescp, or the test peer for statuses and titles), failures of the entity, the
// association policy as a peer sees it (rejects, responding AE title) and TLS.

#include "support/DicomTestPeer.h"
#include "support/RawPdu.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

#include "common/DcmStatus.h"

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Verification SOP Class UID: the abstract syntax of the raw C-ECHO requests below, and the only
// context the relayed associations are expected to carry.
constexpr const char* kVerification = "1.2.840.10008.1.1";

RunResult Echo(int port, const std::string& calling, const std::string& called,
               const std::vector<std::string>& extra = {})
{
    std::vector<std::string> argv = {"echoscu", "-aet", calling, "-aec", called};
    // Extra options go before host and port, because echoscu takes those two last.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("127.0.0.1");
    argv.push_back(std::to_string(port));
    return TestSupport::Run(argv, {}, 30s);
}

// Associates with one Verification context; false when no acknowledgement came.
bool Associate(RawDicomClient& client, int port, const std::string& calling, const std::string& called,
               RawAssociateAnswer* answer = nullptr)
{
    // When the connection fails, `answer` is left untouched and the result is false.
    if (!client.Connect(port))
        return false;
    RawAssociateRQ rq;
    rq.callingAETitle = calling;
    rq.calledAETitle = called;
    const RawAssociateAnswer result = client.Associate(rq);
    // The answer is copied even on a reject, so that callers can check the reject's result, source
    // and reason.
    if (answer != nullptr)
        *answer = result;
    // 0x02 is the A-ASSOCIATE-AC PDU type; a reject comes back as 0x03.
    return result.type == 0x02;
}

// One C-ECHO on context 1; the status of the response, or nothing when none came.
std::optional<uint16_t> EchoStatus(RawDicomClient& client, uint16_t messageId = 1)
{
    // Command field 0x0030 is C-ECHO-RQ, sent on presentation context 1, the one Associate
    // proposed.
    if (!client.SendCommand(1, RawRequest(0x0030, kVerification, messageId)))
        return std::nullopt;
    const auto response = DecodeCommandPData(client.Read(20s));
    // Anything other than a C-ECHO-RSP (0x8030), including a read that decodes to nothing, counts
    // as no response.
    if (!response || response->commandField != 0x8030)
        return std::nullopt;
    return response->status;
}

} // namespace

TEST(RouterEcho, OwnAETitleIsAnsweredByTheRouter)
{
    // Only the caller is configured; ROUTER is the router's own AE title, so no entity is needed
    // to answer.
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    // Two echoes on one association, then the release.
    const RunResult echo = Echo(router.Port(), "MODALITY", "ROUTER", {"--repeat", "2"});
    EXPECT_EQ(echo.code, 0) << echo.err;
    // Waiting for the release line first ensures that both echoes have been logged before the
    // TRACE lines are counted.
    ASSERT_TRUE(router.WaitForLogLine("INFO", "SCP-1: Peer requested release (releasing association)")) << router.Log();
    int answered = 0;
    for (const auto& line : router.LogLines())
        answered += line.level == "TRACE" && line.text == "SCP-1: Called aetitle is router aetitle (no routing)";
    EXPECT_EQ(answered, 2);
    // C-ECHO moves no counter.
    DcmStatus* status = router.Status();
    ASSERT_NE(status, nullptr);
    // Every service's counters are summed, so any active, error or transfer count left by the
    // echoes fails the test for that service.
    for (int service = 0; service < DcmStatus::ServiceCount; ++service) {
        const DcmStatusCounters counters = status->ReadCounters(service);
        EXPECT_EQ(counters.active + counters.errors + counters.transfers, 0) << service;
    }
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterEcho, PolicyAsThePeerSeesIt)
{
    RouterFixture router;
    // From the cases below: PACS is open to any known caller, while ARCHIVE is open only to PACS.
    router.Config()
        .Entity("MODALITY", 104)
        .Entity("PACS", 104)
        .Entity("ARCHIVE", 104)
        .Access("PACS")
        .Access("ARCHIVE", {"PACS"});
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    struct Case {
        const char* calling;
        const char* called;
        // These are the expected A-ASSOCIATE reply fields; result, source and reason are checked
        // only for rejects (type 0x03).
        uint8_t type, result, source, reason;
        const char* log;
    };
    // Under the DICOM standard, source 1 with reason 3 means the calling AE title is not
    // recognized, and reason 7 means the called one is not. The lowercase "modality" row shows
    // that calling titles are matched case-sensitively.
    const Case cases[] = {
        {"STRANGER", "ROUTER", 0x03, 1, 1, 3, "Reject association (bad AE sender)"},
        {"modality", "ROUTER", 0x03, 1, 1, 3, "Reject association (bad AE sender)"},
        {"MODALITY", "NOBODY", 0x03, 1, 1, 7, "Reject association (bad AE receiver)"},
        {"MODALITY", "ARCHIVE", 0x03, 1, 1, 1, "Reject association (bad AE service)"},
        {"PACS", "ARCHIVE", 0x02, 0, 0, 0, nullptr},
        {"MODALITY", "PACS", 0x02, 0, 0, 0, nullptr},
        {"MODALITY", "ROUTER", 0x02, 0, 0, 0, nullptr},
    };
    // Each case opens a fresh association, accepted or not, so the router's SCP-<n> number follows
    // the case's position in the list.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.calling << " -> " << c.called);
        ++number;
        RawDicomClient client;
        RawAssociateAnswer answer;
        // The return value is ignored; `answer` carries the outcome for both accepts and rejects.
        Associate(client, router.Port(), c.calling, c.called, &answer);
        EXPECT_EQ(answer.type, c.type) << c.calling << " -> " << c.called;
        if (c.type == 0x03) {
            EXPECT_EQ(answer.result, c.result) << c.calling << " -> " << c.called;
            EXPECT_EQ(answer.source, c.source);
            EXPECT_EQ(answer.reason, c.reason);
            EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-" + std::to_string(number) + ": " + c.log)) << router.Log();
        } else {
            // The router answers in the name of the entity it was called as.
            EXPECT_EQ(answer.respondingAETitle, c.called);
            EXPECT_TRUE(client.Release());
        }
    }
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterEcho, EchoIsRelayedToTheCalledEntity)
{
    TempDir received("quendra-storescp");
    const int sinkPort = FreePort();
    ChildProcess storescp;
    ASSERT_TRUE(
        storescp.Start({"storescp", "-aet", "ARCHIVE", "-od", received.path().string(), std::to_string(sinkPort)}));
    // The router starts only once storescp is listening, so the relayed association cannot be
    // refused.
    ASSERT_TRUE(WaitForPort(sinkPort));

    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Entity("ARCHIVE", sinkPort).Access("ARCHIVE");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const RunResult echo = Echo(router.Port(), "MODALITY", "ARCHIVE");
    EXPECT_EQ(echo.code, 0) << echo.err << router.Log();
    // The success status is seen on both legs: the SCP side routing the response back, and the SCU
    // side receiving it from ARCHIVE.
    EXPECT_TRUE(router.WaitForLogLine("DEBUG", "SCP-1: Route C-ECHO response back to 'MODALITY' [Status: 0x0000: "
                                               "Success]"))
        << router.Log();
    EXPECT_TRUE(router.LogContains("INFO", "SCU-1: Received C-ECHO response [Status: 0x0000: Success]"));
    EXPECT_EQ(router.Stop(), 0);
    // The router is stopped before the entity it relays to.
    storescp.Signal(SIGTERM);
}

TEST(RouterEcho, EntityStatusAndMappedCallerAreRelayed)
{
    TestPeerOptions options;
    options.aeTitle = "PEER";
    // This makes the peer answer every C-ECHO with 0x0110, a status the router logs as unknown but
    // still passes on.
    options.echoStatus = 0x0110;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());

    RouterFixture router;
    router.Config()
        .Entity("MODALITY", 104)
        .Entity("PEER", peer.Port())
        .Access("PEER")
        .Set("aemapping", "enable", true)
        .Child("aemapping", "<aemappinglist><aemapping incomingae=\"MODALITY\" outgoingae=\"MAPPED\" />"
                            "</aemappinglist>");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    // Two echoes on one incoming association: each opens an association of its own to the
    // entity, under the mapped calling AE title, and the entity's failure status comes back.
    RawDicomClient client;
    ASSERT_TRUE(Associate(client, router.Port(), "MODALITY", "PEER"));
    EXPECT_EQ(EchoStatus(client, 1), std::optional<uint16_t>(0x0110));
    EXPECT_EQ(EchoStatus(client, 2), std::optional<uint16_t>(0x0110));
    EXPECT_TRUE(client.Release());

    // Two associations must have ended at the peer, one per echo, before its record is read.
    ASSERT_TRUE(peer.WaitForEnded(2));
    const auto associations = peer.Associations();
    ASSERT_EQ(associations.size(), 2u);
    for (const auto& a : associations) {
        EXPECT_EQ(a.callingAETitle, "MAPPED");
        EXPECT_EQ(a.calledAETitle, "PEER");
        EXPECT_EQ(a.contexts.size(), 1u);
        if (!a.contexts.empty()) {
            EXPECT_EQ(a.contexts[0].abstractSyntax, kVerification);
        }
    }
    // The response is routed back under the mapped title, and the peer's status is kept unchanged.
    EXPECT_TRUE(router.WaitForLogLine("DEBUG", "SCP-1: Route C-ECHO response back to 'MAPPED' [Status: 0x0110 - "
                                               "Unknown Status Code]"))
        << router.Log();
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterEcho, EntityThatIsDownGetsTheCallerAborted)
{
    RouterFixture router;
    // Nothing listens on a fresh free port, so the router's association to DOWN is refused.
    router.Config().Entity("MODALITY", 104).Entity("DOWN", FreePort()).Access("DOWN");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    RawDicomClient client;
    ASSERT_TRUE(Associate(client, router.Port(), "MODALITY", "DOWN"));
    ASSERT_TRUE(client.SendCommand(1, RawRequest(0x0030, kVerification)));
    // No C-ECHO-RSP: the association is aborted.
    EXPECT_EQ(client.Read(20s).type, 0x07);
    EXPECT_TRUE(router.WaitForLogLine(
        "ERROR", "SCP-1: DIMSE Failure. Aborting association. (TCP Initialization Error: Connection refused)"))
        << router.Log();
    EXPECT_TRUE(router.LogContains("ERROR", "SCP-1: C-ECHO request to 'DOWN' failed, abort ("));
    // No response line at all shows that the failed relay produced no status for the caller.
    EXPECT_FALSE(router.LogContains("DEBUG", "Route C-ECHO response back"));

    // echoscu sees the same.
    const RunResult echo = Echo(router.Port(), "MODALITY", "DOWN");
    EXPECT_NE(echo.err.find("Peer aborted Association"), std::string::npos) << echo.err;
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterEcho, OverTls)
{
    RouterFixture router;
    const TestCertificates certificates = MakeTestCertificates(router.Folder());
    ASSERT_TRUE(certificates.ok);
    // EnableTls returns the port of the TLS listener; the plain port stays open beside it.
    const int tlsPort = router.EnableTls();
    router.Config()
        .Entity("MODALITY", 104)
        .Set("ssl", "privatekeyfile", certificates.serverKey.string())
        .Set("ssl", "certificatefile", certificates.serverCertificate.string())
        .TrustedCertificate(certificates.caCertificate.string());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    // The client authenticates with its own key and certificate, and +cf makes it trust the test
    // CA that signed the server certificate.
    const RunResult echo = Echo(tlsPort, "MODALITY", "ROUTER",
                                {"+tls", certificates.clientKey.string(), certificates.clientCertificate.string(),
                                 "+cf", certificates.caCertificate.string()});
    EXPECT_EQ(echo.code, 0) << echo.err << router.Log();
    EXPECT_TRUE(router.HasLogLine("DEBUG", "SCP: TLS: Secure transport layer initialized"));
    EXPECT_TRUE(router.WaitForLogLine("DEBUG", "SCP: Association received (secure)"));
    // The plain network serves at the same time.
    EXPECT_EQ(Echo(router.Port(), "MODALITY", "ROUTER").code, 0);
    EXPECT_EQ(router.Stop(), 0);
}
