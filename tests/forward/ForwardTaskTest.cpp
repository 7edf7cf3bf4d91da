// The forward task and its forward SCU against real peers on loopback: storescp in several
// transfer-syntax preferences and over TLS, the test peer refusing or aborting, a closed port
// with retries, a poison file, the calling AE title.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Dicom/forward/DcmForwardTask.h"
#include "common/DcmStatus.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "ForwardTestSupport.h"
#include "support/LogCapture.h"
#include "support/StatusBlockSupport.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"
#include "support/TlsCertificates.h"

using namespace TestSupport;
using Dicom::DcmForwardTask;

namespace {

const std::string kCT = "CT_small.dcm";
const std::string kMR = "MR_small.dcm";
const std::string kPlan = "rtplan.dcm";

// Fixture shared by every test: SetUp gives each test a fresh configuration and an opened status
// block. MakeTask builds tasks whose delivered callback appends to delivered and sentAs under
// mutex, and Delivered() copies them under the same lock. Reading is therefore guarded even while
// a task started with Launch(true) is still running.
class ForwardTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Codecs are registered before any compressed sample is loaded, decoded or converted, so
        // that JPEG, JPEG-LS, JPEG 2000 and RLE samples can be handled.
        StoreTest::RegisterCodecs();
        configuration = ForwardTest::MakeConfiguration();
        // Counters() reads from this block, so a failed Open stops the test here instead of
        // yielding meaningless counts later.
        ASSERT_TRUE(status.Open(block.Name())) << status.GetLastErrorText();
    }

    // Each file is added by its sample path, which is what the delivered callback later reports.
    // The "7-1" given here reappears as the FORWARD-7-1 prefix of every log line the tests match.
    // The calling title defaults to SENDER, the title ForwardCalling maps.
    std::unique_ptr<DcmForwardTask> MakeTask(const std::string& destination, const std::vector<std::string>& samples,
                                             const std::string& calling = "SENDER")
    {
        // The task keeps the raw configuration pointer, so a test that changes the configuration
        // after MakeTask, as StorescpAbortingDuringTheTransferThenAWorkingPeer does with the port,
        // affects later attempts.
        auto task = std::make_unique<DcmForwardTask>(configuration.get(), &status, calling, destination, "7-1");
        for (const auto& sample : samples)
            ForwardTest::AddFile(*task, SamplePath(sample));
        task->SetDeliveredCallback([this](const DcmForwardTask&, const std::string& path, const std::string& uid) {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(path);
            sentAs.push_back(uid);
        });
        // The task is marked ready only after its files and callback are in place.
        task->SetReady();
        return task;
    }

    // Drives the task as its process does, inline, until it is done.
    void RunToEnd(DcmForwardTask& task)
    {
        // Launch(false) runs the first attempt inline. The loop below only handles later attempts,
        // relaunching a failed task once ReadyForRestart reports that its wait has passed, and
        // otherwise polling every 20 ms.
        task.Launch(false);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The 30 second deadline bounds a task that never reaches StateDone. Example: with retries
        // 3 and waittime 1, attempts start at about 0 s, 1 s and 2 s, and the loop ends once the
        // third failure makes the task Done.
        while (task.GetState() != DcmForwardTask::StateDone && std::chrono::steady_clock::now() < until) {
            if (task.GetState() == DcmForwardTask::StateFailed && task.ReadyForRestart())
                task.Launch(false);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // An ASSERT in a void helper returns only from the helper. The calling test keeps running,
        // and its later expectations report what is left.
        ASSERT_EQ(DcmForwardTask::StateDone, task.GetState());
    }

    // The counters are cumulative for the whole test, which is why the loops compare totals after
    // all their tasks have run.
    DcmStatusCounters Counters() const { return status.ReadCounters(DcmStatus::ServiceForward); }
    std::vector<std::string> Delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered;
    }

    StatusTest::UniqueBlock block;
    DcmStatus status;
    std::unique_ptr<DcmConfiguration> configuration;
    std::mutex mutex;
    std::vector<std::string> delivered;
    std::vector<std::string> sentAs; // the UID each delivered file went under
    // Captures the records of every task in the test. ChecksBeforeConnecting clears it per case so
    // that each error is matched only against that case's run.
    LogCapture log;
};

