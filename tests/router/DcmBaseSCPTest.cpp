// The generic SCP: setters, the numbered acceptance checks and their reject bytes, limits,
// the three endings of an association, stop handling and TLS set-up. Real sockets on loopback:
// a raw upper-layer client for the bytes, echoscu as a real peer.

#include "router/scp/AssociationThreadList.h"
#include "TestScp.h"
#include "common/UidRoot.h"

#include "support/LogCapture.h"
#include "support/RawPdu.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Builds an A-ASSOCIATE-RQ with the raw client's default contexts. The called title defaults to
// TESTSCP, the title the test SCP answers as, so most tests vary only the calling title.
RawAssociateRQ Request(const std::string& calling, const std::string& called = "TESTSCP")
{
    RawAssociateRQ rq;
    rq.callingAETitle = calling;
    rq.calledAETitle = called;
    return rq;
}

// Each test gets a fresh SCP on a free loopback port. Members are destroyed in reverse order, so
// the runner goes before the SCP it runs and the log capture outlives both.
class BaseScpTest : public ::testing::Test {
protected:
    void SetUp() override { scp.port = FreePort(); }

    // Starts the SCP through ScpRunner and waits until it runs, so fields on scp must be set
    // before this call. A failing ASSERT here only returns from this helper, not from the test.
    void Start()
    {
        runner = std::make_unique<ScpRunner>(scp);
        ASSERT_TRUE(runner->WaitRunning());
    }

    // A failed connect is an EXPECT, not an ASSERT, so Associate is still called and its answer
    // returned.
    RawAssociateAnswer Associate(RawDicomClient& client, const RawAssociateRQ& rq)
    {
        EXPECT_TRUE(client.Connect(scp.port));
        return client.Associate(rq);
    }

    LogCapture log;
    TestScp scp;
    std::unique_ptr<ScpRunner> runner;
};

} // namespace

