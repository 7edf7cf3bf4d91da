// The find and move SCUs against the test peer: Find/Move on a relay thread, the records taken
// on this thread as the SCP does, in order and without loss; the failure paths and the end of
// the queue.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>

#include "Dicom/scu/DcmFindScu.h"
#include "Dicom/scu/DcmMoveScu.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "common/RouterLog.h"
#include "ScuTestHelpers.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ScuTest;

namespace {

// Tests DcmFindScu and DcmMoveScu. Init stores the connection settings. Find or Move then runs the
// exchange and queues one record per response, and GetNextResponse takes the records on the
// consuming thread. Relay runs the call on a second thread, collects the records as they are
// queued, and sets result to the call's condition. Pending responses come out numbered from 1 in
// arrival order. The final response is the last record and has number 0, and after it the queue
// yields null. The request builders and StudyQuery produce minimal Study Root requests with fixed
// message ids.
T_DIMSE_C_FindRQ FindRequest()
{
    T_DIMSE_C_FindRQ request;
    // Zeroing first leaves every field that is not set below at zero or as an empty string.
    std::memset(&request, 0, sizeof request);
    request.MessageID = 7;
    // strlcpy truncates to the field size and always terminates.
    OFStandard::strlcpy(request.AffectedSOPClassUID, UID_FINDStudyRootQueryRetrieveInformationModel,
                        sizeof request.AffectedSOPClassUID);
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;
    return request;
}

T_DIMSE_C_MoveRQ MoveRequest(const char* destination)
{
    T_DIMSE_C_MoveRQ request;
    std::memset(&request, 0, sizeof request);
    request.MessageID = 9;
    OFStandard::strlcpy(request.AffectedSOPClassUID, UID_MOVEStudyRootQueryRetrieveInformationModel,
                        sizeof request.AffectedSOPClassUID);
    // The peer records the move destination, which the move test reads back.
    OFStandard::strlcpy(request.MoveDestination, destination, sizeof request.MoveDestination);
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;
    return request;
}

std::unique_ptr<DcmDataset> StudyQuery()
{
    auto query = std::make_unique<DcmDataset>();
    query->putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // Empty values ask the peer to return these attributes (universal matching).
    query->putAndInsertString(DCM_StudyInstanceUID, "");
    query->putAndInsertString(DCM_PatientName, "");
    return query;
}

template <typename Scu>
OFCondition InitFor(Scu& scu, T_ASC_Parameters* source, const DcmEntity& destination, int dimseTimeout = 0)
{
    // Init only records the settings, so it succeeds even for a destination with no listener.
    return scu.Init(source, "ROUTER", &destination, "", {}, "", "", "", 16384, 10, dimseTimeout);
}

std::string PatientId(const DcmDataset& dataset)
{
    OFString value;
    // findAndGetOFString is a non-const member, hence the cast.
    const_cast<DcmDataset&>(dataset).findAndGetOFString(DCM_PatientID, value);
    return value.c_str();
}

} // namespace