// The dataset without what a conversion or the encoding may change: pixel data, trailing
// padding and the derivation a lossless compressor notes.
std::unique_ptr<DcmDataset> Comparable(const DcmDataset& dataset)
{
    // Works on a copy so the caller's dataset is untouched. remove returns the detached element,
    // or null when the tag is absent, and deleting null does nothing, so samples lacking any of
    // these tags are handled too.
    auto copy = std::make_unique<DcmDataset>(dataset);
    for (const DcmTagKey& key :
         {DCM_PixelData, DCM_DataSetTrailingPadding, DCM_DerivationDescription, DCM_DerivationCodeSequence})
        delete copy->remove(key);
    return copy;
}

struct SyntaxCase {
    const char* option;         // storescp's preference
    E_TransferSyntax preferred; // the destination's preferred syntax
    const char* imageSyntax;    // what an uncompressed image arrives in
};

// Lets gtest print the storescp option in failure messages instead of the raw bytes of the struct.
void PrintTo(const SyntaxCase& c, std::ostream* out)
{
    *out << c.option;
}

// Runs the same sample list once per SyntaxCase given to INSTANTIATE_TEST_SUITE_P below.
class ForwardSyntaxes : public ForwardTask, public ::testing::WithParamInterface<SyntaxCase> {};

// Every sample arrives with the same attributes, and images with the same pixels, whatever the
// syntax it was spooled in and the syntax the peer took.
TEST_P(ForwardSyntaxes, SamplesArriveUnchanged)
{
    const SyntaxCase c = GetParam();
    StoreScp peer;
    ASSERT_TRUE(peer.Start("SINK", {c.option}));
    // The entity's preferred syntax is set to match what the peer was told to prefer; AddEntity
    // returns the new entity so its field can be set in place.
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port())).preferredsyntax = c.preferred;

    const std::vector<std::string> samples = {kCT,
                                              kMR,
                                              "MR_small_implicit.dcm",
                                              "MR_small_bigendian.dcm",
                                              "MR_small_RLE.dcm",
                                              "MR_small_jpeg_ls_lossless.dcm",
                                              "MR_small_jp2klossless.dcm",
                                              kPlan,
                                              "image_dfl.dcm"};
    // One task per sample keeps exactly one file in the peer's folder at a time. The file is
    // removed after each comparison so the next sample finds only its own.
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample);
        auto task = MakeTask("SINK", {sample});
        RunToEnd(*task);
        EXPECT_EQ(0u, task->UndeliveredCount()) << log.Dump();
        const auto files = peer.Files();
        EXPECT_EQ(1u, files.size());
        // On a wrong count the folder is emptied and the sample skipped, so stray files cannot
        // make the following samples fail as well.
        if (files.size() != 1u) {
            for (const auto& file : files)
                std::filesystem::remove(file);
            continue;
        }
        auto original = LoadSample(sample);
        auto received = LoadDicomFile(files[0]);
        DcmDataset& sent = *original->getDataset();
        DcmDataset& got = *received->getDataset();
        // Difference yields an empty string when the two datasets match once the parts a
        // conversion may change have been stripped.
        EXPECT_EQ("", StoreTest::Difference(*Comparable(sent), *Comparable(got)));
        // Images may change syntax but not pixels: decoded pixels must be equal, and the file must
        // arrive in the case's imageSyntax. Datasets without pixel data are expected in explicit
        // little endian whatever the case.
        if (sent.tagExists(DCM_PixelData)) {
            EXPECT_EQ(StoreTest::DecodedPixels(sent), StoreTest::DecodedPixels(got));
            EXPECT_STREQ(c.imageSyntax, DcmXfer(got.getOriginalXfer()).getXferID());
        } else {
            EXPECT_STREQ(UID_LittleEndianExplicitTransferSyntax, DcmXfer(got.getOriginalXfer()).getXferID());
        }
        std::filesystem::remove(files[0]);
    }
    // One transfer per sample and no errors, summed over all nine tasks.
    EXPECT_EQ(static_cast<int>(samples.size()), Counters().transfers);
    EXPECT_EQ(0, Counters().errors);
}