// An AE title is rejected with a warning when it is null, empty or longer than 16 characters. Each
// rejection leaves the previous title, here the DCMBASESCP default.
TEST(BaseScpSettings, NetworkParameters)
{
    LogCapture log;
    TestScp scp;
    scp.SetNetworkParameters(nullptr, true, 1000, false, 2000);
    EXPECT_TRUE(log.Has(kWarn, "SCP: Cannot set AE title (invalid parameter)"));
    scp.SetNetworkParameters("", true, 1000, false, 2000);
    EXPECT_TRUE(log.Has(kWarn, "SCP: Cannot set AE title (zero length)"));
    scp.SetNetworkParameters("ABCDEFGHIJKLMNOPQ", true, 1000, false, 2000);
    EXPECT_TRUE(
        log.Has(kWarn, "SCP: Cannot set AE title to 'ABCDEFGHIJKLMNOPQ' (length exceeds maximum length of 16)"));
    EXPECT_EQ(scp.GetAETitle(), "DCMBASESCP");
    // Exactly 16 characters is accepted, together with both ports.
    scp.SetNetworkParameters("ABCDEFGHIJKLMNOP", true, 1000, true, 2000);
    EXPECT_EQ(scp.GetAETitle(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(scp.GetPort(), 1000);
    EXPECT_EQ(scp.GetTLSPort(), 2000);

    // The TLS port may not be the plain port while the plain network is on ...
    log.Clear();
    // The clash is refused, and the TLS port stays at 2000 from the earlier call.
    scp.SetNetworkParameters("A", true, 1000, true, 1000);
    EXPECT_TRUE(
        log.Has(kWarn, "SCP: Cannot set TLS/SSL network listen port to 1000 (assigned as insecure network port)"));
    EXPECT_EQ(scp.GetTLSPort(), 2000);
    // ... but may when it is off.
    scp.SetNetworkParameters("A", false, 1000, true, 1000);
    EXPECT_EQ(scp.GetTLSPort(), 1000);
}

// Each row gives the requested max PDU, thread mode and limits, then the values the getters must
// return and the exact warnings. Out of range, a max PDU outside 4096–131072 keeps 16384, and
// limits outside 1–100 (total) or 1–20 (per entity) become 20.
TEST(BaseScpSettings, AssociationParameters)
{
    struct Case {
        uint32_t maxPdu;
        bool multi;
        uint32_t max, perEntity;
        uint32_t expectedPdu, expectedMax, expectedPerEntity;
        std::vector<std::string> warnings;
    } cases[] = {
        {16384, true, 10, 5, 16384, 10, 5, {}},
        {4095,
         true,
         0,
         25,
         16384,
         20,
         20,
         {"SCP: Cannot set maxPDU to 4095 (not in range between 4096-131072)",
          "SCP: Cannot set 'MaxAsssociations' to 0 (not in range 1-100; default 20 is used)",
          "SCP: Cannot set 'maxAssociationsPerEntity' to 25 (not in range 1-20; default 20 is used)"}},
        {131073,
         true,
         101,
         0,
         16384,
         20,
         20,
         {"SCP: Cannot set maxPDU to 131073 (not in range between 4096-131072)",
          "SCP: Cannot set 'MaxAsssociations' to 101 (not in range 1-100; default 20 is used)",
          "SCP: Cannot set 'maxAssociationsPerEntity' to 0 (not in range 1-20; default 20 is used)"}},
        {131072,
         true,
         20,
         25,
         131072,
         20,
         20,
         {"SCP: Cannot set 'maxAssociationsPerEntity' to 25 (not in range 1-20; default 20 is used)"}},
        {4096,
         false,
         5,
         3,
         4096,
         1,
         1,
         {"SCP: Value 'MaxAsssociations' ignored (single thread mode enabled)",
          "SCP: Value 'MaxAsssociationsPerEntity' ignored (single thread mode enabled)"}},
        {4096, false, 0, 1, 4096, 0, 1, {}},
    };
    // In single-thread mode, 5 and 3 are forced to 1 with a warning each. The last row keeps a
    // maximum of 0 and a per-entity value of 1 without any warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "max PDU " << c.maxPdu << (c.multi ? ", threads" : ", single thread")
                                        << ", max " << c.max << ", per entity " << c.perEntity);
        LogCapture log;
        TestScp scp;
        // Arguments, as the getters below show: ACSE timeout 45, max PDU, implementation UID check
        // off, thread mode, then the total and per-entity limits.
        scp.SetAssociationParameters(45, c.maxPdu, false, c.multi, c.max, c.perEntity);
        EXPECT_EQ(scp.GetMaxPDU(), c.expectedPdu);
        EXPECT_EQ(scp.GetMaxAssociations(), c.expectedMax);
        EXPECT_EQ(scp.GetMaxAssociationsPerEntity(), c.expectedPerEntity);
        EXPECT_EQ(scp.GetACSETimeout(), 45);
        EXPECT_FALSE(scp.IsCheckImplementationClassUID());
        EXPECT_EQ(scp.IsMultiThreadMode(), c.multi);
        // Every warning is counted, not only the expected ones, so an extra warning fails the row.
        size_t warnings = 0;
        for (const auto& r : log.Records())
            warnings += r.level == kWarn;
        EXPECT_EQ(warnings, c.warnings.size()) << log.Dump();
        for (const auto& w : c.warnings)
            EXPECT_TRUE(log.Has(kWarn, w)) << w << "\n" << log.Dump();
    }
}

