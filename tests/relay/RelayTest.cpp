// C-FIND and C-MOVE through the real Router program: dcmqrscp (a database of pydicom's samples) and
// the in-process test peer as called entities, storescp as move destinations, findscu, movescu
// and an in-process DcmSCU as requesters.

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "common/DcmStatus.h"
#include "support/DicomTestPeer.h"
#include "support/QrArchive.h"
#include "support/StoreScp.h"
#include "QrRequester.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace RelayTest;

namespace {

// The pydicom samples loaded into dcmqrscp; the tests expect one study-level match per file.
const char* const kSamples[] = {"CT_small.dcm", "MR_small.dcm", "rtplan.dcm", "rtdose.dcm", "rtstruct.dcm"};

std::string SampleElement(const char* name, const DcmTagKey& key)
{
    // Reads the element from the sample file itself, so expectations follow the data rather than
    // copied values.
    return FileElement(SamplePath(name), key.getGroup(), key.getElement());
}

// Starts the router; it listens once Start returns.
void StartRouter(RouterFixture& router)
{
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
}

// The identifiers written by `findscu -X`, each printed without (0008,0054), sorted; and the
// (0008,0054) values seen.
struct FindscuResult {
    // The printed datasets, sorted so that the order in which findscu wrote its files does not
    // matter.
    std::vector<std::string> identifiers;
    // A multiset keeps one entry per match, so five equal titles count as five.
    std::multiset<std::string> retrieveAETitles;
};

FindscuResult ReadFindscuOutput(const fs::path& folder)
{
    FindscuResult result;
    for (const auto& entry : fs::directory_iterator(folder)) {
        DcmFileFormat file;
        // Anything findscu wrote that does not load as a DICOM file is skipped.
        if (file.loadFile(entry.path().c_str()).bad())
            continue;
        DcmDataset* dataset = file.getDataset();
        OFString title;
        if (dataset->findAndGetOFString(DCM_RetrieveAETitle, title).good())
            result.retrieveAETitles.insert(title.c_str());
        // Removed before printing because the router replaces this element, so direct and routed
        // identifiers can be compared.
        dataset->findAndDeleteElement(DCM_RetrieveAETitle);
        std::ostringstream text;
        dataset->print(text);
        result.identifiers.push_back(text.str());
    }
    std::sort(result.identifiers.begin(), result.identifiers.end());
    return result;
}

// ---- against dcmqrscp ---------------------------------------------------------------------------

class RelayArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One sink per path, so direct and routed moves can be told apart.
        ASSERT_TRUE(sinkDirect_.Start("SINKA"));
        ASSERT_TRUE(sinkRouted_.Start("SINKB"));
        archive_.AddDestination(sinkDirect_.AETitle(), sinkDirect_.Port());
        archive_.AddDestination(sinkRouted_.AETitle(), sinkRouted_.Port());
        // DOWN is a known destination at a free port where nothing listens.
        archive_.AddDestination("DOWN", FreePort());
        std::vector<fs::path> files;
        for (const char* name : kSamples)
            files.push_back(SamplePath(name));
        ASSERT_TRUE(archive_.Start(files)) << archive_.Diagnostics();

        // REQ is the requester at port 104. GONE points at a free port with no listener. Both
        // QRSCP and GONE get Access.
        router_.Config()
            .Entity("REQ", 104)
            .Entity("QRSCP", archive_.Port())
            .Entity("GONE", FreePort())
            .Access("QRSCP")
            .Access("GONE");
    }

    // Tests call this after changing the configuration, so the router reads their settings.
    void StartRouter() { ::StartRouter(router_); }
    // The router ends in order (and, under the sanitizers, clean).
    void TearDown() override
    {
        if (router_.Running()) {
            // Checked only when the router was started; its exit code must be 0.
            EXPECT_EQ(router_.Stop(), 0) << router_.Diagnostics();
        }
    }

    // findscu -X into a fresh folder; the folder.
    fs::path Findscu(int port, const std::string& called, const std::vector<std::string>& extra = {})
    {
        // runs_ numbers the folders find1, find2 and so on, so two runs in one test never mix
        // their files.
        const fs::path out = work_ / ("find" + std::to_string(++runs_));
        fs::create_directories(out);
        std::vector<std::string> argv = {"findscu",
                                         "-S",
                                         "-aet",
                                         "REQ",
                                         "-aec",
                                         called,
                                         "-X",
                                         "-od",
                                         out.string(),
                                         "-k",
                                         "QueryRetrieveLevel=STUDY",
                                         "-k",
                                         "StudyInstanceUID",
                                         "-k",
                                         "PatientName",
                                         "-k",
                                         "PatientID",
                                         "-k",
                                         "StudyDate",
                                         "-k",
                                         "RetrieveAETitle"};
        // Extra options go before the host and port, which come last on findscu's command line.
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("127.0.0.1");
        argv.push_back(std::to_string(port));
        const RunResult run = TestSupport::Run(argv);
        // A failed run is reported with the router's diagnostics, but the folder is returned
        // anyway.
        EXPECT_EQ(run.code, 0) << run.err << router_.Diagnostics();
        return out;
    }

    StoreScp sinkDirect_;
    StoreScp sinkRouted_;
    QrArchive archive_{"QRSCP"};
    RouterFixture router_;
    TempDir work_{"quendra-relay"};
    int runs_ = 0;
};