// Test names drop the leading '+' of the option, giving xa, xs and xv.
INSTANTIATE_TEST_SUITE_P(
    Forward, ForwardSyntaxes,
    ::testing::Values(SyntaxCase{"+xa", EXS_LittleEndianExplicit, UID_LittleEndianExplicitTransferSyntax},
                      SyntaxCase{"+xs", EXS_JPEGProcess14SV1, UID_JPEGProcess14SV1TransferSyntax},
                      SyntaxCase{"+xv", EXS_JPEG2000LosslessOnly, UID_JPEG2000LosslessOnlyTransferSyntax}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.option + 1); });

// Conversion off, one association carrying files of four syntaxes: each goes in its own syntax
// where the destination accepted it, else decoded to an uncompressed one (under its own SOP
// Instance UID, with the same pixels), else it is that file's failure with an ERROR naming its
// syntax; never encoded anew.
TEST_F(ForwardTask, WithoutConversionFilesKeepTheirSyntaxOrAreDecoded)
{
    using Destinations = StoreTest::KeptSyntaxDestinations;
    // Each destination case supplies an AE title, a port and one expected outcome per sample, in
    // the order of Samples().
    const std::vector<std::string>& samples = Destinations::Samples();
    Destinations destinations;
    ASSERT_TRUE(destinations.Start());
    for (const auto& c : destinations.Cases()) {
        SCOPED_TRACE(c.ae);
        // Conversion is disabled on the entity, so the task may only send a file in its own syntax
        // or decode it, never encode it anew.
        ForwardTest::AddEntity(*configuration, Entity(c.ae).Local(c.port).Conversion(false));
        auto task = MakeTask(c.ae, samples);
        RunToEnd(*task);

        const auto arrived = destinations.Arrived(c);
        size_t refused = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(samples[i]);
            auto original = LoadSample(samples[i]);
            DcmDataset& sent = *original->getDataset();
            // Samples for which ExpectArrived returns false count as refused. Each one must have
            // logged an ERROR naming its own transfer syntax by name and UID.
            if (Destinations::ExpectArrived(c.outcomes[i], sent, arrived))
                continue;
            ++refused;
            const DcmXfer own(sent.getOriginalXfer());
            EXPECT_TRUE(log.Contains(kError, std::string("FORWARD-7-1: Object in '") + own.getXferName() + "' (" +
                                                 own.getXferID() + ") not sent: conversion is disabled"))
                << log.Dump();
        }
        // The task must report exactly the refused files as undelivered, no more and no fewer.
        EXPECT_EQ(refused, task->UndeliveredCount());
    }
}

// A forwarded object converted to JPEG Baseline gets a new SOP Instance UID from the lossy coding:
// the request announces the UID the dataset carries (storescp names its file by the request's),
// and the log and the delivered callback name it too.
TEST_F(ForwardTask, ConvertedObjectIsAnnouncedUnderTheUidItCarries)
{
    StoreScp peer;
    // The peer prefers JPEG Baseline and the entity asks for JPEGProcess1, so the uncompressed
    // sample has to be converted with lossy coding.
    ASSERT_TRUE(peer.Start("SINK", {"+xy"}));
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()).Syntax(EXS_JPEGProcess1));
    const std::string sample = "SC_rgb_small_odd.dcm";
    auto task = MakeTask("SINK", {sample});
    RunToEnd(*task);
    ASSERT_EQ(0u, task->UndeliveredCount()) << log.Dump();
    ASSERT_EQ(1u, peer.Files().size());
    const fs::path file = peer.Files().front();
    auto received = LoadDicomFile(file);
    DcmDataset& got = *received->getDataset();
    EXPECT_EQ(EXS_JPEGProcess1, got.getOriginalXfer());
    // The UID read from the spooled file must differ from the received one. The file name "SC." +
    // uid shows that the request carried the new UID, and sentAs shows the callback got the same
    // UID.
    const std::string original = ForwardTest::InstanceUid(SamplePath(sample));
    const std::string uid = Text(got, DCM_SOPInstanceUID);
    EXPECT_NE(original, uid);
    EXPECT_EQ("SC." + uid, file.filename().string());
    EXPECT_EQ(std::vector<std::string>{uid}, sentAs);
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-7-1: Dataset converted under the SOP Instance UID " + uid + " (received as " +
                                   original + ")"))
        << log.Dump();
    // Contains matches a part of a message, so any record carrying the new UID in this form
    // satisfies it.
    EXPECT_TRUE(log.Contains(kInfo, "(UID: " + uid + ", "));
}