// The key path string is changed after the call, and the getter must still return key.pem.
TEST(BaseScpSettings, TlsParametersAreCopiedAndChecked)
{
    LogCapture log;
    TestScp scp;
    EXPECT_STREQ(scp.GetCipherSuites(), "AES128-SHA:DES-CBC3-SHA");
    scp.SetNetworkParameters("A", true, 1000, true, 2000);
    std::string key = "key.pem";
    // The empty certificate path reads back as null, with a warning that TLS will fail. The
    // trusted file list is kept in its given order.
    scp.SetTLSParameters(key.c_str(), "", "secret", nullptr, {"a.pem", "b.pem"}, "AES128-SHA", nullptr, "seed.out", 1,
                         nullptr);
    key = "changed";
    EXPECT_FALSE(log.Contains(kWarn, "PrivateKeyFile"));
    EXPECT_TRUE(log.Has(kWarn, "SCP: Value 'CertificateFile' is empty (TLS/SSL will fail)"));
    EXPECT_STREQ(scp.GetPrivateKeyFile(), "key.pem");
    EXPECT_EQ(scp.GetCertificateFile(), nullptr);
    EXPECT_EQ(scp.GetTrustedCertificateFiles(), (std::vector<std::string>{"a.pem", "b.pem"}));
    EXPECT_STREQ(scp.GetRandomSeedOutputFile(), "seed.out");
    EXPECT_EQ(scp.GetVerificationMode(), 1);
    // The password is kept but never logged.
    EXPECT_STREQ(scp.GetPrivateKeyPassword(), "secret");
    EXPECT_FALSE(log.Contains(kTrace, "secret"));
}

// CheckDULParameters checks title lengths in raw upper-layer parameters. Its first argument is the
// association number used in the SCP-n log prefix.
TEST(BaseScpSettings, UpperLayerParameters)
{
    LogCapture log;
    TestScp scp;
    // Zero-initialized, so the copied titles are terminated and every other field is empty.
    DUL_ASSOCIATESERVICEPARAMETERS params{};
    std::strcpy(params.callingAPTitle, "CALLER");
    std::strcpy(params.calledAPTitle, "CALLED");
    EXPECT_TRUE(scp.CheckDULParameters(1, params));
    // Titles of 17 characters can only come from hand-made parameters (no terminator).
    std::memset(params.callingAPTitle, 'A', sizeof params.callingAPTitle);
    EXPECT_FALSE(scp.CheckDULParameters(2, params));
    EXPECT_TRUE(log.Has(kError, "SCP-2: Calling AE title exceeds limit [16]"));
    // The calling title is restored first, so only the called title can fail the third check.
    std::strcpy(params.callingAPTitle, "CALLER");
    std::memset(params.calledAPTitle, 'B', sizeof params.calledAPTitle);
    EXPECT_FALSE(scp.CheckDULParameters(3, params));
    EXPECT_TRUE(log.Has(kError, "SCP-3: Called AE title exceeds limit [16]"));
}

