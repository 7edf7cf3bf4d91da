// The Router program against hostile and stuck peers: datasets nested deeper than the bound,
// connections that say nothing or dribble their request a byte at a time (plain and TLS), a stop
// while such a peer is connected, TLS callers beside idle TLS connections and busy plain traffic,
// and running out of descriptors. Real router, real sockets.

#include "support/DicomFiles.h"
#include "support/RawPdu.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSecondaryCapture = UID_SecondaryCaptureImageStorage;
constexpr const char* kImplicitLittleEndian = "1.2.840.10008.1.2";

RunResult Echo(int port, const std::vector<std::string>& extra = {})
{
    // Three seconds for the association to be accepted: a router that reads requests on its
    // accepting thread would still be waiting for a stuck peer then.
    std::vector<std::string> argv = {"echoscu", "-ta", "3", "-td", "3", "-aet", "MODALITY", "-aec", "ROUTER"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("127.0.0.1");
    argv.push_back(std::to_string(port));
    return Run(argv, {{"TCP_NODELAY", "1"}}, 20s);
}

// Sends an A-ASSOCIATE-RQ (or the given bytes) one byte at a time (every `pause`; the first
// `burst` bytes at once) until told to stop or done.
class SlowSender {
public:
    SlowSender(int port, std::chrono::milliseconds pause, std::vector<uint8_t> bytes = {}, size_t burst = 0)
        : pause_(pause)
    {
        if (bytes.empty()) {
            RawAssociateRQ rq;
            rq.callingAETitle = "MODALITY";
            rq.calledAETitle = "ROUTER";
            bytes = EncodeAssociateRQ(rq);
        }
        connected_ = client_.Connect(port);
        thread_ = std::thread([this, bytes, burst] {
            size_t i = std::min(burst, bytes.size());
            if (i > 0 && !client_.Send({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i)}))
                return;
            sent_ = static_cast<int>(i);
            for (; i < bytes.size() && !stop_; ++i) {
                if (!client_.Send({bytes[i]}))
                    break;
                ++sent_;
                std::this_thread::sleep_for(pause_);
            }
        });
    }
    ~SlowSender()
    {
        stop_ = true;
        thread_.join();
    }
    bool Connected() const { return connected_; }
    int Sent() const { return sent_; }
    RawDicomClient& Client() { return client_; }

private:
    RawDicomClient client_;
    std::chrono::milliseconds pause_;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// One C-STORE of a dataset nested `depth` levels on an association with one Secondary Capture
// context (id 1, Implicit VR Little Endian); the response status, or -1 when none came.
int StoreNested(RawDicomClient& client, int depth, const std::string& uid, uint16_t messageId)
{
    std::vector<RawCommandElement> command = RawRequest(0x0001, kSecondaryCapture, messageId, 0x0000);
    command.push_back(RawUI(0x1000, uid));
    if (!client.SendCommand(1, command))
        return -1;
    if (!client.SendDataset(1, NestedDatasetBytes(depth, EXS_LittleEndianImplicit, true, kSecondaryCapture, uid)))
        return -1;
    const std::optional<RawCommand> answer = DecodeCommandPData(client.Read(20s));
    return answer && answer->status ? *answer->status : -1;
}

} // namespace

