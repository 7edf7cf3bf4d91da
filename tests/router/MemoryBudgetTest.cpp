// The Router program's memory budget for received data (QUENDRA_RECEIVE_BUDGET), measured from
// /proc: many associations sending large objects at once stay within it, objects past it wait or
// are refused with an ERROR and nothing acknowledged is lost; an association gives its memory back
// after each object; an object or a deflated one larger than the budget is refused at once, one
// that has no room beside an object in flight after a bounded wait, while other associations go
// on. Real router, raw upper-layer clients, storescp as the destination.

#include "support/DicomFiles.h"
#include "support/RawPdu.h"
#include "support/RouterFixture.h"
#include "support/StoreScp.h"
#include "support/TestSupport.h"
#include "support/RawDeflate.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include <zlib.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr long kMiB = 1024; // in the KiB of /proc
constexpr size_t kBytesPerMiB = size_t(1) << 20;
constexpr const char* kSecondaryCapture = UID_SecondaryCaptureImageStorage;
constexpr uint8_t kExplicitContext = 1;
constexpr uint8_t kDeflatedContext = 3;

std::string Uid(int sender, int object)
{
    return "1.2.826.0.1.3680043.2.1143.48." + std::to_string(sender) + "." + std::to_string(object);
}

// A Secondary Capture object in explicit VR little endian with `pixels` bytes of pixel data.
Bytes Object(const std::string& uid, size_t pixels)
{
    DatasetEncoder e;
    std::string sopClass = kSecondaryCapture;
    std::string instance = uid;
    sopClass.resize(sopClass.size() + sopClass.size() % 2, '\0');
    instance.resize(instance.size() + instance.size() % 2, '\0');
    e.Element(0x0008, 0x0016, "UI", sopClass).Element(0x0008, 0x0018, "UI", instance);
    e.Element(0x0010, 0x0010, "PN", "Doe^Jane");
    if (pixels > 0)
        e.Element(0x7FE0, 0x0010, "OB", std::string(pixels, '\x5A'));
    return e.bytes;
}

// An association from SRC to SINK with a Secondary Capture context in explicit VR little endian
// (id 1) and one in deflated explicit VR little endian (id 3).
bool Associate(RawDicomClient& client, int port)
{
    if (!client.Connect(port))
        return false;
    RawAssociateRQ rq;
    rq.callingAETitle = "SRC";
    rq.calledAETitle = "SINK";
    rq.contexts = {
        RawPresentationContext{kExplicitContext, kSecondaryCapture, {UID_LittleEndianExplicitTransferSyntax}},
        RawPresentationContext{
            kDeflatedContext, kSecondaryCapture, {UID_DeflatedExplicitVRLittleEndianTransferSyntax}}};
    return client.Associate(rq).type == 0x02;
}

bool SendCommand(RawDicomClient& client, uint8_t context, const std::string& uid, uint16_t messageId)
{
    std::vector<RawCommandElement> command = RawRequest(0x0001, kSecondaryCapture, messageId, 0x0000);
    command.push_back(RawUI(0x1000, uid));
    return client.SendCommand(context, command);
}

int Answer(RawDicomClient& client)
{
    const std::optional<RawCommand> answer = DecodeCommandPData(client.Read(60s));
    return answer && answer->status ? *answer->status : -1;
}

// One C-STORE; the response status, or -1.
int Store(RawDicomClient& client, uint8_t context, const Bytes& dataset, const std::string& uid, uint16_t messageId)
{
    if (!SendCommand(client, context, uid, messageId) || !client.SendDataset(context, dataset))
        return -1;
    return Answer(client);
}

size_t CountRefusals(const RouterFixture& router)
{
    size_t count = 0;
    for (const RouterLogLine& line : router.LogLines())
        if (line.level == "ERROR" && line.text.find(": Dataset refused (") != std::string::npos &&
            line.text.find("memory budget for received data of 64 MiB") != std::string::npos)
            ++count;
    return count;
}

// Waits until the process's resident memory is at most `kiB`; the last reading.
long WaitForResidentAtMost(pid_t pid, long kiB)
{
    long resident = ProcessMemoryKiB(pid, "VmRSS");
    for (int i = 0; i < 100 && resident > kiB; ++i) {
        std::this_thread::sleep_for(100ms);
        resident = ProcessMemoryKiB(pid, "VmRSS");
    }
    return resident;
}