TEST_F(RelayArchive, FindThroughTheRouterGivesTheSameMatchesAsDirect)
{
    StartRouter();
    // The same findscu query twice: straight to dcmqrscp, then through the router with QRSCP as
    // the called title.
    const FindscuResult direct = ReadFindscuOutput(Findscu(archive_.Port(), "QRSCP"));
    const FindscuResult routed = ReadFindscuOutput(Findscu(router_.Port(), "QRSCP"));

    ASSERT_EQ(direct.identifiers.size(), std::size(kSamples));
    // Identical once RetrieveAETitle is removed and the lists are sorted.
    EXPECT_EQ(routed.identifiers, direct.identifiers);
    // Every relayed match names the AE title under which the requester reached the router.
    EXPECT_EQ(routed.retrieveAETitles.size(), std::size(kSamples));
    EXPECT_EQ(routed.retrieveAETitles.count("QRSCP"), std::size(kSamples));

    // A relayed C-FIND counts as one transfer.
    EXPECT_TRUE(WaitUntil([&] { return router_.Status()->ReadCounters(DcmStatus::ServiceFind).transfers == 1; }));
    EXPECT_EQ(router_.Status()->ReadCounters(DcmStatus::ServiceFind).errors, 0);
}

TEST_F(RelayArchive, MoveThroughTheRouterDeliversTheSameInstancesAsDirect)
{
    StartRouter();
    // A backslash separates DICOM values, so this one key matches both the CT and the MR study.
    const std::string studies = SampleElement("CT_small.dcm", DCM_StudyInstanceUID) + "\\" +
                                SampleElement("MR_small.dcm", DCM_StudyInstanceUID);

    // The reference move goes straight from dcmqrscp to SINKA.
    const RunResult direct = TestSupport::Run({"movescu", "-S", "-aet", "REQ", "-aec", "QRSCP", "-aem", "SINKA", "-k",
                                               "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=" + studies,
                                               "127.0.0.1", std::to_string(archive_.Port())});
    ASSERT_EQ(direct.code, 0) << direct.err;

    QrRequester requester("REQ", "QRSCP", router_.Port());
    ASSERT_TRUE(requester.Open());
    std::vector<MoveReply> replies;
    const auto query = StudyQuery({{DCM_StudyInstanceUID, studies}});
    // The same move through the router to SINKB. good() means the exchange completed, not that
    // every instance arrived.
    ASSERT_TRUE(requester.Move("SINKB", *query, replies).good()) << router_.Diagnostics();
    requester.Close();

    const std::set<std::string> expected = {SampleElement("CT_small.dcm", DCM_SOPInstanceUID),
                                            SampleElement("MR_small.dcm", DCM_SOPInstanceUID)};
    EXPECT_EQ(sinkDirect_.InstanceUids(), expected);
    // Both sinks must hold exactly the two SOP instances.
    EXPECT_EQ(sinkRouted_.InstanceUids(), expected);

    // The entity's pending responses and its final status and counts are passed back.
    ASSERT_FALSE(replies.empty());
    // Every reply before the last must be pending; the last must report success with 2 completed.
    for (size_t i = 0; i + 1 < replies.size(); ++i)
        EXPECT_EQ(replies[i].status, 0xFF00);
    EXPECT_EQ(replies.back().status, 0x0000);
    EXPECT_EQ(replies.back().completed, 2);
    EXPECT_EQ(replies.back().failed, 0);
    EXPECT_TRUE(WaitUntil([&] { return router_.Status()->ReadCounters(DcmStatus::ServiceMove).transfers == 1; }));
}