// The cases vary the pending status and the final status (success and 0xA700). Each case must
// produce three pending records followed by one final record.
TEST(FindScu, PendingAndFinalResponsesAreQueuedInOrder)
{
    const struct {
        Uint16 pending;
        Uint16 final;
    } cases[] = {{0xFF00, 0x0000}, {0xFF01, 0x0000}, {0xFF00, 0xA700}};
    const Params source = QuerySourceParams();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "pending 0x" << c.pending << ", final 0x" << c.final);
        TestPeerOptions options;
        options.findPending = 3;
        options.findPendingStatus = c.pending;
        options.findFinalStatus = c.final;
        options.delay = std::chrono::milliseconds(30); // the consumer waits for each record
        DicomTestPeer peer(options);
        const bool started = peer.Start();
        EXPECT_TRUE(started);
        if (!started)
            continue;
        LogCapture log;
        DcmFindScu scu(5);
        const OFCondition init = InitFor(scu, source.get(), Entity("PEER").Local(peer.Port()));
        EXPECT_TRUE(init.good()) << init.text();
        if (init.bad())
            continue;
        T_DIMSE_C_FindRQ request = FindRequest();
        auto query = StudyQuery();
        OFCondition result;
        // The lambda runs on the relay thread while records are taken here, as an SCP relaying
        // them would take them.
        const auto records = Relay(
            scu, [&] { return scu.Find(&request, query.get()); }, result);

        EXPECT_TRUE(result.good()) << result.text();
        EXPECT_EQ(records.size(), 4u) << log.Dump();
        if (records.size() != 4u)
            continue;
        for (int i = 0; i < 3; ++i) {
            // Pending records are numbered 1 to 3 and carry identifiers whose PatientID the peer
            // sets to ID1 to ID3.
            EXPECT_EQ(records[i]->number, i + 1);
            EXPECT_EQ(records[i]->status, c.pending);
            EXPECT_TRUE(records[i]->identifier) << "record " << i;
            if (records[i]->identifier) {
                EXPECT_EQ(PatientId(*records[i]->identifier), "ID" + std::to_string(i + 1));
            }
        }
        // The final record has number 0 and no identifier, whatever its status.
        EXPECT_EQ(records[3]->number, 0);
        EXPECT_EQ(records[3]->status, c.final);
        EXPECT_FALSE(records[3]->identifier);
        EXPECT_EQ(scu.GetNextResponse(), nullptr); // stays over

        // The trace holds the dumped request, the third pending response and the final response;
        // the last of these is the line without a number.
        EXPECT_TRUE(log.Contains(kTrace, "SCU-5: C-FIND request\n"));
        EXPECT_TRUE(log.Contains(kTrace, "SCU-5: C-FIND response 3\n"));
        EXPECT_TRUE(log.Contains(kTrace, "SCU-5: C-FIND response\n"));
        EXPECT_TRUE(log.Has(kInfo, "SCU-5: Release association from PEER"));
        // The peer received exactly one dataset, the C-FIND query at level STUDY.
        ASSERT_EQ(peer.DatasetCount(), 1u);
        const TestPeerDataset received = peer.DatasetAt(0);
        EXPECT_EQ(received.command, "C-FIND");
        OFString level;
        received.dataset->findAndGetOFString(DCM_QueryRetrieveLevel, level);
        EXPECT_EQ(level, "STUDY");
        EXPECT_EQ(peer.Associations().at(0).contexts.size(), 3u); // the caller's contexts, mirrored
    }
}

// Two pending responses and then a final response with warning status 0xB000. The peer's count
// groups are given as remaining, completed, failed and warning, and each record must carry its
// group unchanged.
TEST(MoveScu, PendingCountsAndFinalCountsAreQueued)
{
    TestPeerOptions options;
    options.movePending = {{10, 0, 0, 0}, {4, 5, 1, 0}};
    options.moveFinal = {0, 9, 1, 0};
    options.moveFinalStatus = 0xB000;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    const Params source = QuerySourceParams();
    LogCapture log;
    DcmMoveScu scu(6);
    ASSERT_TRUE(InitFor(scu, source.get(), Entity("PEER").Local(peer.Port())).good());
    T_DIMSE_C_MoveRQ request = MoveRequest("SINK");
    auto query = StudyQuery();
    OFCondition result;
    const auto records = Relay(
        scu, [&] { return scu.Move(&request, query.get()); }, result);

    EXPECT_TRUE(result.good()) << result.text();
    ASSERT_EQ(records.size(), 3u) << log.Dump();
    const struct {
        int number;
        Uint16 status, remaining, completed, failed, warning;
    } expected[] = {{1, 0xFF00, 10, 0, 0, 0}, {2, 0xFF00, 4, 5, 1, 0}, {0, 0xB000, 0, 9, 1, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]->number, expected[i].number);
        EXPECT_EQ(records[i]->status, expected[i].status);
        EXPECT_EQ(records[i]->remaining, expected[i].remaining);
        EXPECT_EQ(records[i]->completed, expected[i].completed);
        EXPECT_EQ(records[i]->failed, expected[i].failed);
        EXPECT_EQ(records[i]->warning, expected[i].warning);
    }
    // The requested destination reaches the peer unchanged.
    EXPECT_EQ(peer.DatasetAt(0).moveDestination, "SINK");
    EXPECT_TRUE(log.Contains(kTrace, "SCU-6: C-MOVE request\n"));
    EXPECT_TRUE(log.Contains(kTrace, "SCU-6: C-MOVE response 2\n"));
    EXPECT_TRUE(log.Has(kInfo, "SCU-6: Release association from PEER"));
}