// Each case breaks one acceptance check, and the reject PDU's result, source and reason bytes and
// the error line must match. Result 1 is permanent and 2 transient, and source 1 is the service
// user. Reason 2 is an unsupported application context, 3 and 7 unknown calling and called titles,
// and 1 no reason given.
TEST_F(BaseScpTest, RejectTableBytesAndOrder)
{
    // Only these callers pass the calling AE check. NOSERVICE is used at the end to fail the later
    // service check.
    scp.allowedCallers = {"GOOD", "NOSERVICE"};
    Start();
    struct Case {
        const char* name;
        RawAssociateRQ rq;
        uint8_t result, source, reason;
        std::string error;
    };
    RawAssociateRQ badContext = Request("GOOD");
    badContext.applicationContext = "1.2.3.4";
    RawAssociateRQ noUid = Request("GOOD");
    // Set to an empty value rather than to none.
    noUid.implementationClassUID = std::string();
    RawAssociateRQ unknownSop = Request("GOOD");
    // Only the first context's abstract syntax changes, to one the SCP does not support, so no
    // context can be accepted.
    unknownSop.contexts[0].abstractSyntax = "1.2.3.4.5.6";
    // Fails every check from the application context on; the 'order' case shows the application
    // context check decides.
    RawAssociateRQ allWrong = Request("NOBODY", "NOWHERE");
    allWrong.applicationContext = "1.2.3";
    Case cases[] = {
        {"application context", badContext, 2, 1, 2, "Reject association (bad application context)"},
        {"implementation UID", noUid, 1, 1, 1, "Reject association (unknown implementation class UID)"},
        {"calling AE", Request("NOBODY"), 1, 1, 3, "Reject association (bad AE sender)"},
        {"called AE", Request("GOOD", "ELSEWHERE"), 1, 1, 7, "Reject association (bad AE receiver)"},
        {"no presentation context", unknownSop, 1, 1, 1, "Reject association (no accepted presentation context)"},
        // The checks run in their fixed order: the first failing one decides.
        {"order", allWrong, 2, 1, 2, "Reject association (bad application context)"},
    };
    // Counts associations in the order they are made, matching the SCP's numbering, which includes
    // rejected ones.
    uint32_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawDicomClient client;
        const RawAssociateAnswer answer = Associate(client, c.rq);
        ++number;
        EXPECT_EQ(answer.type, 0x03);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.source, c.source);
        EXPECT_EQ(answer.reason, c.reason);
        EXPECT_TRUE(client.WaitClosed());
        // Waited for because the SCP logs on its own side; the error line is checked only after
        // it.
        EXPECT_TRUE(WaitUntil([&] { return log.Has(kDebug, "SCP-" + std::to_string(number) + ": RJ"); })) << log.Dump();
        EXPECT_TRUE(log.Has(kError, "SCP-" + std::to_string(number) + ": " + c.error)) << log.Dump();
    }
    // Association 3 is the unknown caller; the peer's address follows the @.
    EXPECT_TRUE(log.Contains(kInfo, "SCP-3: Association received from NOBODY@"));
    // Association 4, with the bad called title, reached check number 7 in the trace.
    EXPECT_TRUE(log.Has(kTrace, "SCP-4: (7) Verify called AE title"));

    // Changed while the server runs. NOSERVICE passes the caller list, so only the service check
    // rejects it.
    scp.serviceAccess = false;
    RawDicomClient client;
    const RawAssociateAnswer answer = Associate(client, Request("NOSERVICE"));
    EXPECT_EQ(answer.type, 0x03);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.source, 1);
    EXPECT_EQ(answer.reason, 1);
    // Six table cases came first, so this is association 7.
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kError, "SCP-7: Reject association (bad AE service)"); }));
    runner->StopAndJoin();
    // After the stop, every association made here is counted, all of them rejected: 7.
    EXPECT_EQ(scp.GetAssociationCounter(), 7u);
}

// With the implementation UID check off, a request without any UID is accepted. The accept then
// carries the SCP's own title, implementation UID and version name.
TEST_F(BaseScpTest, AcceptedAssociationCarriesOwnIdentity)
{
    scp.checkImplementationUID = false;
    Start();
    RawDicomClient client;
    RawAssociateRQ rq = Request("ANY");
    rq.implementationClassUID.reset(); // accepted when the check is off
    const RawAssociateAnswer answer = Associate(client, rq);
    ASSERT_EQ(answer.type, 0x02);
    ASSERT_EQ(answer.contexts.size(), 1u);
    // Presentation context 1 with result 0, acceptance.
    EXPECT_EQ(answer.contexts[0], std::make_pair(uint8_t{1}, uint8_t{0}));
    EXPECT_EQ(answer.respondingAETitle, "TESTSCP");
    EXPECT_EQ(answer.implementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID);
    EXPECT_EQ(answer.versionName, "HLV_363");
    EXPECT_TRUE(client.Release());
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kInfo, "SCP-1: Peer requested release (releasing association)"); }));
}

