// The command loop of the real router: commands it does not serve end the association, a late
// C-CANCEL is ignored, and the status block counts the services.

#include "support/DicomFiles.h"
#include "support/RawPdu.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"

#include "common/DcmStatus.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kVerification = "1.2.840.10008.1.1";

// Connects and sends an A-ASSOCIATE-RQ from MODALITY to ROUTER with the request's default
// presentation contexts. It returns true only when the connect succeeds and the answer is an
// A-ASSOCIATE-AC (PDU type 0x02).
bool AssociateEcho(RawDicomClient& client, int port)
{
    if (!client.Connect(port))
        return false;
    RawAssociateRQ rq;
    rq.callingAETitle = "MODALITY";
    rq.calledAETitle = "ROUTER";
    return client.Associate(rq).type == 0x02;
}

} // namespace

// Each case runs on its own association, so the router logs it under the next association number.
// The local counter must stay in step with the router's numbering for the SCP-n prefixes to match.
TEST(RouterCommands, UnservedCommandsEndTheAssociation)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    struct Case {
        const char* name;
        std::vector<RawCommandElement> command;
        std::string warning;
    };
    // Command elements are group 0000 tags: 0x0100 is the command field, 0x0800 with 0x0101 marks
    // no data set, and 0x0110 and 0x0120 are the message ID and the ID being responded to.
    // N-DELETE-RQ (0x0150) and a stray C-STORE-RSP (0x8001) are built element by element; C-GET-RQ
    // (0x0010) is built through RawRequest.
    const std::vector<Case> cases = {
        {"C-GET-RQ", RawRequest(0x0010, kVerification, 1, 0x0000), "Command C-GET-RQ is not supported"},
        {"N-DELETE-RQ",
         {RawUI(0x0003, kVerification), RawUS(0x0100, 0x0150), RawUS(0x0110, 1), RawUS(0x0800, 0x0101),
          RawUI(0x1001, "1.2.3.4")},
         "Normalized commands (DIMSE-N_xxx_RQ) are not supported"},
        {"C-STORE-RSP",
         {RawUI(0x0002, kVerification), RawUS(0x0100, 0x8001), RawUS(0x0120, 1), RawUS(0x0800, 0x0101),
          RawUS(0x0900, 0x0000), RawUI(0x1000, "1.2.3.4")},
         "Command (0x00008001) is not supported"},
    };
    // Association ordinal, counted from 1 like the router's SCP-n prefix. It rises before the send
    // check, so it rises even for a case that fails to send.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        RawDicomClient client;
        // Short-circuit: the command is only sent on an accepted association, and always on
        // presentation context 1.
        const bool sent = AssociateEcho(client, router.Port()) && client.SendCommand(1, c.command);
        EXPECT_TRUE(sent) << "association or command";
        // Without a sent command there is no abort to read, so the rest of the case is skipped.
        if (!sent)
            continue;
        // No response: the router aborts.
        EXPECT_EQ(client.Read(10s).type, 0x07);
        // For the first case the prefix is "SCP-1: ", so the expected warning is "SCP-1: Command
        // C-GET-RQ is not supported".
        const std::string prefix = "SCP-" + std::to_string(number) + ": ";
        EXPECT_TRUE(router.WaitForLogLine("WARN", prefix + c.warning)) << router.Log();
        // Every unserved command ends the same way: after its warning, an error line for a
        // bad-command-type DIMSE failure.
        EXPECT_TRUE(
            router.WaitForLogLine("ERROR", prefix + "DIMSE Failure. Aborting association. (DIMSE Bad command type)"));
    }
    // Stop must still report 0 after every association was aborted.
    EXPECT_EQ(router.Stop(), 0);
}

// A C-CANCEL-RQ naming message ID 7, which no request carried, must be logged and skipped without
// ending the association. The C-ECHO-RQ after it is still answered.
TEST(RouterCommands, LateCancelIsIgnored)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    RawDicomClient client;
    ASSERT_TRUE(AssociateEcho(client, router.Port()));
    // C-CANCEL-RQ (command field 0x0FFF) with message ID being responded to 7 and no data set; it
    // carries no SOP class UID.
    ASSERT_TRUE(client.SendCommand(1, {RawUS(0x0100, 0x0FFF), RawUS(0x0120, 7), RawUS(0x0800, 0x0101)}));
    // C-ECHO-RQ (0x0030) with message ID 8, sent right after the cancel on the same context.
    ASSERT_TRUE(client.SendCommand(1, RawRequest(0x0030, kVerification, 8)));
    const auto response = DecodeCommandPData(client.Read(10s));
    ASSERT_TRUE(response.has_value()) << router.Log();
    // 0x8030 is the C-ECHO-RSP; a 0x0000 status shows the cancel did not disturb the association.
    EXPECT_EQ(response->commandField, 0x8030);
    EXPECT_EQ(response->status, std::optional<uint16_t>(0x0000));
    EXPECT_TRUE(client.Release());
    // HasLogLine, not WaitForLogLine: the test relies on the cancel's warning being logged before
    // the echo that followed it was answered.
    EXPECT_TRUE(router.HasLogLine("WARN", "SCP-1: Late C-CANCEL-RQ, ignoring")) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
}