// The peer accepts only Verification, so neither query model has an accepted context. Find and
// Move end differently here: Find returns the condition and keeps the association open, while Move
// closes the association and returns the result of closing.
TEST(FindMoveScu, SopClassNotAcceptedQueuesNothing)
{
    TestPeerOptions options;
    options.abstractSyntaxes = {UID_VerificationSOPClass};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    const Params source = QuerySourceParams();
    auto query = StudyQuery();
    LogCapture log;

    // C-FIND: the association stays open until the SCU is deleted.
    {
        auto scu = std::make_unique<DcmFindScu>(7);
        ASSERT_TRUE(InitFor(*scu, source.get(), Entity("PEER").Local(peer.Port())).good());
        T_DIMSE_C_FindRQ request = FindRequest();
        OFCondition result;
        const auto records = Relay(
            *scu, [&] { return scu->Find(&request, query.get()); }, result);
        EXPECT_EQ(result, DIMSE_NOVALIDPRESENTATIONCONTEXTID);
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(log.Has(kError, "SCU-7: No valid presentation context")) << log.Dump();
        // The failed Find leaves the association open, and the peer has seen no association end
        // yet.
        EXPECT_TRUE(scu->IsConnected());
        EXPECT_EQ(peer.EndedAssociations(), 0);
        // Deleting the SCU is what releases the association that was left open.
        scu.reset();
        EXPECT_TRUE(log.Has(kInfo, "SCU-7: Release association from PEER"));
        EXPECT_TRUE(peer.WaitForEnded(1));
    }

    // C-MOVE: closed at once with that condition, so neither released nor aborted.
    log.Clear();
    DcmMoveScu scu(8);
    ASSERT_TRUE(InitFor(scu, source.get(), Entity("PEER").Local(peer.Port())).good());
    T_DIMSE_C_MoveRQ request = MoveRequest("SINK");
    OFCondition result;
    const auto records = Relay(
        scu, [&] { return scu.Move(&request, query.get()); }, result);
    EXPECT_TRUE(result.good()) << result.text(); // the result of closing
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(log.Has(kError, "SCU-8: No valid presentation context")) << log.Dump();
    // The association was closed without a release request, so no release is logged.
    EXPECT_FALSE(log.Contains(kInfo, "Release association"));
    EXPECT_FALSE(scu.IsConnected());
    // The peer's count of ended associations reaches 2, counting the earlier find association.
    EXPECT_TRUE(peer.WaitForEnded(2));
}