TEST(RouterHostileInput, DatasetsNestedPastTheBoundAreRefusedAndTheRouterGoesOn)
{
    StoreScp sink;
    ASSERT_TRUE(sink.Start("SINK"));
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Entity("SINK", sink.Port()).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    RawDicomClient client;
    ASSERT_TRUE(client.Connect(router.Port()));
    RawAssociateRQ rq;
    rq.callingAETitle = "MODALITY";
    rq.calledAETitle = "SINK";
    rq.contexts = {RawPresentationContext{1, kSecondaryCapture, {kImplicitLittleEndian}}};
    ASSERT_EQ(client.Associate(rq).type, 0x02);

    // 10 and 63 levels arrive; 10,000 levels (which would overflow the association thread's
    // stack if it were read whole) are refused on the same association, which goes on.
    EXPECT_EQ(StoreNested(client, 10, "1.2.826.0.1.3680043.2.1143.20.10", 1), 0x0000);
    EXPECT_EQ(StoreNested(client, 63, "1.2.826.0.1.3680043.2.1143.20.63", 2), 0x0000);
    EXPECT_EQ(StoreNested(client, 10000, "1.2.826.0.1.3680043.2.1143.20.10000", 3), 0xA700);
    EXPECT_TRUE(client.Release());

    EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-1: Dataset refused (nested deeper than 64 levels)"))
        << router.Log();
    ASSERT_TRUE(sink.WaitForFiles(2));
    EXPECT_EQ(sink.InstanceUids(),
              (std::set<std::string>{"1.2.826.0.1.3680043.2.1143.20.10", "1.2.826.0.1.3680043.2.1143.20.63"}));
    EXPECT_EQ(Echo(router.Port()).code, 0) << router.Log();
    EXPECT_TRUE(router.Running());
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterHostileInput, SilentAndSlowPeersHoldUpNobodyElse)
{
    RouterFixture router;
    const TestCertificates certificates = MakeTestCertificates(router.Folder());
    ASSERT_TRUE(certificates.ok);
    const int tlsPort = router.EnableTls();
    router.Config()
        .Entity("MODALITY", 104)
        .Set("dicom", "acsetimeout", 30)
        .Set("ssl", "privatekeyfile", certificates.serverKey.string())
        .Set("ssl", "certificatefile", certificates.serverCertificate.string())
        .TrustedCertificate(certificates.caCertificate.string());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    ASSERT_TRUE(router.WaitForLogLine("DEBUG", "SCP: TLS: Secure transport layer initialized")) << router.Log();

    // A connection that says nothing on each port, and one that sends its request a byte at a
    // time; all held open while others call.
    RawDicomClient idle, idleTls;
    ASSERT_TRUE(idle.Connect(router.Port()));
    ASSERT_TRUE(idleTls.Connect(tlsPort)) << router.Log();
    SlowSender slow(router.Port(), 200ms);
    ASSERT_TRUE(slow.Connected());
    std::this_thread::sleep_for(500ms);

    const auto start = std::chrono::steady_clock::now();
    const RunResult plain = Echo(router.Port());
    const auto plainTime = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(plain.code, 0) << plain.err << router.Log();
    const RunResult secure =
        Echo(tlsPort, {"+tls", certificates.clientKey.string(), certificates.clientCertificate.string(), "+cf",
                       certificates.caCertificate.string()});
    EXPECT_EQ(secure.code, 0) << secure.err << router.Log();
    std::cout << "echo with an idle and a slow peer held open: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(plainTime).count() << " ms\n";

    // The limits still count while requests are read on many threads at once: the stuck peers
    // hold no place, so the configured maximum of associations is still free for callers.
    EXPECT_TRUE(router.LogContains("INFO", "Open associations: 0 (max associations allowed: "));
    EXPECT_GT(slow.Sent(), 0);
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterHostileInput, StopDuringASlowRequestEndsTheRouterAtOnce)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Set("dicom", "acsetimeout", 120);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    RawDicomClient idle;
    ASSERT_TRUE(idle.Connect(router.Port()));
    SlowSender slow(router.Port(), 1000ms);
    ASSERT_TRUE(slow.Connected());
    std::this_thread::sleep_for(1500ms);

    const auto start = std::chrono::steady_clock::now();
    // The bound is the fixture's: a router that waited for the peer would be killed after it.
    EXPECT_EQ(router.Stop(10s), 0) << router.Log();
    std::cout << "stop during a slow request: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
    EXPECT_TRUE(slow.Client().WaitClosed(2s));
    // The peers were cut off by the stop: that is no failure of the router.
    EXPECT_FALSE(router.LogContains("ERROR", "Receiving association request failed")) << router.Log();
}