TEST_F(ForwardTask, OverTlsWithAnEncryptedKeyWhosePasswordIsNeverLogged)
{
    TempDir certs("quendra-fwd-tls");
    ASSERT_TRUE(MakeTestCertificates(certs.path()).ok);
    const auto cert = [&](const char* name) { return (certs.path() / name).string(); };
    // The openssl command line re-encrypts the client key under a passphrase, so the forward SCU
    // must decrypt it with privatepassword. A non-zero exit code stops the test.
    ASSERT_EQ(0, TestSupport::Run({"openssl", "rsa", "-in", cert("client.key"), "-aes256", "-passout",
                                   "pass:secret-phrase", "-out", cert("client_enc.key")})
                     .code);
    StoreScp peer;
    // storescp serves TLS with the server key and certificate and verifies peers against the test
    // CA.
    ASSERT_TRUE(peer.Start("SINK", {"+tls", cert("server.key"), cert("server.pem"), "+cf", cert("ca.pem")}));

    DcmEntity& sink = ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    sink.secure = true;
    sink.privatekeyfile = cert("client_enc.key");
    sink.certificatefile = cert("client.pem");
    sink.privatepassword = "secret-phrase";
    // The CA also goes into the configuration's trusted files, so the SCU can verify the server's
    // certificate.
    configuration->trustedcertfiles = {cert("ca.pem")};

    auto task = MakeTask("SINK", {kCT});
    RunToEnd(*task);
    EXPECT_EQ(0u, task->UndeliveredCount()) << log.Dump();
    // This DEBUG record shows that the transfer went over TLS rather than falling back to plain
    // TCP.
    EXPECT_TRUE(log.Has(kDebug, "FORWARD-7-1: TLS: Secure transport layer initialized")) << log.Dump();
    const std::string uid = ForwardTest::InstanceUid(SamplePath(kCT));
    EXPECT_TRUE(std::filesystem::exists(peer.Folder() / ("CT." + uid)));
    // The passphrase must appear in no captured record at any level.
    for (const auto& record : log.Records())
        EXPECT_EQ(std::string::npos, record.message.find("secret-phrase")) << record.message;
}

// Nothing listens: every attempt fails at the connection, the wait separates the attempts, and
// giving up counts each undelivered file as an error.
TEST_F(ForwardTask, ClosedPortIsTriedRetriesTimesThenGivenUp)
{
    // Three attempts separated by two waits. The 1900 ms lower bound expects each wait to last
    // close to one second, with some slack for timing.
    configuration->retries = 3;
    configuration->waittime = 1;
    // FreePort gives a port on which nothing listens, so every connect fails.
    ForwardTest::AddEntity(*configuration, Entity("DOWN").Local(FreePort()));
    auto task = MakeTask("DOWN", {kCT, kPlan});

    const auto start = std::chrono::steady_clock::now();
    RunToEnd(*task);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(3, task->GetAttempts());
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    int nextTry = 0;
    int reachable = 0;
    for (const auto& record : log.Records()) {
        if (record.level == kInfo && record.message.rfind("FORWARD-7-1: Forward failed (next try at ", 0) == 0)
            ++nextTry;
        if (record.level == kError &&
            record.message == "FORWARD-7-1: Failed to process forward task (destination not reachable)")
            ++reachable;
    }
    // Only the first two failures announce a next try; the third logs the "aborted" message
    // instead. Every attempt logs "not reachable", and the restart traces count attempts 2 and 3
    // of 3.
    EXPECT_EQ(2, nextTry) << log.Dump();
    EXPECT_EQ(3, reachable);
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-7-1: Forward failed (max number of retries reached - aborted)"));
    EXPECT_TRUE(log.Has(kTrace, "FORWARD-7-1: Forward task ready for restart (2 of 3)"));
    EXPECT_TRUE(log.Has(kTrace, "FORWARD-7-1: Forward task ready for restart (3 of 3)"));
    EXPECT_TRUE(log.Contains(kError, "FORWARD-7-1: Can not connect to 'DOWN' ("));
    // Connection failures add no error themselves; giving up adds one per undelivered file, here
    // CT and the plan.
    EXPECT_EQ(2, Counters().errors);
    EXPECT_EQ(0, Counters().transfers);
    EXPECT_EQ(2u, task->UndeliveredCount());
}