// Both services count in the router's own status block. Each read follows a log line that marks
// the end of the association, so the counters are final when read.
TEST(RouterCommands, FindAndStoreToTheRouterItselfAreCounted)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    DcmStatus* status = router.Status();
    ASSERT_NE(status, nullptr);

    // The router answers no query addressed to itself: the association ends without a response,
    // and the failed C-FIND counts as a transfer and an error.
    const RunResult find =
        TestSupport::Run({"findscu", "-S", "-aet", "MODALITY", "-aec", "ROUTER", "-k", "QueryRetrieveLevel=STUDY", "-k",
                          "PatientName", "127.0.0.1", std::to_string(router.Port())},
                         {}, 30s);
    // findscu reports the router's A-ABORT on standard error; -S selects the study root model.
    EXPECT_NE(find.err.find("Peer aborted Association"), std::string::npos) << find.err;
    EXPECT_TRUE(router.WaitForLogLine("WARN", "SCP-1: Called aetitle is router aetitle (abort request)"))
        << router.Log();
    ASSERT_TRUE(
        router.WaitForLogLine("ERROR", "SCP-1: DIMSE Failure. Aborting association. (Attempt to request by acceptor)"));
    // Read after the error line: by then the C-FIND has been counted once as a transfer and once
    // as an error, and is no longer active.
    DcmStatusCounters findCounters = status->ReadCounters(DcmStatus::ServiceFind);
    EXPECT_EQ(findCounters.transfers, 1);
    EXPECT_EQ(findCounters.errors, 1);
    EXPECT_EQ(findCounters.active, 0);
    // The process-wide error total holds only this failure at this point.
    EXPECT_EQ(status->GetProcessStatus()->errorTotal, 1);

    // A C-STORE to the router itself is received; nothing routes it yet.
    const RunResult store = TestSupport::Run({"storescu", "-aet", "MODALITY", "-aec", "ROUTER", "127.0.0.1",
                                              std::to_string(router.Port()), SamplePath("CT_small.dcm").string()},
                                             {}, 30s);
    // storescu exits with 0: the router accepts the store although nothing forwards it.
    EXPECT_EQ(store.code, 0) << store.err;
    // This is the second association, so its lines carry SCP-2. Waiting for the release makes the
    // store counters final before they are read.
    ASSERT_TRUE(router.WaitForLogLine("INFO", "SCP-2: Peer requested release (releasing association)")) << router.Log();
    const DcmStatusCounters storeCounters = status->ReadCounters(DcmStatus::ServiceStore);
    EXPECT_EQ(storeCounters.transfers, 1);
    EXPECT_EQ(storeCounters.errors, 0);
    EXPECT_EQ(storeCounters.active, 0);
    EXPECT_EQ(router.Stop(), 0);
}

// A store whose data set never arrives whole must count one error and no transfer.
TEST(RouterCommands, AFailedStoreCountsAnErrorAndNoTransfer)
{
    RouterFixture router;
    router.Config().Entity("MODALITY", 104);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    DcmStatus* status = router.Status();
    ASSERT_NE(status, nullptr);

    // The sender goes away after the first fragment of the dataset: the receive fails.
    RawDicomClient client;
    ASSERT_TRUE(client.Connect(router.Port()));
    RawAssociateRQ rq;
    rq.callingAETitle = "MODALITY";
    rq.calledAETitle = "ROUTER";
    // Presentation context 1 offers Secondary Capture with implicit VR little endian
    // (1.2.840.10008.1.2) only, the encoding of the data set below.
    rq.contexts = {RawPresentationContext{1, UID_SecondaryCaptureImageStorage, {"1.2.840.10008.1.2"}}};
    ASSERT_EQ(client.Associate(rq).type, 0x02);
    const std::string uid = "1.2.826.0.1.3680043.2.1143.99.1";
    // C-STORE-RQ (0x0001) with the Affected SOP Instance UID (0x1000) appended, naming the same
    // UID the data set carries.
    std::vector<RawCommandElement> command = RawRequest(0x0001, UID_SecondaryCaptureImageStorage, 1, 0x0000);
    command.push_back(RawUI(0x1000, uid));
    ASSERT_TRUE(client.SendCommand(1, command));
    // The data set is cut into P-DATA fragments with 64 passed as the size, so it spans several
    // PDUs.
    const auto fragments = EncodeDatasetPData(
        1, NestedDatasetBytes(20, EXS_LittleEndianImplicit, true, UID_SecondaryCaptureImageStorage, uid), 64);
    // At least two fragments are needed; otherwise sending the first would deliver the whole data
    // set and the store could succeed.
    ASSERT_GT(fragments.size(), 1u);
    // Only the first fragment goes out; the abort then cuts the receive in the middle of the data
    // set.
    ASSERT_TRUE(client.Send(fragments.front()));
    ASSERT_TRUE(client.Abort());

    // Counted before the service is no longer active.
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("ERROR", "SCP-1: C-STORE failed ("); })) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return status->ReadCounters(DcmStatus::ServiceStore).active == 0; }));
    const DcmStatusCounters counters = status->ReadCounters(DcmStatus::ServiceStore);
    EXPECT_EQ(counters.errors, 1);
    EXPECT_EQ(counters.transfers, 0);
    EXPECT_EQ(router.Stop(), 0);
}