TEST(RouterHostileInput, PeerTextAndBrokenMessagesKeepTheLogReadable)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    // A calling AE title with a line break in it: refused, and logged on one line.
    RawDicomClient evil;
    ASSERT_TRUE(evil.Connect(router.Port()));
    RawAssociateRQ rq;
    rq.callingAETitle = "EVIL\nERROR  x";
    rq.calledAETitle = "ROUTER";
    EXPECT_EQ(evil.Associate(rq).type, 0x03);
    EXPECT_TRUE(router.WaitForLogLine("INFO", "SCP-1: Association received from EVIL\\nERROR  x@127.0.0.1"))
        << router.Log();

    // A P-DATA whose PDV claims more bytes than its PDU holds: the abort says why.
    RawDicomClient client;
    ASSERT_TRUE(client.Connect(router.Port()));
    rq.callingAETitle = "MODALITY";
    ASSERT_EQ(client.Associate(rq).type, 0x02);
    ASSERT_TRUE(client.Send({0x04, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0, 0, 0, 0}));
    EXPECT_EQ(client.Read(10s).type, 0x07);
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("ERROR", "SCP-2: DIMSE Failure. Aborting association. ("); }))
        << router.Log();
    EXPECT_FALSE(router.HasLogLine("ERROR", "SCP-2: DIMSE Failure. Aborting association."));
    EXPECT_EQ(router.Stop(), 0);

    // Every line of the log is a record of its own: no peer text or condition text split one.
    std::istringstream lines(router.Log());
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ++count;
    EXPECT_EQ(router.LogLines().size(), count) << router.Log();
}

TEST(RouterHostileInput, QueryIdentifiersNestedPastTheBoundAreRefused)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Entity("ARCHIVE", FreePort()).Access("ARCHIVE");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    struct Case {
        const char* name;
        const char* sopClass;
        uint16_t command;
        uint16_t responseCommand;
    };
    const Case cases[] = {
        {"C-FIND", UID_FINDStudyRootQueryRetrieveInformationModel, 0x0020, 0x8020},
        {"C-MOVE", UID_MOVEStudyRootQueryRetrieveInformationModel, 0x0021, 0x8021},
    };
    int number = 0;
    for (const Case& c : cases) {
        ++number;
        RawDicomClient client;
        ASSERT_TRUE(client.Connect(router.Port()));
        RawAssociateRQ rq;
        rq.callingAETitle = "MODALITY";
        rq.calledAETitle = "ARCHIVE";
        rq.contexts = {RawPresentationContext{1, c.sopClass, {kImplicitLittleEndian}}};
        ASSERT_EQ(client.Associate(rq).type, 0x02) << c.name;
        std::vector<RawCommandElement> command = RawRequest(c.command, c.sopClass, 1, 0x0000);
        if (c.command == 0x0021)
            command.push_back({0x0600, {'M', 'O', 'D', 'A', 'L', 'I', 'T', 'Y'}}); // Move Destination
        ASSERT_TRUE(client.SendCommand(1, command)) << c.name;
        ASSERT_TRUE(client.SendDataset(1, NestedDatasetBytes(10000, EXS_LittleEndianImplicit, true, "", ""))) << c.name;
        // One final answer, "unable to process"; the association goes on.
        const std::optional<RawCommand> answer = DecodeCommandPData(client.Read(20s));
        ASSERT_TRUE(answer.has_value()) << c.name << router.Log();
        EXPECT_EQ(answer->commandField, c.responseCommand) << c.name;
        EXPECT_EQ(answer->status, std::optional<uint16_t>(0xC000)) << c.name;
        EXPECT_TRUE(client.Release()) << c.name;
        EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-" + std::to_string(number) +
                                                       ": Identifier refused (nested deeper than 64 levels)"))
            << c.name << router.Log();
    }
    EXPECT_EQ(Echo(router.Port()).code, 0);
    EXPECT_EQ(router.Stop(), 0);
}