// Two associations in total and one per calling AE. The waits on activeLoops make sure each
// accepted association is counted before the next request.
TEST_F(BaseScpTest, TotalAndPerEntityLimits)
{
    scp.maxAssociations = 2;
    scp.maxPerEntity = 1;
    Start();
    RawDicomClient a1, a2, b1, c1;
    ASSERT_EQ(Associate(a1, Request("A")).type, 0x02);
    ASSERT_TRUE(WaitUntil([&] { return scp.activeLoops == 1; }));

    // Second association from A: a transient reject (2) from the provider's presentation side
    // (source 3), reason 2, local limit exceeded.
    RawAssociateAnswer answer = Associate(a2, Request("A"));
    EXPECT_EQ(answer.type, 0x03);
    EXPECT_EQ(answer.result, 2);
    EXPECT_EQ(answer.source, 3);
    EXPECT_EQ(answer.reason, 2);
    EXPECT_TRUE(
        WaitUntil([&] { return log.Has(kError, "SCP-2: Reject association (maximum associations per reached)"); }));
    EXPECT_TRUE(log.Has(kInfo, "SCP-2: Open associations for AE 'A': 1 (max associations allowed: 1)"));

    ASSERT_EQ(Associate(b1, Request("B")).type, 0x02);
    ASSERT_TRUE(WaitUntil([&] { return scp.activeLoops == 2; }));
    // A third calling AE hits the total limit of 2 instead; this is association 4, after a1, a2
    // and b1.
    answer = Associate(c1, Request("C"));
    EXPECT_EQ(answer.type, 0x03);
    EXPECT_EQ(answer.result, 2);
    EXPECT_EQ(answer.reason, 2);
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kInfo, "SCP-4: Open associations: 2 (max associations allowed: 2)"); }));
    EXPECT_TRUE(log.Has(kError, "SCP-4: Reject association (maximum associations reached)"));

    // An ended association frees its slot once the loop has purged it, within a pass of the loop.
    EXPECT_TRUE(a1.Release());
    ASSERT_TRUE(WaitUntil([&] { return scp.activeLoops == 1; }));
    // A fresh client for each attempt; the request is retried until the purged slot lets C in.
    std::unique_ptr<RawDicomClient> c2;
    EXPECT_TRUE(WaitUntil(
        [&] {
            c2 = std::make_unique<RawDicomClient>();
            return Associate(*c2, Request("C")).type == 0x02;
        },
        5s, 100ms));
}

// An association can end by release, by abort from the peer, or by any other return of the command
// loop, which the SCP turns into an abort.
TEST_F(BaseScpTest, ThreeEndingsOfAnAssociation)
{
    Start();
    // Release: echoscu releases after its echo.
    RunResult echo =
        TestSupport::Run({"echoscu", "-aet", "ECHO", "-aec", "TESTSCP", "127.0.0.1", std::to_string(scp.port)});
    EXPECT_EQ(echo.code, 0) << echo.err;
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kInfo, "SCP-1: Peer requested release (releasing association)"); }));

    // Abort by the peer: no reply.
    RawDicomClient aborting;
    ASSERT_EQ(Associate(aborting, Request("ABORTER")).type, 0x02);
    EXPECT_TRUE(aborting.Abort());
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kWarn, "SCP-2: Peer aborted association"); }));
    EXPECT_TRUE(aborting.WaitClosed());

    // Any other end of the command loop, a good condition included, aborts the association.
    scp.endLoopAfterFirstEcho = true;
    // The loop now returns after answering this echo, so echoscu gets an abort instead of a
    // release reply and exits non-zero.
    echo = TestSupport::Run({"echoscu", "-aet", "ECHO", "-aec", "TESTSCP", "127.0.0.1", std::to_string(scp.port)});
    EXPECT_NE(echo.code, 0);
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kError, "SCP-3: DIMSE Failure. Aborting association."); }));
    // The first and third runs each sent one echo; the aborting client sent none.
    EXPECT_EQ(scp.echoes, 2);
}

// Starting the association thread is made to fail with EAGAIN. The log line shows its number, 11,
// and a description.
TEST_F(BaseScpTest, ThreadStartFailureClosesTheConnectionUnread)
{
    scp.threadStartError = EAGAIN;
    Start();
    RawDicomClient client;
    ASSERT_TRUE(client.Connect(scp.port));
    // The request is read on the association's thread: without one, the connection is closed
    // before anything is read or answered, and the server goes on.
    EXPECT_TRUE(client.WaitClosed(5s));
    // The peer is named by its address (the request was never read).
    EXPECT_TRUE(WaitUntil([&] {
        return log.Contains(kError, "SCP-1: Cannot create association thread for '") &&
               log.Contains(kError, "' (error: 11 - No more processes or not enough memory or maximum nesting "
                                    "level reached)");
    })) << log.Dump();
    // Reset so the next connection gets a thread; its acceptance shows the server kept running.
    scp.threadStartError = 0;
    RawDicomClient next;
    EXPECT_EQ(Associate(next, Request("NEXT")).type, 0x02);
}