// Neither failure gets as far as sending a request, and both leave the queue empty, so the
// consuming side of Relay returns instead of waiting.
TEST(FindMoveScu, FailuresBeforeTheRequestEndTheQueueAtOnce)
{
    const Params source = QuerySourceParams();
    const DcmEntity nobody = Entity("NOBODY").Local(FreePort());
    LogCapture log;

    DcmFindScu find(3);
    ASSERT_TRUE(InitFor(find, source.get(), nobody).good());
    T_DIMSE_C_FindRQ findRequest = FindRequest();
    OFCondition result;
    auto findRecords = Relay(
        find, [&] { return find.Find(&findRequest, nullptr); }, result);
    // A null query makes Find return DIMSE_NODATAAVAILABLE without connecting and without logging
    // anything.
    EXPECT_EQ(result, DIMSE_NODATAAVAILABLE);
    EXPECT_TRUE(findRecords.empty());
    EXPECT_TRUE(log.Records().empty()) << log.Dump();

    // A destination that is down: a failure and an empty queue, never an endless wait.
    DcmMoveScu move(4);
    ASSERT_TRUE(InitFor(move, source.get(), nobody).good());
    T_DIMSE_C_MoveRQ moveRequest = MoveRequest("SINK");
    auto query = StudyQuery();
    auto moveRecords = Relay(
        move, [&] { return move.Move(&moveRequest, query.get()); }, result);
    EXPECT_TRUE(result.bad());
    EXPECT_TRUE(moveRecords.empty());
    // Move tries to connect, and the connect error is logged with the returned condition's text.
    EXPECT_TRUE(log.Has(kError, std::string("SCU-4: Can not connect to 'NOBODY' (") + result.text() + ")"))
        << log.Dump();
}

// The peer aborts after its first pending response. The exchange then queues a closing record with
// number 0 and kFailedExchangeStatus, so the consumer still receives an end record. The same
// options drive both the find and the move below.
TEST(FindMoveScu, PeerAbortAfterPendingEndsWithFailureStatus)
{
    const Params source = QuerySourceParams();
    TestPeerOptions options;
    options.findPending = 3;
    options.abortAfterPending = 1;
    options.movePending = {{3, 0, 0, 0}, {2, 1, 0, 0}};
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    auto query = StudyQuery();
    LogCapture log;

    DcmFindScu find(2);
    ASSERT_TRUE(InitFor(find, source.get(), Entity("PEER").Local(peer.Port())).good());
    T_DIMSE_C_FindRQ findRequest = FindRequest();
    OFCondition result;
    const auto findRecords = Relay(
        find, [&] { return find.Find(&findRequest, query.get()); }, result);
    ASSERT_EQ(findRecords.size(), 2u) << log.Dump();
    EXPECT_EQ(findRecords[0]->status, 0xFF00);
    EXPECT_EQ(findRecords[1]->number, 0);
    EXPECT_EQ(findRecords[1]->status, DcmFindScu::kFailedExchangeStatus);
    EXPECT_TRUE(log.Contains(kError, "SCU-2: C-FIND failed (")) << log.Dump();

    DcmMoveScu move(3);
    ASSERT_TRUE(InitFor(move, source.get(), Entity("PEER").Local(peer.Port())).good());
    T_DIMSE_C_MoveRQ moveRequest = MoveRequest("SINK");
    const auto moveRecords = Relay(
        move, [&] { return move.Move(&moveRequest, query.get()); }, result);
    ASSERT_EQ(moveRecords.size(), 2u) << log.Dump();
    // The one pending move record that arrived before the abort keeps the remaining count of 3
    // that the peer sent.
    EXPECT_EQ(moveRecords[0]->remaining, 3);
    EXPECT_EQ(moveRecords[1]->number, 0);
    EXPECT_EQ(moveRecords[1]->status, DcmMoveScu::kFailedExchangeStatus);
    EXPECT_TRUE(log.Contains(kError, "SCU-3: C-MOVE failed (")) << log.Dump();
}