TEST_F(RelayArchive, MoveToADestinationThatIsDownEndsWithAFailure)
{
    StartRouter();
    QrRequester requester("REQ", "QRSCP", router_.Port());
    ASSERT_TRUE(requester.Open());
    std::vector<MoveReply> replies;
    const auto query = StudyQuery({{DCM_StudyInstanceUID, SampleElement("CT_small.dcm", DCM_StudyInstanceUID)}});
    // The exchange itself ends properly; the failure shows only in the final status.
    ASSERT_TRUE(requester.Move("DOWN", *query, replies).good()) << router_.Diagnostics();
    requester.Close();

    ASSERT_FALSE(replies.empty());
    const MoveReply& final = replies.back();
    // Neither success nor pending, and no sub-operation completed.
    EXPECT_NE(final.status, 0x0000);
    EXPECT_NE(final.status, 0xFF00);
    EXPECT_EQ(final.completed, 0);
    EXPECT_TRUE(sinkRouted_.InstanceUids().empty());
}

TEST_F(RelayArchive, RequestsToTheRoutersOwnTitleGetNoResponse)
{
    StartRouter();
    // An empty StudyInstanceUID matches every study.
    const auto query = StudyQuery({{DCM_StudyInstanceUID, ""}});
    {
        // Calling the router's own title: the association opens, but the request is aborted
        // without a response.
        QrRequester requester("REQ", "ROUTER", router_.Port());
        ASSERT_TRUE(requester.Open());
        std::vector<FindReply> replies;
        // bad() with no replies: the association ended before any response.
        EXPECT_TRUE(requester.Find(*query, replies).bad());
        EXPECT_TRUE(replies.empty());
    }
    {
        QrRequester requester("REQ", "ROUTER", router_.Port());
        ASSERT_TRUE(requester.Open());
        std::vector<MoveReply> replies;
        EXPECT_TRUE(requester.Move("SINKB", *query, replies).bad());
        EXPECT_TRUE(replies.empty());
    }
    // SCP-1 and SCP-2 are the router's numbers for the two associations, in the order they
    // arrived.
    EXPECT_TRUE(router_.WaitForLogLine("WARN", "SCP-1: Called aetitle is router aetitle (abort request)"))
        << router_.Log();
    EXPECT_TRUE(router_.WaitForLogLine("WARN", "SCP-2: Called aetitle is router aetitle (abort request)"))
        << router_.Log();
    // A failed C-FIND or C-MOVE counts an error and a transfer.
    EXPECT_TRUE(WaitUntil([&] { return router_.Status()->ReadCounters(DcmStatus::ServiceMove).transfers == 1; }));
    // The wait above is on the counter of the later association, the C-MOVE, before both counters
    // are read.
    for (int service : {DcmStatus::ServiceFind, DcmStatus::ServiceMove}) {
        SCOPED_TRACE(testing::Message() << "service " << service);
        EXPECT_EQ(router_.Status()->ReadCounters(service).errors, 1);
        EXPECT_EQ(router_.Status()->ReadCounters(service).transfers, 1);
    }
    EXPECT_TRUE(sinkRouted_.InstanceUids().empty());
}

TEST_F(RelayArchive, AnEntityThatCannotBeReachedEndsTheRelayWithAFailure)
{
    StartRouter();
    const auto query = StudyQuery({{DCM_StudyInstanceUID, ""}});
    {
        // GONE is configured, but nothing listens at its port, so the relay cannot reach it.
        QrRequester requester("REQ", "GONE", router_.Port());
        ASSERT_TRUE(requester.Open());
        std::vector<FindReply> replies;
        ASSERT_TRUE(requester.Find(*query, replies).good());
        // The router answers the requester itself, with a single final response.
        ASSERT_EQ(replies.size(), 1u);
        // The final status the router sends when the C-FIND relay got no result; the C-MOVE below
        // gets 0xC000.
        EXPECT_EQ(replies[0].status, 0xA700);
    }
    {
        QrRequester requester("REQ", "GONE", router_.Port());
        ASSERT_TRUE(requester.Open());
        std::vector<MoveReply> replies;
        ASSERT_TRUE(requester.Move("SINKB", *query, replies).good());
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].status, 0xC000);
    }
    // Each warning names its association and says that the relay returned nothing.
    EXPECT_TRUE(router_.WaitForLogLine("WARN", "SCP-1: C-FIND result empty")) << router_.Log();
    EXPECT_TRUE(router_.WaitForLogLine("WARN", "SCP-2: C-MOVE result empty")) << router_.Log();
}