// A stop with two idle associations open must end both, call Exit once, and finish quickly.
TEST_F(BaseScpTest, StopEndsLiveAssociationsBeforeExit)
{
    Start();
    RawDicomClient idle1, idle2;
    ASSERT_EQ(Associate(idle1, Request("IDLE")).type, 0x02);
    ASSERT_EQ(Associate(idle2, Request("IDLE2")).type, 0x02);
    ASSERT_TRUE(WaitUntil([&] { return scp.activeLoops == 2; }));
    // StopAndJoin returns the time the stop took; under 3000 means the idle associations did not
    // hold it up.
    const long elapsed = runner->StopAndJoin();
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(scp.exitCalls, 1);
    EXPECT_EQ(scp.activeLoopsAtExit, 0); // no association thread outlived Exit
    EXPECT_TRUE(idle1.WaitClosed(2s));
    EXPECT_TRUE(idle2.WaitClosed(2s));
    EXPECT_TRUE(log.Has(kDebug, "SCP: Received shutdown signal (stop server)"));
    EXPECT_TRUE(log.Has(kDebug, "SCP: Server stopped"));
    EXPECT_FALSE(scp.IsRunning());
}

// A stop requested before Run is not reset by Run: the server exits at its first pass with no
// association taken, and Run still returns true.
TEST(BaseScpStop, StopRequestedBeforeRunIsKept)
{
    LogCapture log;
    TestScp scp;
    scp.port = FreePort();
    scp.RequestStop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(scp.Run());
    // Seen at the first pass, before the loop's first one-second wait on the network (a loaded
    // machine may take a good part of a second for the rest).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(scp.exitCalls, 1);
    EXPECT_EQ(scp.GetAssociationCounter(), 0u);
    EXPECT_TRUE(log.Has(kDebug, "SCP: Received shutdown signal (stop server)"));
}

TEST(BaseScpStop, StopDuringInitIsSeenAtTheFirstPass)
{
    LogCapture log;
    TestScp scp;
    scp.port = FreePort();
    // The stop is requested from within Init, before the loop starts.
    scp.onInit = [&] { scp.RequestStop(); };
    const auto start = std::chrono::steady_clock::now();
    scp.Run();
    // Before the loop's first one-second wait on the network.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(scp.GetAssociationCounter(), 0u);
}

// Either failure makes Run return false, and Exit is called once in both.
TEST(BaseScpStop, FailuresEndTheServerAfterExit)
{
    {
        LogCapture log;
        TestScp scp;
        scp.port = FreePort();
        // A failing condition from Init ends the server, with its text in the error line.
        scp.initResult = OFCondition(0, 5, OF_error, "Configuration error");
        EXPECT_FALSE(scp.Run());
        EXPECT_TRUE(log.Has(kError, "SCP: An error occurred; shutdown server (Configuration error)")) << log.Dump();
        EXPECT_EQ(scp.exitCalls, 1);
    }
    {
        // The plain port is taken by another listener.
        LogCapture log;
        TestScp first, second;
        // Both servers get the same port; the first holds it, so the second cannot open its plain
        // network.
        first.port = second.port = FreePort();
        ScpRunner runner(first);
        ASSERT_TRUE(runner.WaitRunning());
        EXPECT_FALSE(second.Run());
        EXPECT_TRUE(log.Contains(kError, "SCP: Cannot initialize default network (")) << log.Dump();
        EXPECT_EQ(second.exitCalls, 1);
    }
}

// A server with nothing to listen on (plain network off, no TLS) has not started: Run fails
// at once, after Exit, and the server never counted as listening.
TEST(BaseScpStop, NoNetworkIsAFailedStart)
{
    LogCapture log;
    TestScp scp;
    // No port is set, since nothing is listened on.
    scp.plainEnabled = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(scp.Run());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(scp.IsListening());
    EXPECT_EQ(scp.exitCalls, 1);
    EXPECT_TRUE(log.Has(kError, "SCP: No network to listen on (plain network disabled, TLS network not initialized)"))
        << log.Dump();
}