// Waits until the process's resident memory is at least `kiB`; the last reading.
long WaitForResidentAtLeast(pid_t pid, long kiB)
{
    long resident = ProcessMemoryKiB(pid, "VmRSS");
    for (int i = 0; i < 100 && resident < kiB; ++i) {
        std::this_thread::sleep_for(100ms);
        resident = ProcessMemoryKiB(pid, "VmRSS");
    }
    return resident;
}

} // namespace

TEST(RouterMemoryBudget, ParallelLargeObjectsStayWithinTheBudget)
{
    // Ten associations with two objects of 12 MiB each: without a budget each would hold some
    // 24 to 28 MiB at once (the bytes gathered in a growing buffer, and the toolkit's copy).
    constexpr int kSenders = 10;
    constexpr int kObjects = 2;
    constexpr size_t kPixels = 12 * kBytesPerMiB;
    StoreScp sink;
    // A process for each association: each routes on over an association of its own.
    ASSERT_TRUE(sink.Start("SINK", {"--fork"}));
    RouterFixture router;
    router.SetEnvironment("QUENDRA_RECEIVE_BUDGET", "64M");
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port()).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_TRUE(router.HasLogLine("INFO", "Memory budget for received data: 64 MiB (QUENDRA_RECEIVE_BUDGET)"))
        << router.Log();
    const long baseline = ProcessMemoryKiB(router.Pid(), "VmRSS");

    std::vector<std::unique_ptr<RawDicomClient>> clients;
    for (int s = 0; s < kSenders; ++s) {
        clients.push_back(std::make_unique<RawDicomClient>());
        ASSERT_TRUE(Associate(*clients.back(), router.Port())) << router.Log();
    }
    std::vector<std::vector<int>> statuses(kSenders, std::vector<int>(kObjects, -1));
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int o = 0; o < kObjects; ++o)
                statuses[s][o] = Store(*clients[s], kExplicitContext, Object(Uid(s, o), kPixels), Uid(s, o),
                                       static_cast<uint16_t>(o + 1));
        });
    for (std::thread& sender : senders)
        sender.join();

    std::set<std::string> acknowledged;
    size_t refused = 0;
    for (int s = 0; s < kSenders; ++s)
        for (int o = 0; o < kObjects; ++o) {
            EXPECT_TRUE(statuses[s][o] == 0x0000 || statuses[s][o] == 0xA700) << statuses[s][o];
            if (statuses[s][o] == 0x0000)
                acknowledged.insert(Uid(s, o));
            else
                ++refused;
        }
    const long peak = ProcessMemoryKiB(router.Pid(), "VmHWM") - baseline;
    std::cout << acknowledged.size() << " objects acknowledged, " << refused << " refused; peak " << peak / kMiB
              << " MiB above the idle router\n";
    EXPECT_FALSE(acknowledged.empty());
    // Every refusal says why; nothing acknowledged is lost.
    EXPECT_EQ(CountRefusals(router), refused) << router.Log();
    ASSERT_TRUE(sink.WaitForFiles(acknowledged.size())) << router.Log();
    EXPECT_EQ(sink.InstanceUids(), acknowledged);
    // The budget and a margin for what is not received data (threads, the toolkit's network
    // buffers, the outgoing associations).
    EXPECT_LT(peak, 64 * kMiB + 48 * kMiB);

    // The associations are still open, and idle: they hold almost nothing.
    const long idle = WaitForResidentAtMost(router.Pid(), baseline + 24 * kMiB) - baseline;
    std::cout << "idle with " << kSenders << " associations open: " << idle / kMiB << " MiB above the idle router\n";
    EXPECT_LE(idle, 24 * kMiB);

    for (const auto& client : clients)
        EXPECT_TRUE(client->Release());
    EXPECT_EQ(router.Stop(), 0);
}