TEST_F(ForwardTask, OneAttemptWhenRetriesIsZeroOrOne)
{
    // Both values give a single attempt, after which the task is Done rather than Failed. The
    // entity list is cleared so each pass adds DOWN once, with a newly chosen port.
    for (int retries : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "retries " << retries);
        configuration->retries = retries;
        configuration->entities.entitylist.clear();
        ForwardTest::AddEntity(*configuration, Entity("DOWN").Local(FreePort()));
        auto task = MakeTask("DOWN", {kCT});
        task->Launch(false);
        EXPECT_EQ(DcmForwardTask::StateDone, task->GetState()) << retries;
        EXPECT_EQ(1, task->GetAttempts());
    }
}

// A refused instance is that file's failure only: the others go through on the same association,
// which is then released in order; the retry sends only the refused one.
TEST_F(ForwardTask, RefusedInstanceIsResentAloneAndTheAssociationReleased)
{
    const std::string refused = ForwardTest::InstanceUid(SamplePath(kMR));
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // Only the MR instance is refused with 0xA700; the peer answers the other instances with its
    // default status.
    options.storeStatusByInstance[refused] = 0xA700;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    configuration->retries = 2;

    auto task = MakeTask("SINK", {kCT, kMR, kPlan});
    // The first attempt runs inline and ends Failed because one file is undelivered and a retry
    // remains.
    task->Launch(false);
    ASSERT_EQ(DcmForwardTask::StateFailed, task->GetState());
    EXPECT_TRUE(log.Has(kError, "FORWARD-7-1: C-STORE failed (Status 0xa700 - Refused: OutOfResources)")) << log.Dump();
    // Waiting for the peer to see the association end comes before reading the release count, so a
    // release still in progress is not missed.
    ASSERT_TRUE(peer.WaitForEnded(1));
    EXPECT_EQ(1, peer.ReleasedAssociations());
    // CT and the plan count as transfers; the refused MR counts as one error.
    EXPECT_EQ(2, Counters().transfers);
    EXPECT_EQ(1, Counters().errors);

    RunToEnd(*task);
    // The first association carries all three files in order. The retry carries only the MR, which
    // is refused again, and with retries 2 the task then gives up.
    const std::vector<std::string> expected = {ForwardTest::InstanceUid(SamplePath(kCT)), refused,
                                               ForwardTest::InstanceUid(SamplePath(kPlan)), refused};
    EXPECT_EQ(expected, peer.StoredInstances());
    ASSERT_TRUE(peer.WaitForEnded(2));
    EXPECT_EQ(2, peer.ReleasedAssociations());
    // Two failed sends and, on giving up, the one undelivered file.
    EXPECT_EQ(3, Counters().errors);
    EXPECT_EQ(2, Counters().transfers);
    const std::vector<std::string> callbacks = {SamplePath(kCT).string(), SamplePath(kPlan).string()};
    // The callback reports spool paths, in send order, only for files the peer accepted.
    EXPECT_EQ(callbacks, Delivered());
    EXPECT_EQ(1u, task->UndeliveredCount());
}

TEST_F(ForwardTask, WarningStatusCountsAsDelivered)
{
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // 0xB000 is a warning status: the file counts as a transfer and as delivered, and the task
    // finishes after one launch.
    options.storeStatus = 0xB000;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    auto task = MakeTask("SINK", {kCT});
    task->Launch(false);
    EXPECT_EQ(DcmForwardTask::StateDone, task->GetState());
    EXPECT_EQ(0u, task->UndeliveredCount());
    EXPECT_EQ(1, Counters().transfers);
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-7-1: Forward task finished (destination: SINK)"));
}

