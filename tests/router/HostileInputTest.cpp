// The Router program against hostile and stuck peers: datasets nested deeper than the bound,
// connections that say nothing or dribble their request a byte at a time (plain and TLS), and a
// stop while such a peer is connected. Real router, real sockets.

#include "DicomFiles.h"
#include "RawPdu.h"
#include "RouterFixture.h"
#include "StoreScp.h"
#include "TestSupport.h"
#include "TlsCertificates.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

using namespace testsupport;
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

// Sends an A-ASSOCIATE-RQ one byte at a time (every `pause`) until told to stop or done.
class SlowSender {
public:
    SlowSender(int port, std::chrono::milliseconds pause) : pause_(pause)
    {
        connected_ = client_.Connect(port);
        thread_ = std::thread([this] {
            RawAssociateRQ rq;
            rq.callingAETitle = "MODALITY";
            rq.calledAETitle = "ROUTER";
            const std::vector<uint8_t> bytes = EncodeAssociateRQ(rq);
            for (size_t i = 0; i < bytes.size() && !stop_; ++i) {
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

    EXPECT_TRUE(router.WaitForLogLine("ERROR", "SCP-1: Dataset refused (nested deeper than 64 levels)")) << router.Log();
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
    const RunResult secure = Echo(tlsPort, {"+tls", certificates.clientKey.string(),
                                            certificates.clientCertificate.string(), "+cf",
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
        ASSERT_TRUE(client.SendDataset(1, NestedDatasetBytes(10000, EXS_LittleEndianImplicit, true, "", "")))
            << c.name;
        // One final answer, "unable to process"; the association goes on.
        const std::optional<RawCommand> answer = DecodeCommandPData(client.Read(20s));
        ASSERT_TRUE(answer.has_value()) << c.name << router.Log();
        EXPECT_EQ(answer->commandField, c.responseCommand) << c.name;
        EXPECT_EQ(answer->status, std::optional<uint16_t>(0xC000)) << c.name;
        EXPECT_TRUE(client.Release()) << c.name;
        EXPECT_TRUE(router.WaitForLogLine(
            "ERROR", "SCP-" + std::to_string(number) + ": Identifier refused (nested deeper than 64 levels)"))
            << c.name << router.Log();
    }
    EXPECT_EQ(Echo(router.Port()).code, 0);
    EXPECT_EQ(router.Stop(), 0);
}