// Single-thread mode handles the association on the server's own thread. No spawn trace and no
// open-association count are logged, yet the echo succeeds.
TEST(BaseScpStop, SingleThreadModeHandlesInline)
{
    LogCapture log;
    TestScp scp;
    scp.port = FreePort();
    scp.multiThread = false;
    scp.maxAssociations = 1;
    scp.maxPerEntity = 1;
    ScpRunner runner(scp);
    ASSERT_TRUE(runner.WaitRunning());
    const RunResult echo =
        TestSupport::Run({"echoscu", "-aet", "ONE", "-aec", "TESTSCP", "127.0.0.1", std::to_string(scp.port)});
    EXPECT_EQ(echo.code, 0) << echo.err;
    EXPECT_FALSE(log.Contains(kTrace, "spawned"));
    EXPECT_FALSE(log.Contains(kInfo, "Open associations"));
    runner.StopAndJoin();
}

// ---- TLS ------------------------------------------------------------------------------------------

class BaseScpTlsTest : public ::testing::Test {
protected:
    // Certificates are made once for the whole suite in a temporary directory, held on the heap so
    // TearDownTestSuite can remove it.
    static void SetUpTestSuite()
    {
        dir = new TempDir("quendra-tls");
        certificates = MakeTestCertificates(dir->path());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // If certificate generation failed, every test stops here.
        ASSERT_TRUE(certificates.ok);
        UseServerTls(scp);
    }
    // Fresh plain and TLS ports, the server's key and certificate, the test CA as trusted.
    static void UseServerTls(TestScp& server)
    {
        server.port = FreePort();
        server.tlsEnabled = true;
        server.tlsPort = FreePort();
        server.keyFile = certificates.serverKey;
        server.certificateFile = certificates.serverCertificate;
        server.trustedFiles = {certificates.caCertificate};
    }
    // echoscu over TLS with the client's key and certificate, trusting the test CA.
    RunResult EchoTls(int port, const std::string& calling = "TLSCLIENT")
    {
        return TestSupport::Run({"echoscu", "+tls", certificates.clientKey, certificates.clientCertificate, "+cf",
                                 certificates.caCertificate, "-aet", calling, "-aec", "TESTSCP", "127.0.0.1",
                                 std::to_string(port)});
    }
    static TempDir* dir;
    static TestCertificates certificates;
    LogCapture log;
    TestScp scp;
};

// Static members need one definition outside the class.
TempDir* BaseScpTlsTest::dir = nullptr;
TestCertificates BaseScpTlsTest::certificates;

// The default cipher suite text is logged, and both networks take an echo. A client without a
// certificate is refused on the TLS port.
TEST_F(BaseScpTlsTest, PlainAndTlsNetworksWithTheDefaultCipherText)
{
    ScpRunner runner(scp);
    ASSERT_TRUE(runner.WaitRunning());
    EXPECT_TRUE(log.Has(kTrace, "SCP: TLS: Selected cipher suites 'AES128-SHA:DES-CBC3-SHA'")) << log.Dump();
    EXPECT_TRUE(log.Has(kDebug, "SCP: TLS: Secure transport layer initialized"));
    RunResult echo = EchoTls(scp.tlsPort);
    EXPECT_EQ(echo.code, 0) << echo.err;
    echo = TestSupport::Run({"echoscu", "-aet", "PLAIN", "-aec", "TESTSCP", "127.0.0.1", std::to_string(scp.port)});
    EXPECT_EQ(echo.code, 0) << echo.err;
    EXPECT_TRUE(WaitUntil([&] { return log.Has(kDebug, "SCP: Association received (secure)"); }));
    EXPECT_TRUE(log.Has(kDebug, "SCP: Association received (insecure)"));
    // A client without a certificate is refused while certificates are required.
    const RunResult anonymous =
        TestSupport::Run({"echoscu", "+tls", "-", "-", "+cf", certificates.caCertificate, "-aet", "ANON", "-aec",
                          "TESTSCP", "127.0.0.1", std::to_string(scp.tlsPort)});
    EXPECT_NE(anonymous.code, 0);
    EXPECT_LT(runner.StopAndJoin(), 3000);
}