// A file that cannot be read does not hold up the others.
TEST_F(ForwardTask, PoisonSpoolFileAmongGoodOnes)
{
    DicomTestPeer peer(PeerNamed("SINK"));
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    // The truncated file sits between two good ones. Both good files go over the single
    // association, which is released normally, and the task is Done after this one launch although
    // a file stays undelivered.
    auto task = MakeTask("SINK", {kCT, "MR_truncated.dcm", kPlan});
    task->Launch(false);

    EXPECT_EQ(DcmForwardTask::StateDone, task->GetState());
    EXPECT_EQ(2u, peer.StoredInstances().size());
    EXPECT_TRUE(log.Contains(kError, "FORWARD-7-1: Failed to load file '" + SamplePath("MR_truncated.dcm").string()))
        << log.Dump();
    EXPECT_EQ(1u, task->UndeliveredCount());
    // The failed file and, on giving up, the file again as undelivered.
    EXPECT_EQ(2, Counters().errors);
    EXPECT_EQ(2, Counters().transfers);
    ASSERT_TRUE(peer.WaitForEnded(1));
    EXPECT_EQ(1, peer.ReleasedAssociations());
}

// The association breaks on the second file: the attempt ends there, and the retry sends only
// what was not delivered.
TEST_F(ForwardTask, AbortedAssociationRetrySendsOnlyTheRest)
{
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // The peer aborts at its second C-STORE. The first attempt delivers only CT, and the retry
    // sends MR and the plan. MR appears twice in StoredInstances because the peer records it in
    // the aborted association and again in the retry.
    options.abortAtStore = 2;
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    configuration->retries = 2;

    auto task = MakeTask("SINK", {kCT, kMR, kPlan});
    task->Launch(false);
    ASSERT_EQ(DcmForwardTask::StateFailed, task->GetState());
    EXPECT_EQ(1, Counters().transfers);
    EXPECT_EQ(1, Counters().errors);
    RunToEnd(*task);
    EXPECT_EQ(0u, task->UndeliveredCount()) << log.Dump();
    const std::string ct = ForwardTest::InstanceUid(SamplePath(kCT));
    const std::string mr = ForwardTest::InstanceUid(SamplePath(kMR));
    const std::string plan = ForwardTest::InstanceUid(SamplePath(kPlan));
    const std::vector<std::string> expected = {ct, mr, mr, plan};
    EXPECT_EQ(expected, peer.StoredInstances());
    // CT was not resent: three transfers in total, one per file.
    EXPECT_EQ(3, Counters().transfers);
}

// storescp aborts during the first attempt; a peer that works takes the retry, and each object
// arrives once.
TEST_F(ForwardTask, StorescpAbortingDuringTheTransferThenAWorkingPeer)
{
    configuration->retries = 2;
    // The task is built before SINK exists in the configuration; the destination is only looked up
    // when the task is launched.
    auto task = MakeTask("SINK", {kCT, kMR, kPlan});
    {
        StoreScp aborting;
        ASSERT_TRUE(aborting.Start("SINK", {"--abort-during"}));
        ForwardTest::AddEntity(*configuration, Entity("SINK").Local(aborting.Port()));
        task->Launch(false);
        ASSERT_EQ(DcmForwardTask::StateFailed, task->GetState()) << log.Dump();
        // After the abort all three files are still undelivered, whatever reached the aborting
        // peer.
        EXPECT_EQ(3u, task->UndeliveredCount());
    }
    StoreScp peer;
    ASSERT_TRUE(peer.Start("SINK"));
    // Only the port of the existing entity is changed. The retry connects to the new peer, and
    // each object arrives there once.
    configuration->entities.entitylist.front().port = peer.Port();
    RunToEnd(*task);
    EXPECT_EQ(0u, task->UndeliveredCount()) << log.Dump();
    EXPECT_EQ(3u, peer.Files().size());
    EXPECT_EQ(3, Counters().transfers);
}

// The case sets whether AE mapping is enabled, the calling title the task is given, and the
// calling title the peer must see.
struct CallingCase {
    bool mapping;
    const char* sender;
    const char* expected;
};

void PrintTo(const CallingCase& c, std::ostream* out)
{
    *out << c.sender << (c.mapping ? " mapped" : "");
}