// A null destination, source or calling title is refused with EC_IllegalParameter and leaves the
// settings at their defaults, the 16384 maximum PDU included. A successful Init keeps its own
// copies, so changes made afterwards to the caller's strings do not show through the getters.
TEST(FindMoveScu, InitRefusesMissingArgumentsAndCopiesTheSettings)
{
    const Params source = QuerySourceParams();
    DcmEntity destination = Entity("PEER").Local(104);
    destination.secure = true;
    destination.authenticate = true;
    destination.privatekeyfile = "/keys/client.key";
    destination.certverification = 2;

    DcmFindScu scu(1);
    EXPECT_EQ(scu.Init(source.get(), "ROUTER", nullptr, "", {}, "", "", "", 16384, 10, 0), EC_IllegalParameter);
    EXPECT_EQ(scu.Init(nullptr, "ROUTER", &destination, "", {}, "", "", "", 16384, 10, 0), EC_IllegalParameter);
    EXPECT_EQ(scu.Init(source.get(), nullptr, &destination, "", {}, "", "", "", 16384, 10, 0), EC_IllegalParameter);
    EXPECT_TRUE(scu.GetDestination().aetitle.empty());
    EXPECT_TRUE(scu.GetCallingAETitle().empty());
    EXPECT_FALSE(scu.IsSecure());
    EXPECT_EQ(scu.GetMaxPDU(), 16384u);

    {
        std::string ciphers = "AES128-SHA";
        ASSERT_TRUE(scu.Init(source.get(), "ROUTER", &destination, "/trust", {"/a.pem", "/b.pem"}, ciphers, "", "",
                             32768, 12, 4)
                        .good());
        // Both changes come after Init, so the checks below show the SCU kept copies of the
        // ciphers and the key file.
        ciphers = "changed";
        destination.privatekeyfile = "changed";
    }
    EXPECT_EQ(scu.GetDestination().aetitle, "PEER");
    EXPECT_EQ(scu.GetCallingAETitle(), "ROUTER");
    EXPECT_EQ(scu.GetMaxPDU(), 32768u);
    EXPECT_EQ(scu.GetNetworkTimeout(), 12);
    EXPECT_EQ(scu.GetDimseTimeout(), 4);
    EXPECT_TRUE(scu.IsSecure());
    EXPECT_TRUE(scu.UseAuthentication());
    EXPECT_STREQ(scu.GetPrivateKeyFile(), "/keys/client.key");
    // Settings that are passed empty or not given at all read back as null pointers rather than
    // empty strings.
    EXPECT_EQ(scu.GetCertificateFile(), nullptr);
    EXPECT_EQ(scu.GetPrivateKeyPassword(), nullptr);
    EXPECT_STREQ(scu.GetTrustedCertificateDir(), "/trust");
    EXPECT_EQ(scu.GetTrustedCertificateFiles().size(), 2u);
    EXPECT_STREQ(scu.GetCipherSuites(), "AES128-SHA");
    EXPECT_EQ(scu.GetReadSeedFile(), nullptr);
    EXPECT_EQ(scu.GetDhParamFile(), nullptr);
    EXPECT_EQ(scu.GetCertificateVerification(), 2);
}

// The consumer takes one record while the exchange runs to its end without anyone draining the
// queue. The later records stay queued in order, and whatever is never taken is released together
// with the SCU.
TEST(FindScu, ConsumerThatStopsEarlyLosesNothingAndLeaksNothing)
{
    TestPeerOptions options;
    options.findPending = 5;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    const Params source = QuerySourceParams();
    auto query = StudyQuery();
    auto scu = std::make_unique<DcmFindScu>(4);
    ASSERT_TRUE(InitFor(*scu, source.get(), Entity("PEER").Local(peer.Port())).good());
    T_DIMSE_C_FindRQ request = FindRequest();
    OFCondition result;
    // A plain thread is used instead of Relay, so the test decides when records are taken.
    std::thread relay([&] { result = scu->Find(&request, query.get()); });
    auto first = scu->GetNextResponse();
    relay.join(); // the relay runs to its end whatever the consumer does
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 1);
    EXPECT_TRUE(result.good());
    // The rest is still there, in order; what is not taken goes with the SCU.
    auto second = scu->GetNextResponse();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 2);
    scu.reset();
}