namespace {

// The highest association number in the log ("SCP-<n>: ..."), and the lines holding `part`.
uint32_t HighestAssociationNumber(const RouterFixture& router)
{
    uint32_t highest = 0;
    for (const RouterLogLine& line : router.LogLines())
        if (line.text.rfind("SCP-", 0) == 0)
            highest = std::max(highest, static_cast<uint32_t>(std::strtoul(line.text.c_str() + 4, nullptr, 10)));
    return highest;
}

size_t CountLines(const RouterFixture& router, const std::string& part)
{
    size_t count = 0;
    for (const RouterLogLine& line : router.LogLines())
        if (line.text.find(part) != std::string::npos)
            ++count;
    return count;
}

} // namespace

// The TLS port takes callers as the plain one does: a TLS echo is answered while 50 connections
// that say nothing stay open on the TLS port and other callers keep the plain port busy. (The
// echo's own time-out, 20 s, is far above the fraction of a second it takes.)
TEST(RouterHostileInput, TlsCallersAreServedBesideIdleTlsConnectionsAndBusyPlainTraffic)
{
    RouterFixture router;
    const TestCertificates certificates = MakeTestCertificates(router.Folder());
    ASSERT_TRUE(certificates.ok);
    const int tlsPort = router.EnableTls();
    router.Config()
        .Entity("MODALITY", 104)
        .Set("dicom", "maxassociations", 100)
        .Set("dicom", "maxassociationsae", 100)
        .Set("ssl", "privatekeyfile", certificates.serverKey.string())
        .Set("ssl", "certificatefile", certificates.serverCertificate.string())
        .TrustedCertificate(certificates.caCertificate.string());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    ASSERT_TRUE(router.WaitForLogLine("DEBUG", "SCP: TLS: Secure transport layer initialized")) << router.Log();

    std::vector<std::unique_ptr<RawDicomClient>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<RawDicomClient>());
        ASSERT_TRUE(idle.back()->Connect(tlsPort)) << i;
    }
    // Four callers that associate and release on the plain port, one after the other, without
    // a pause.
    std::atomic<bool> stop{false};
    std::atomic<int> plainCalls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            RawAssociateRQ rq;
            rq.callingAETitle = "MODALITY";
            rq.calledAETitle = "ROUTER";
            while (!stop) {
                RawDicomClient client;
                if (client.Connect(router.Port()) && client.Associate(rq).type == 0x02 && client.Release())
                    ++plainCalls;
            }
        });
    ASSERT_TRUE(WaitUntil([&] { return plainCalls > 20; })) << router.Log();

    const int callsBefore = plainCalls;
    const auto start = std::chrono::steady_clock::now();
    const RunResult secure =
        TestSupport::Run({"echoscu", "-ta", "20", "-td", "20", "-to", "20", "-aet", "MODALITY", "-aec", "ROUTER",
                          "+tls", certificates.clientKey.string(), certificates.clientCertificate.string(), "+cf",
                          certificates.caCertificate.string(), "127.0.0.1", std::to_string(tlsPort)},
                         {{"TCP_NODELAY", "1"}}, 60s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const int callsDuring = plainCalls - callsBefore;
    stop = true;
    for (std::thread& caller : callers)
        caller.join();

    EXPECT_EQ(secure.code, 0) << secure.err << router.Log();
    std::cout << "TLS echo beside 50 idle TLS connections and " << callsDuring
              << " plain associations: " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
              << " ms\n";
    EXPECT_GT(callsDuring, 0);
    // The idle connections were held open all along (their time limit is a minute).
    for (const auto& client : idle)
        EXPECT_FALSE(client->WaitClosed(0ms));
    EXPECT_EQ(router.Stop(), 0);
}