TEST_F(RelayArchive, TwoAssociationsRelayAtTheSameTime)
{
    StartRouter();
    // Each thread writes only its own slot; the main thread reads the slots after join.
    std::vector<FindReply> replies[2];
    OFCondition results[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            QrRequester requester("REQ", "QRSCP", router_.Port());
            // A refused open leaves that slot's replies empty, which the size check below then
            // reports.
            if (!requester.Open())
                return;
            const auto query = StudyQuery({{DCM_StudyInstanceUID, ""}, {DCM_PatientName, ""}});
            results[i] = requester.Find(*query, replies[i]);
            requester.Close();
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "request " << i);
        EXPECT_TRUE(results[i].good()) << results[i].text();
        // Five pending matches plus the final response.
        EXPECT_EQ(replies[i].size(), std::size(kSamples) + 1);
        if (replies[i].empty())
            continue;
        EXPECT_EQ(replies[i].back().status, 0x0000);
    }
    // Each association ran its own routing, numbered 1 and 2.
    EXPECT_TRUE(router_.HasLogLine("TRACE", "SCP-1: Start C-FIND routing")) << router_.Log();
    EXPECT_TRUE(router_.HasLogLine("TRACE", "SCP-2: Start C-FIND routing")) << router_.Log();
}

TEST_F(RelayArchive, PseudonymisedResponsesCarryNoPatientNameAnywhere)
{
    // Pseudonymisation is switched on before the router starts.
    router_.Config().Set("dicom", "enablepseudo", true);
    StartRouter();
    QrRequester requester("REQ", "QRSCP", router_.Port());
    ASSERT_TRUE(requester.Open());
    std::vector<FindReply> replies;
    const auto query = StudyQuery({{DCM_StudyInstanceUID, ""}, {DCM_PatientName, ""}, {DCM_PatientID, ""}});
    ASSERT_TRUE(requester.Find(*query, replies).good());
    requester.Close();

    ASSERT_EQ(replies.size(), std::size(kSamples) + 1);
    // In each match the patient name has been replaced by the value of PatientID.
    for (size_t i = 0; i + 1 < replies.size(); ++i)
        EXPECT_EQ(replies[i].Get(DCM_PatientName), replies[i].Get(DCM_PatientID));
    // The router traces every message; with pseudonymisation on, no patient name reaches the log.
    const std::string log = router_.Log();
    // Ensures responses were traced at all, so the missing names below mean something.
    EXPECT_NE(log.find("C-FIND response"), std::string::npos);
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        // The real name from the sample file must not occur anywhere in the log.
        const std::string patient = SampleElement(name, DCM_PatientName);
        EXPECT_EQ(log.find(patient), std::string::npos) << patient << "\n" << log;
    }
}

// ---- against the in-process test peer -----------------------------------------------------------

class RelayPeer : public ::testing::Test {
protected:
    void Start(TestPeerOptions options, const std::function<void(RouterXml&)>& configure = {})
    {
        // The title is forced to PEER, whatever the caller set, because the router configuration
        // below names that title.
        options.aeTitle = "PEER";
        peer_ = std::make_unique<DicomTestPeer>(options);
        ASSERT_TRUE(peer_->Start());
        router_.Config().Entity("REQ", 104).Entity("PEER", peer_->Port()).Access("PEER");
        // The test's own settings go in after the entities and before the router starts.
        if (configure)
            configure(router_.Config());
        StartRouter(router_);
    }

    void TearDown() override
    {
        if (router_.Running()) {
            EXPECT_EQ(router_.Stop(), 0) << router_.Diagnostics();
        }
    }

    OFCondition Find(DcmDataset& query, std::vector<FindReply>& replies)
    {
        QrRequester requester("REQ", "PEER", router_.Port());
        // A failed open is returned as a condition, so the test sees bad() rather than an
        // exception.
        if (!requester.Open())
            return DIMSE_ILLEGALASSOCIATION;
        const OFCondition cond = requester.Find(query, replies);
        requester.Close();
        return cond;
    }

    std::unique_ptr<DicomTestPeer> peer_;
    RouterFixture router_;
};