// With the plain network off, the TLS port may equal the plain port, and TLS is then served on it.
TEST_F(BaseScpTlsTest, TlsOnlyWithEqualPortsOpensTls)
{
    scp.plainEnabled = false;
    scp.tlsPort = scp.port;
    ScpRunner runner(scp);
    ASSERT_TRUE(runner.WaitRunning());
    const RunResult echo = EchoTls(scp.tlsPort);
    EXPECT_EQ(echo.code, 0) << echo.err << log.Dump();
}

// Each case spoils one TLS setting. The server still starts, logs why TLS was abandoned, leaves
// the TLS port closed and keeps serving plain echoes.
TEST_F(BaseScpTlsTest, UnusableSettingsAbandonTlsAndKeepPlain)
{
    struct Case {
        const char* name;
        std::function<void(TestScp&)> change;
        int level;
        std::string message;
    } cases[] = {
        {"key does not match", [](TestScp& s) { s.keyFile = certificates.otherKey; }, kError,
         "SCP: TLS: Private key '" + certificates.otherKey.string() + "' and certificate '" +
             certificates.serverCertificate.string() + "' do not match"},
        {"no key", [](TestScp& s) { s.keyFile.clear(); }, kError,
         "SCP: TLS: Private key '{unknown}' and certificate '" + certificates.serverCertificate.string() +
             "' do not match"},
        {"missing certificate", [](TestScp& s) { s.certificateFile = "/nonexistent/cert.pem"; }, kWarn,
         "SCP: TLS: Unable to load certificate from '/nonexistent/cert.pem'"},
        {"only 3DES", [](TestScp& s) { s.cipherSuites = "DES-CBC3-SHA"; }, kWarn,
         "SCP: TLS: Unable to set selected cipher suites"},
    };
    // A fresh SCP and log per case, so one case's messages cannot satisfy another's checks. An
    // empty key file is named '{unknown}' in the mismatch line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture caseLog;
        TestScp tls;
        UseServerTls(tls);
        c.change(tls);
        ScpRunner runner(tls);
        const bool running = runner.WaitRunning();
        EXPECT_TRUE(running);
        // Without a running server nothing else in the case can be checked.
        if (!running)
            continue;
        EXPECT_TRUE(caseLog.Has(c.level, c.message)) << caseLog.Dump();
        EXPECT_TRUE(caseLog.Has(kWarn, "SCP: TLS: Secure transport layer not initialized (requests to port " +
                                           std::to_string(tls.tlsPort) + " will fail)"));
        // The TLS port was never opened, not merely refused.
        EXPECT_FALSE(PortOpen(tls.tlsPort));
        const RunResult echo =
            TestSupport::Run({"echoscu", "-aet", "PLAIN", "-aec", "TESTSCP", "127.0.0.1", std::to_string(tls.port)});
        EXPECT_EQ(echo.code, 0) << echo.err;
        runner.StopAndJoin();
    }
}

// An unreadable trusted file is skipped. With none loaded, the server's own certificate is trusted
// instead, and the server still runs.
TEST_F(BaseScpTlsTest, TrustedCertificateFallbacks)
{
    scp.trustedFiles = {"/nonexistent/ca.pem"};
    ScpRunner runner(scp);
    ASSERT_TRUE(runner.WaitRunning());
    EXPECT_TRUE(log.Has(kWarn, "SCP: TLS: Unable to load trusted certificate file '/nonexistent/ca.pem', ignoring"));
    EXPECT_TRUE(log.Has(kTrace, "SCP: TLS: No trusted certificate file(s) installed yet, add own certificate"));
    EXPECT_TRUE(log.Has(kTrace, "SCP: TLS: Own certificate file '" + certificates.serverCertificate.string() +
                                    "' added to trusted certificates"));
    runner.StopAndJoin();
}