class ForwardCalling : public ForwardTask, public ::testing::WithParamInterface<CallingCase> {};

TEST_P(ForwardCalling, CallingAETitleIsTheSendersOrItsMapping)
{
    const CallingCase c = GetParam();
    DicomTestPeer peer(PeerNamed("SINK"));
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    configuration->enableaemapping = c.mapping;
    // The SENDER to MAPPED entry is always present but only applies with enableaemapping. OTHER
    // has no entry and passes unchanged.
    configuration->aemapping.AddEntry("SENDER", "MAPPED");
    auto task = MakeTask("SINK", {kCT}, c.sender);
    task->Launch(false);
    ASSERT_EQ(1u, peer.AssociationCount());
    EXPECT_EQ(c.expected, peer.Associations()[0].callingAETitle);
    EXPECT_EQ("SINK", peer.Associations()[0].calledAETitle);
}

INSTANTIATE_TEST_SUITE_P(Forward, ForwardCalling,
                         ::testing::Values(CallingCase{false, "SENDER", "SENDER"},
                                           CallingCase{true, "SENDER", "MAPPED"}, CallingCase{true, "OTHER", "OTHER"}),
                         [](const ::testing::TestParamInfo<CallingCase>& info) {
                             // Gives the names UnmappedSENDER, MappedSENDER and MappedOTHER.
                             return std::string(info.param.mapping ? "Mapped" : "Unmapped") + info.param.sender;
                         });

TEST_F(ForwardTask, ThreadedLaunchIsSendingBeforeItReturns)
{
    TestPeerOptions options;
    options.aeTitle = "SINK";
    // The peer's delay keeps the association busy, so the state is still StateSending when
    // Launch(true) returns and is read right away.
    options.delay = std::chrono::milliseconds(200);
    DicomTestPeer peer(options);
    ASSERT_TRUE(peer.Start());
    ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    auto task = MakeTask("SINK", {kCT, kPlan});
    task->Launch(true);
    EXPECT_EQ(DcmForwardTask::StateSending, task->GetState());
    // WaitUntil polls until the background attempt ends; Delivered() then reads the callback
    // results under the fixture's lock.
    WaitUntil([&] { return task->GetState() != DcmForwardTask::StateSending; });
    EXPECT_EQ(DcmForwardTask::StateDone, task->GetState());
    EXPECT_EQ(2u, Delivered().size());
}

TEST_F(ForwardTask, ChecksBeforeConnecting)
{
    struct Case {
        const char* name;
        std::string calling;
        std::vector<std::string> samples;
        const char* error;
    };
    // Every case names the unconfigured destination NOWHERE. The calling-title, no-file and
    // SOP-class errors therefore show that these checks run before the destination is looked up.
    const std::vector<Case> cases = {
        {"no such entity",
         "SENDER",
         {kCT},
         "FORWARD-7-1: Failed to process forward task (unknown destination 'NOWHERE')"},
        {"no calling AE title", "", {kCT}, "FORWARD-7-1: Failed to process forward task (invalid aets)"},
        {"no file", "SENDER", {}, "FORWARD-7-1: Failed to process forward task (no data to send)"},
        {"no SOP class",
         "SENDER",
         {"MR_truncated.dcm"},
         "FORWARD-7-1: Failed to process forward task (SOP Class UIDs unknown)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        auto task = MakeTask("NOWHERE", c.samples, c.calling);
        task->Launch(false);
        EXPECT_TRUE(log.Has(kError, c.error)) << log.Dump();
        // Each of these errors ends the task after one attempt, with no retry scheduled.
        EXPECT_EQ(DcmForwardTask::StateDone, task->GetState());
        EXPECT_EQ(1, task->GetAttempts());
    }
    // A task with a null configuration and null status, under its own id 7-2, calls Send directly
    // without Launch.
    DcmForwardTask orphan(nullptr, nullptr, "SENDER", "SINK", "7-2");
    orphan.SetReady();
    orphan.Send();
    EXPECT_TRUE(log.Has(kError, "FORWARD-7-2: Failed to process forward task (configuration not available)"));
    EXPECT_EQ(DcmForwardTask::StateFailed, orphan.GetState()); // three attempts by default
}

} // namespace