TEST_F(RelayPeer, FindPassesEveryStatusAndReplacesTheRetrieveAETitleUnderTheMappedCaller)
{
    TestPeerOptions options;
    // Three pending replies with 0xFF01, the second pending status, which must also keep the
    // requester waiting.
    options.findPending = 3;
    options.findPendingStatus = 0xFF01;
    options.findFinalStatus = 0x0000;
    Start(options, [](RouterXml& config) {
        // Maps the calling title REQ to MAPPED on the outgoing side.
        config.Set("aemapping", "enable", true)
            .Child("aemapping", "<aemappinglist><aemapping incomingae=\"REQ\" outgoingae=\"MAPPED\" />"
                                "</aemappinglist>");
    });

    std::vector<FindReply> replies;
    // OLD is sent in RetrieveAETitle so the test can see it replaced.
    const auto query = StudyQuery({{DCM_PatientID, ""}, {DCM_RetrieveAETitle, "OLD"}});
    ASSERT_TRUE(Find(*query, replies).good()) << router_.Diagnostics();

    ASSERT_EQ(replies.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replies[i].status, 0xFF01);
        // The peer numbers its matches ID1, ID2, ID3.
        EXPECT_EQ(replies[i].Get(DCM_PatientID), "ID" + std::to_string(i + 1));
        // Replaced with PEER, the title the requester called, not the value sent in the query.
        EXPECT_EQ(replies[i].Get(DCM_RetrieveAETitle), "PEER");
    }
    EXPECT_EQ(replies[3].status, 0x0000);
    // The final success response carries no identifier.
    EXPECT_FALSE(replies[3].identifier);
    // The relay calls the entity under the mapped AE title.
    ASSERT_EQ(peer_->Associations().size(), 1u);
    // One association reached the peer, calling as MAPPED rather than REQ.
    EXPECT_EQ(peer_->Associations()[0].callingAETitle, "MAPPED");
}

TEST_F(RelayPeer, PseudonymisationEmptiesTheRequestNameAndReplacesTheResponseNames)
{
    TestPeerOptions options;
    options.findPending = 2;
    Start(options, [](RouterXml& config) { config.Set("dicom", "enablepseudo", true); });

    std::vector<FindReply> replies;
    const auto query = StudyQuery({{DCM_PatientName, "SMITH*"},
                                   {DCM_PatientID, ""},
                                   {DCM_OtherPatientNames, "SMYTHE^J"},
                                   {DCM_StudyDate, "2019*"}});
    ASSERT_TRUE(Find(*query, replies).good()) << router_.Diagnostics();

    // Search for all is allowed by default: the wildcard date goes out, the name does not.
    ASSERT_EQ(peer_->DatasetCount(), 1u);
    // The single request the peer received.
    const TestPeerDataset sent = peer_->DatasetAt(0);
    OFString name;
    ASSERT_TRUE(sent.dataset->findAndGetOFString(DCM_PatientName, name).good());
    // The PatientName key is still present but empty, while the wildcard date went out because
    // search for all is allowed by default.
    EXPECT_EQ(name, "");

    ASSERT_EQ(replies.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "reply " << i);
        // The names in the responses are replaced by the peer's patient IDs.
        EXPECT_EQ(replies[i].Get(DCM_PatientName), "ID" + std::to_string(i + 1));
        // OtherPatientNames, asked for in the query, is gone from every response.
        EXPECT_FALSE(replies[i].identifier->tagExists(DCM_OtherPatientNames));
    }
    // Two pending responses, then the final one.
    EXPECT_EQ(replies[2].status, 0x0000);
}