// A request (or a TLS handshake) sent a byte at a time, each byte well within the per-read
// time-out, is cut off once the ACSE timeout has passed since the connection was accepted.
TEST(RouterHostileInput, ATricklingRequestIsDroppedAtTheAcseTimeout)
{
    RouterFixture router;
    const TestCertificates certificates = MakeTestCertificates(router.Folder());
    ASSERT_TRUE(certificates.ok);
    const int tlsPort = router.EnableTls();
    router.Config()
        .Entity("MODALITY", 104)
        .Set("dicom", "acsetimeout", 2)
        .Set("ssl", "privatekeyfile", certificates.serverKey.string())
        .Set("ssl", "certificatefile", certificates.serverCertificate.string())
        .TrustedCertificate(certificates.caCertificate.string());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    ASSERT_TRUE(router.WaitForLogLine("DEBUG", "SCP: TLS: Secure transport layer initialized")) << router.Log();

    // An A-ASSOCIATE-RQ whose PDU header comes at once and the rest a byte at a time; a TLS record
    // header announcing a 512-byte handshake message, then its bytes one by one.
    RawAssociateRQ rq;
    rq.callingAETitle = "MODALITY";
    rq.calledAETitle = "ROUTER";
    std::vector<uint8_t> helloStart = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03};
    helloStart.resize(200, 0x00);
    struct Case {
        const char* name;
        int port;
        std::vector<uint8_t> bytes;
        size_t burst;
    };
    const Case cases[] = {{"plain", router.Port(), EncodeAssociateRQ(rq), 6}, {"TLS", tlsPort, helloStart, 0}};
    uint32_t number = 0;
    for (const Case& c : cases) {
        ++number;
        const auto start = std::chrono::steady_clock::now();
        SlowSender slow(c.port, 300ms, c.bytes, c.burst);
        ASSERT_TRUE(slow.Connected()) << c.name;
        // Closed by the router long before the peer would have finished (60 s and more).
        EXPECT_TRUE(slow.Client().WaitClosed(20s)) << c.name << router.Log();
        std::cout
            << c.name << " request: connection closed after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
            << " ms, " << slow.Sent() << " bytes sent\n";
        EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-" + std::to_string(number) +
                                                       ": Association request not received within 2 s (connection "
                                                       "closed)"))
            << c.name << router.Log();
    }
    EXPECT_EQ(Echo(router.Port()).code, 0) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
}

// At the descriptor limit (a router started with 64 descriptors, 80 connections that never send a
// request: the router takes what it can, the rest wait in the listening socket's queue of 50) the
// router pauses its accepts instead of spinning: no association number is used up by a failed
// accept and the failure is logged once with its count; callers are served again once the silent
// connections are gone.
TEST(RouterHostileInput, RunningOutOfDescriptorsPausesTheAcceptsAndRecovers)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104).Set("dicom", "acsetimeout", 5);
    router.LaunchThrough({"prlimit", "--nofile=64:64"});
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    constexpr int kSilent = 80;
    std::vector<std::unique_ptr<RawDicomClient>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<RawDicomClient>());
        ASSERT_TRUE(silent.back()->Connect(router.Port())) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("ERROR", "SCP: Cannot accept connection ("); }, 20s))
        << router.Log();
    // Held at the limit for a while: a router that spins fails thousands of accepts meanwhile.
    std::this_thread::sleep_for(3s);
    const uint32_t highestAtLimit = HighestAssociationNumber(router);
    EXPECT_LE(highestAtLimit, static_cast<uint32_t>(kSilent)) << router.Log();

    silent.clear();
    // Once the silent connections are gone, callers are served again.
    ASSERT_TRUE(WaitUntil([&] { return Echo(router.Port()).code == 0; }, 60s)) << router.Log();
    EXPECT_EQ(router.Stop(), 0);

    // The failures are logged as one record and its count, not one record each.
    EXPECT_TRUE(router.LogContains("ERROR", "SCP: Cannot accept connection (TCP Initialization Error: Too many open "
                                            "files"))
        << router.Log();
    EXPECT_TRUE(router.LogContains("ERROR", ") (repeated ")) << router.Log();
    EXPECT_LE(CountLines(router, "Too many open files"), 10u) << router.Log();
    EXPECT_LE(HighestAssociationNumber(router), static_cast<uint32_t>(kSilent + 100)) << router.Log();
}