TEST(RouterMemoryBudget, ObjectsWithoutRoomAreRefusedAndTheAssociationGoesOn)
{
    StoreScp sink;
    // A process for each association: each routes on over an association of its own.
    ASSERT_TRUE(sink.Start("SINK", {"--fork"}));
    RouterFixture router;
    router.SetEnvironment("QUENDRA_RECEIVE_BUDGET", "64M");
    router.Config().Entity("SRC", 104).Entity("SINK", sink.Port()).Access("SINK");
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    const long baseline = ProcessMemoryKiB(router.Pid(), "VmRSS");

    // Larger than the budget on their own: an object of 80 MiB, and a deflated one of some
    // hundred kilobytes that inflates to 100 MiB (within the bound of one object). Refused at
    // once, each with its ERROR; the objects after them on the same association arrive.
    RawDicomClient client;
    ASSERT_TRUE(Associate(client, router.Port()));
    EXPECT_EQ(Store(client, kExplicitContext, Object(Uid(1, 1), 80 * kBytesPerMiB), Uid(1, 1), 1), 0xA700);
    EXPECT_EQ(Store(client, kExplicitContext, Object(Uid(1, 2), 1000), Uid(1, 2), 2), 0x0000);
    EXPECT_EQ(Store(client, kDeflatedContext,
                    TestSupport::RawDeflate(Object(Uid(1, 3), 100 * kBytesPerMiB), Z_BEST_SPEED, true), Uid(1, 3), 3),
              0xA700);
    EXPECT_EQ(Store(client, kDeflatedContext, TestSupport::RawDeflate(Object(Uid(1, 4), 1000), Z_BEST_SPEED, true),
                    Uid(1, 4), 4),
              0x0000);
    EXPECT_EQ(CountRefusals(router), 2u) << router.Log();
    EXPECT_TRUE(router.HasLogLine("ERROR",
                                  "SCP-1: Dataset refused (larger than the memory budget for received data of 64 MiB)"))
        << router.Log();

    // An object in flight holds 32 MiB (20 MiB of an object of 24 MiB have come, and it waits for
    // the rest); a deflated object that inflates to 40 MiB has no room beside it: it waits, and is
    // refused once the wait runs out, while another association is served meanwhile. The object
    // in flight then arrives whole.
    RawDicomClient holder;
    ASSERT_TRUE(Associate(holder, router.Port()));
    const Bytes large = Object(Uid(2, 1), 24 * kBytesPerMiB);
    const std::vector<std::vector<uint8_t>> pdus = EncodeDatasetPData(kExplicitContext, large);
    const size_t first = pdus.size() * 5 / 6;
    ASSERT_TRUE(SendCommand(holder, kExplicitContext, Uid(2, 1), 1));
    for (size_t i = 0; i < first; ++i)
        ASSERT_TRUE(holder.Send(pdus[i]));
    // Until the router holds what came (in a buffer of 32 MiB).
    EXPECT_GE(WaitForResidentAtLeast(router.Pid(), baseline + 18 * kMiB) - baseline, 18 * kMiB);
    int late = -1;
    std::thread waiter([&] {
        late = Store(client, kDeflatedContext,
                     TestSupport::RawDeflate(Object(Uid(1, 5), 40 * kBytesPerMiB), Z_BEST_SPEED, true), Uid(1, 5), 5);
    });
    const RunResult echo =
        TestSupport::Run({"echoscu", "-aet", "SRC", "-aec", "ROUTER", "127.0.0.1", std::to_string(router.Port())},
                         {{"TCP_NODELAY", "1"}}, 20s);
    waiter.join();
    EXPECT_EQ(echo.code, 0) << echo.err;
    EXPECT_EQ(late, 0xA700);
    EXPECT_TRUE(router.HasLogLine("ERROR", "SCP-1: Dataset refused (memory budget for received data of 64 MiB taken "
                                           "up by other objects, waited 15 s)"))
        << router.Log();
    for (size_t i = first; i < pdus.size(); ++i)
        ASSERT_TRUE(holder.Send(pdus[i]));
    EXPECT_EQ(Answer(holder), 0x0000) << router.Log();
    EXPECT_EQ(Store(client, kExplicitContext, Object(Uid(1, 6), 1000), Uid(1, 6), 6), 0x0000);

    const long peak = ProcessMemoryKiB(router.Pid(), "VmHWM") - baseline;
    std::cout << "peak " << peak / kMiB << " MiB above the idle router\n";
    EXPECT_LT(peak, 64 * kMiB + 32 * kMiB);
    EXPECT_TRUE(client.Release());
    EXPECT_TRUE(holder.Release());
    ASSERT_TRUE(sink.WaitForFiles(4)) << router.Log();
    EXPECT_EQ(sink.InstanceUids(), (std::set<std::string>{Uid(1, 2), Uid(1, 4), Uid(1, 6), Uid(2, 1)}));
    EXPECT_EQ(router.Stop(), 0);
}