TEST_F(RelayPeer, SearchForAllIsRefusedWhenTheConfigurationSaysSo)
{
    TestPeerOptions options;
    options.findPending = 1;
    Start(options, [](RouterXml& config) {
        config.Set("dicom", "enablepseudo", true).Set("dicom", "enablesearchforall", false);
    });

    struct Case {
        DcmTagKey key;
        std::string value;
        bool refused;
    };
    // The wildcards * and ? in the date, ID and accession number are refused. SMITH* passes
    // because the name is emptied before the check, and an exact date passes too.
    const Case cases[] = {
        {DCM_StudyDate, "2019*", true},     {DCM_PatientID, "12?45", true},
        {DCM_AccessionNumber, "CT*", true}, {DCM_PatientName, "SMITH*", false}, // the name is emptied, not tested
        {DCM_StudyDate, "20190101", false},
    };
    // relayed counts the requests the peer should have received; the peer's dataset count must
    // equal it after every case.
    size_t relayed = 0;
    int association = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each Find opens a new association, so the n-th case appears as SCP-n in the router log.
        ++association;
        std::vector<FindReply> replies;
        const auto query = StudyQuery({{c.key, c.value}});
        EXPECT_TRUE(Find(*query, replies).good());
        if (c.refused) {
            // A refused request gets a single final response from the router.
            EXPECT_EQ(replies.size(), 1u);
            if (!replies.empty()) {
                EXPECT_EQ(replies[0].status, 0xC000);
            }
            EXPECT_TRUE(router_.WaitForLogLine(
                "ERROR", "SCP-" + std::to_string(association) +
                             ": C-FIND rejection (Search for all (*) not allowed by confguration)"))
                << router_.Log();
        } else {
            ++relayed;
            // One pending match from the peer plus the final response.
            EXPECT_EQ(replies.size(), 2u);
            if (replies.size() == 2u) {
                EXPECT_EQ(replies[1].status, 0x0000);
            }
        }
        // Nothing of a refused request reaches the entity.
        EXPECT_EQ(peer_->DatasetCount(), relayed);
    }
}

TEST_F(RelayPeer, MovePassesStatusesAndCountsInOrder)
{
    TestPeerOptions options;
    // Counts in the order remaining, completed, failed, warning, as the checks below read them
    // back.
    options.movePending = {{10, 0, 0, 0}, {5, 5, 0, 0}};
    // A final warning status, which must be passed through unchanged.
    options.moveFinalStatus = 0xB000;
    options.moveFinal = {0, 8, 2, 0};
    Start(options);

    QrRequester requester("REQ", "PEER", router_.Port());
    ASSERT_TRUE(requester.Open());
    std::vector<MoveReply> replies;
    const auto query = StudyQuery({{DCM_StudyInstanceUID, "1.2.3"}});
    // SINK is not configured as an entity; the test only checks that the peer receives this
    // destination unchanged.
    ASSERT_TRUE(requester.Move("SINK", *query, replies).good()) << router_.Diagnostics();
    requester.Close();

    // Two pending responses and the final one, in the peer's order.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].status, 0xFF00);
    EXPECT_EQ(replies[0].remaining, 10);
    EXPECT_EQ(replies[0].completed, 0);
    EXPECT_EQ(replies[1].status, 0xFF00);
    EXPECT_EQ(replies[1].remaining, 5);
    EXPECT_EQ(replies[1].completed, 5);
    EXPECT_EQ(replies[2].status, 0xB000);
    EXPECT_EQ(replies[2].completed, 8);
    EXPECT_EQ(replies[2].failed, 2);
    EXPECT_EQ(replies[2].warning, 0);
    ASSERT_EQ(peer_->DatasetCount(), 1u);
    EXPECT_EQ(peer_->DatasetAt(0).moveDestination, "SINK");
}

TEST_F(RelayPeer, ACancelledFindEndsWithTheCancelStatusAndTheRouterServesOn)
{
    TestPeerOptions options;
    options.findPending = 8;
    // Each response is delayed 40 ms, so the cancel sent after two responses arrives while later
    // matches are still pending.
    options.delay = std::chrono::milliseconds(40);
    Start(options);

    // --cancel 2 makes findscu send C-CANCEL after the second response; -v prints the final
    // response it saw.
    const RunResult cancelled =
        TestSupport::Run({"findscu", "-S", "-aet", "REQ", "-aec", "PEER", "--cancel", "2", "-v", "-k",
                          "QueryRetrieveLevel=STUDY", "-k", "PatientID", "127.0.0.1", std::to_string(router_.Port())});
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
    // findscu must end with a final response whose status is Cancel.
    EXPECT_NE((cancelled.out + cancelled.err).find("Received Final Find Response (Cancel"), std::string::npos)
        << cancelled.out << cancelled.err;

    // The relay ran to its end behind the cancel; the next query is served in full.
    std::vector<FindReply> replies;
    const auto query = StudyQuery({{DCM_PatientID, ""}});
    ASSERT_TRUE(Find(*query, replies).good()) << router_.Diagnostics();
    // Eight pending plus the final: the cancelled relay left nothing behind for the next
    // association.
    EXPECT_EQ(replies.size(), 9u);
    // No association logged an error.
    EXPECT_FALSE(router_.LogContains("ERROR", "SCP-")) << router_.Log();
}

} // namespace
