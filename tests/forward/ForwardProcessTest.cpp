// The forward process: its spool folder and files (written from the dataset or from the bytes it
// arrived in), the manifest and the rebuild from disk, its tasks through their states, shutdown,
// and what it refuses, with real peers on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Dicom/forward/DcmForwardManifest.h"
#include "Dicom/forward/DcmForwardProcess.h"
#include "common/DcmStatus.h"
#include "support/DicomTestPeer.h"
#include "support/EntityBuilder.h"
#include "ForwardTestSupport.h"
#include "SpoolRoads.h"
#include "support/LogCapture.h"
#include "support/StatusBlockSupport.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using Dicom::DcmForwardManifest;
using Dicom::DcmForwardProcess;
using Dicom::DcmForwardTask;
using Dicom::DcmSpoolObject;
using ForwardTest::Arrival;
using ForwardTest::Road;
namespace fs = std::filesystem;

namespace {

// Sample files loaded by name through LoadSample, SamplePath and Uid; each name stands for one SOP
// instance, and the spool file of a sample is named by its instance UID.
const std::string kCT = "CT_small.dcm";
const std::string kMR = "MR_small.dcm";
const std::string kPlan = "rtplan.dcm";

// Each test gets its own store folder, a status block opened under a unique name, a configuration
// whose storefolder points at that store, and a log capture whose messages the tests check exactly
// (Has) or by prefix (Contains).
class ForwardProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The codecs must be registered before any compressed sample is decoded, as
        // chooseRepresentation and DecodedPixels do for the RLE sample.
        StoreTest::RegisterCodecs();
        configuration = ForwardTest::MakeConfiguration();
        configuration->storefolder = store.path().string();
        // A fatal assertion in SetUp stops the test before its body runs; the process under test
        // writes its counters to this block, which the tests read back with ReadCounters.
        ASSERT_TRUE(status.Open(block.Name())) << status.GetLastErrorText();
    }

    // A sample as the SCP holds it after receiving it (read completely, in its own syntax).
    std::unique_ptr<DcmFileFormat> Received(const std::string& sample)
    {
        // The loaded file is handed to the caller, so each call yields a fresh copy that a test
        // may change without touching other copies.
        auto file = LoadSample(sample);
        return file;
    }

    // Spools the file's dataset on the road given, or the test's road.
    bool AddOn(Road on, DcmForwardProcess& process, DcmFileFormat& file, const std::string& destination,
               const std::string& calling = "SENDER")
    {
        // The arrival turns the dataset into the spool object for the chosen road; it is local, so
        // its object is used only within the AddObject call.
        const Arrival arrival(file.getDataset(), on);
        return process.AddObject(arrival.Object(), calling, destination);
    }

    bool Add(DcmForwardProcess& process, DcmFileFormat& file, const std::string& destination,
             const std::string& calling = "SENDER")
    {
        // The road is Road::Dataset unless ForwardProcessRoads has set it from its parameter.
        return AddOn(road, process, file, destination, calling);
    }

    bool Add(DcmForwardProcess& process, const std::string& sample, const std::string& destination)
    {
        auto file = Received(sample);
        return Add(process, *file, destination);
    }

    // Steps the process as the forward list does until it has finished.
    void RunToEnd(DcmForwardProcess& process)
    {
        // Start is called once, then Process is polled every 20 ms until the process reports
        // StateFinished or 30 seconds have passed.
        process.Start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (process.GetState() != DcmForwardProcess::StateFinished && std::chrono::steady_clock::now() < until) {
            process.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A fatal failure here only leaves this helper; the calling test goes on with its next
        // checks, which then fail with their own messages.
        ASSERT_EQ(DcmForwardProcess::StateFinished, process.GetState()) << log.Dump();
    }

    // The error_code overload turns a missing or unreadable folder into an empty list instead of
    // an exception; names are sorted so they compare directly with a sorted expectation.
    std::vector<std::string> Entries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Uid(const std::string& sample) { return ForwardTest::InstanceUid(SamplePath(sample)); }

    // The road the objects take into the spool: the dataset's, unless the test runs on both.
    Road road = Road::Dataset;
    TempDir store{"quendra-fwd-store"};
    StatusTest::UniqueBlock block;
    DcmStatus status;
    std::unique_ptr<DcmConfiguration> configuration;
    LogCapture log;
};

// The tests whose objects take each road in turn.
class ForwardProcessRoads : public ForwardProcess, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the configuration and status block exist before the road is
        // set.
        ForwardProcess::SetUp();
        road = GetParam();
    }
};

// One instantiation per road in kRoads, each named by RoadName so failures show which road they
// came from.
INSTANTIATE_TEST_SUITE_P(Forward, ForwardProcessRoads, ::testing::ValuesIn(ForwardTest::kRoads),
                         [](const auto& info) { return ForwardTest::RoadName(info.param); });

// Association 7 stores two objects, the first for B and A, the second for A; the second object
// is stored a second time.
TEST_P(ForwardProcessRoads, AssociationSevenWithTwoDestinations)
{
    DicomTestPeer peerA(PeerNamed("A"));
    DicomTestPeer peerB(PeerNamed("B"));
    ASSERT_TRUE(peerA.Start());
    ASSERT_TRUE(peerB.Start());
    // Each entity points at its peer's loopback port, so forwarding to A or B reaches these peers.
    ForwardTest::AddEntity(*configuration, Entity("A").Local(peerA.Port()));
    ForwardTest::AddEntity(*configuration, Entity("B").Local(peerB.Port()));

    // The constructor already creates the process folder under the store; the first argument is
    // the id that shows up in log prefixes, task names and the folder name.
    DcmForwardProcess process(7, configuration.get(), &status);
    const fs::path folder = process.GetFolder();
    ASSERT_FALSE(folder.empty()) << log.Dump();
    EXPECT_EQ(store.path(), folder.parent_path());
    const std::string name = folder.filename().string();
    EXPECT_TRUE(DcmForwardProcess::IsProcessFolderName(name)) << name;
    // The first 12 characters are the yymmddHHMMSS timestamp (the format the suffix test builds
    // with strftime), followed by an underscore and the process id.
    EXPECT_EQ("_7", name.substr(12));
    struct stat info {};
    ASSERT_EQ(0, ::lstat(folder.c_str(), &info));
    // Only the owner may read, write or enter the folder: the mask strips file type bits and
    // expects exactly 0700.
    EXPECT_EQ(0700u, info.st_mode & 07777);

    ASSERT_TRUE(Add(process, kCT, "A"));
    ASSERT_TRUE(Add(process, kCT, "B"));
    ASSERT_TRUE(Add(process, kMR, "A"));
    // The duplicate still returns true but adds neither a file nor a manifest record, which the
    // expected entries and the three F lines below confirm.
    ASSERT_TRUE(Add(process, kMR, "A")); // the same instance again: one file, one record

    // The folder holds the manifest and one file per distinct instance: the duplicate MR add
    // created nothing.
    const std::vector<std::string> files = {"spool.manifest", Uid(kCT), Uid(kMR)};
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Entries(folder));
    ASSERT_EQ(2u, process.GetTasks().size());
    const DcmForwardTask& taskA = process.GetTasks().at("A");
    const DcmForwardTask& taskB = process.GetTasks().at("B");
    // Task names join the process id and a counter in creation order: A's task came from the first
    // Add, B's from the second.
    EXPECT_EQ("7-1", taskA.GetName());
    EXPECT_EQ("7-2", taskB.GetName());
    EXPECT_EQ(2u, taskA.GetFiles().size());
    EXPECT_EQ(1u, taskB.GetFiles().size());
    EXPECT_TRUE(log.Has(kDebug, "FORWARD-7: Create new forward task '7-2' for AE 'B'"));
    // The manifest starts with a header and a C record for the calling AE title, then one F record
    // per instance and destination, in the order they were added.
    EXPECT_EQ("QUENDRA-SPOOL 1\nC SENDER\nF " + Uid(kCT) + " A\nF " + Uid(kCT) + " B\nF " + Uid(kMR) + " A\n",
              ReadFile(folder / "spool.manifest"));

    // The spool files hold what was received, with meta information.
    auto spooled = LoadDicomFile(folder / Uid(kCT));
    // An empty difference means the spooled dataset equals the received one, and the meta header
    // names the same instance.
    EXPECT_EQ("", StoreTest::Difference(*Received(kCT)->getDataset(), *spooled->getDataset()));
    EXPECT_EQ(Uid(kCT), Text(*spooled->getMetaInfo(), DCM_MediaStorageSOPInstanceUID));

    // After SetReady the process accepts no more objects: the add fails, is logged, and writes no
    // file.
    process.SetReady();
    EXPECT_FALSE(Add(process, kPlan, "A"));
    EXPECT_TRUE(log.Has(kError, "FORWARD-7: Failed to add dataset (process already started)"));
    EXPECT_FALSE(fs::exists(folder / Uid(kPlan)));

    RunToEnd(process);
    EXPECT_EQ((std::vector<std::string>{Uid(kCT), Uid(kMR)}), peerA.StoredInstances());
    EXPECT_EQ((std::vector<std::string>{Uid(kCT)}), peerB.StoredInstances());
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-7: Forward process finished (all tasks finished)"));
    // The count of 2 matches the two spool files; the whole folder is then gone.
    EXPECT_TRUE(log.Has(kDebug, "FORWARD-7: Process folder '" + folder.string() + "' deleted (files deleted: 2)"))
        << log.Dump();
    EXPECT_FALSE(fs::exists(folder));
    // Three transfers: CT to A, CT to B and MR to A; the repeated MR add counted for nothing.
    EXPECT_EQ(3, status.ReadCounters(DcmStatus::ServiceForward).transfers);
}

TEST_F(ForwardProcess, ThreadedTasksSendInParallel)
{
    // Both peers hold their answer back for a while: sent one after the other, B would see its
    // request only after A had answered and its association had ended; sent in parallel, both
    // requests arrive while both associations are still open.
    configuration->asynchron = true;
    TestPeerOptions options;
    // Each peer answers a store only after 2 seconds, long enough that sending one after the other
    // could not keep both associations open at once.
    options.delay = std::chrono::milliseconds(2000);
    options.aeTitle = "A";
    DicomTestPeer peerA(options);
    options.aeTitle = "B";
    DicomTestPeer peerB(options);
    ASSERT_TRUE(peerA.Start());
    ASSERT_TRUE(peerB.Start());
    ForwardTest::AddEntity(*configuration, Entity("A").Local(peerA.Port()));
    ForwardTest::AddEntity(*configuration, Entity("B").Local(peerB.Port()));

    DcmForwardProcess process(8, configuration.get(), &status);
    ASSERT_TRUE(Add(process, kCT, "A"));
    ASSERT_TRUE(Add(process, kCT, "B"));
    process.SetReady();
    process.Start();
    // With asynchron set, Start leaves the process running and both tasks already in StateSending
    // when it returns.
    EXPECT_EQ(DcmForwardProcess::StateRunning, process.GetState());
    for (const auto& entry : process.GetTasks())
        EXPECT_EQ(DcmForwardTask::StateSending, entry.second.GetState()); // set before the threads ran
    ASSERT_TRUE(WaitUntil([&] { return peerA.DatasetCount() == 1 && peerB.DatasetCount() == 1; }));
    // Both datasets arrived and neither association has ended yet, which can only happen if the
    // two sends overlap.
    EXPECT_EQ(0, peerA.EndedAssociations());
    EXPECT_EQ(0, peerB.EndedAssociations());
    RunToEnd(process);
    EXPECT_EQ(1u, peerA.StoredInstances().size());
    EXPECT_EQ(1u, peerB.StoredInstances().size());
    EXPECT_FALSE(fs::exists(process.GetFolder()));
}

// A gives up; B receives everything: the folder stays with its files, and its manifest says
// what B got.
TEST_F(ForwardProcess, GivenUpDestinationKeepsTheFolder)
{
    DicomTestPeer peerB(PeerNamed("B"));
    ASSERT_TRUE(peerB.Start());
    // Nothing listens on A's free port, so every send to A fails while B succeeds.
    ForwardTest::AddEntity(*configuration, Entity("A").Local(FreePort()));
    ForwardTest::AddEntity(*configuration, Entity("B").Local(peerB.Port()));

    DcmForwardProcess process(9, configuration.get(), &status);
    const fs::path folder = process.GetFolder();
    ASSERT_TRUE(Add(process, kCT, "A"));
    ASSERT_TRUE(Add(process, kCT, "B"));
    ASSERT_TRUE(Add(process, kMR, "B"));
    process.SetReady();
    RunToEnd(process);

    EXPECT_TRUE(log.Has(kError, "FORWARD-9: Spool folder '" + folder.string() + "' kept (files not delivered)"))
        << log.Dump();
    EXPECT_TRUE(fs::exists(folder / Uid(kCT)));
    EXPECT_TRUE(fs::exists(folder / Uid(kMR)));
    DcmForwardManifest::Contents contents;
    std::string error;
    ASSERT_TRUE(DcmForwardManifest::Read(folder, contents, error)) << error;
    // The manifest records both instances as delivered to B and none to A, so a later rebuild
    // would send only A's file.
    EXPECT_EQ((std::set<std::string>{Uid(kCT), Uid(kMR)}), contents.delivered["B"]);
    EXPECT_TRUE(contents.delivered["A"].empty());
    // A's failed task counts as one error; B's two stores count as two transfers.
    EXPECT_EQ(1, status.ReadCounters(DcmStatus::ServiceForward).errors);
    EXPECT_EQ(2, status.ReadCounters(DcmStatus::ServiceForward).transfers);
    // The kept folder is removed by hand once its contents have been checked.
    fs::remove_all(folder);
}

// Spooled and partly delivered, then the objects are dropped without Finish (as a crash would):
// the rebuild from disk sends only what is undelivered, and a torn last line counts for nothing.
TEST_F(ForwardProcess, ManifestRoundTripSendsOnlyTheUndelivered)
{
    TestPeerOptions options;
    options.aeTitle = "A";
    // Peer A aborts at its second store, so A receives one object before its association is
    // aborted.
    options.abortAtStore = 2;
    fs::path folder;
    {
        DicomTestPeer peerA(options);
        DicomTestPeer peerB(PeerNamed("B"));
        ASSERT_TRUE(peerA.Start());
        ASSERT_TRUE(peerB.Start());
        ForwardTest::AddEntity(*configuration, Entity("A").Local(peerA.Port()));
        ForwardTest::AddEntity(*configuration, Entity("B").Local(peerB.Port()));
        // With retries left, A's task ends this first attempt in StateFailed rather than giving
        // up.
        configuration->retries = 5;

        // The process lives in a unique_ptr inside this scope, so it and both peers are destroyed
        // at the closing brace without Finish being called.
        auto process = std::make_unique<DcmForwardProcess>(10, configuration.get(), &status);
        folder = process->GetFolder();
        for (const auto& sample : {kCT, kMR, kPlan})
            ASSERT_TRUE(Add(*process, sample, "A"));
        ASSERT_TRUE(Add(*process, kPlan, "B"));
        process->SetReady();
        process->Start(); // A (in file name order): the plan delivered, aborted at CT; B: delivered
        ASSERT_EQ(DcmForwardTask::StateFailed, process->GetTasks().at("A").GetState());
    }
    // A mark for CT, torn by the crash.
    {
        std::ofstream manifest(folder / "spool.manifest", std::ios::app);
        // No newline follows the record, so it is a torn last line and Read must ignore it; CT
        // therefore stays undelivered to A.
        manifest << "D " << Uid(kCT) << " A";
    }

    DicomTestPeer peerA(PeerNamed("A"));
    ASSERT_TRUE(peerA.Start());
    // The entity list is rebuilt: A now points at a well-behaved peer, and B at a port nobody
    // listens on.
    configuration->entities.entitylist.clear();
    ForwardTest::AddEntity(*configuration, Entity("A").Local(peerA.Port()));
    ForwardTest::AddEntity(*configuration, Entity("B").Local(FreePort())); // B would fail: it must not be tried

    // The fourth argument makes the constructor rebuild from this folder instead of creating a new
    // one; the new id 21 is used in the log although the folder name carries 10.
    DcmForwardProcess restored(21, configuration.get(), &status, folder);
    ASSERT_TRUE(restored.IsRestored()) << log.Dump();
    EXPECT_EQ(DcmForwardProcess::StateReady, restored.GetState());
    // B has nothing pending, since its plan was delivered, so the rebuilt process has only A's
    // task, with CT and MR; the plan already reached A.
    ASSERT_EQ(1u, restored.GetTasks().size());
    EXPECT_EQ(2u, restored.GetTasks().at("A").GetFiles().size());
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-21: Forward process rebuilt from '" + folder.string() +
                                   "' (1 task(s), 2 transfer(s) pending)"))
        << log.Dump();
    RunToEnd(restored);
    EXPECT_EQ((std::vector<std::string>{Uid(kCT), Uid(kMR)}), peerA.StoredInstances());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ForwardProcess, RebuildOfAFolderWithEverythingDeliveredDeletesIt)
{
    // The name matches the process folder pattern; its id 3 differs from the id 100 the rebuilt
    // process is given.
    const fs::path folder = store / "191231235959_3";
    fs::create_directory(folder);
    fs::copy_file(SamplePath(kCT), folder / Uid(kCT));
    // Every F record has a matching D record, so nothing is pending: the rebuild makes no task and
    // the first step deletes the folder.
    WriteFile(folder / "spool.manifest", "QUENDRA-SPOOL 1\nC SENDER\nF " + Uid(kCT) + " A\nD " + Uid(kCT) + " A\n");
    DcmForwardProcess restored(100, configuration.get(), &status, folder);
    ASSERT_TRUE(restored.IsRestored());
    EXPECT_TRUE(restored.GetTasks().empty());
    RunToEnd(restored);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ForwardProcess, FolderThatCannotBeRebuiltIsKept)
{
    // Each case is a folder that fails the rebuild in a different way; the data file must survive
    // every one of them.
    struct Case {
        const char* name;
        std::string manifest; // empty: no manifest
    };
    int index = 0;
    for (const Case& c :
         {Case{"no manifest", ""}, Case{"not a manifest", "hello\n"},
          Case{"no calling AE title", "QUENDRA-SPOOL 1\nF 1.2.3 A\n"}, Case{"torn header", "QUENDRA-SPOOL 1"}}) {
        // A counter suffix gives each case its own folder, in the _<id>_<n> form that
        // IsProcessFolderName accepts.
        const fs::path folder = store / ("191231235959_4_" + std::to_string(++index));
        fs::create_directory(folder);
        fs::copy_file(SamplePath(kCT), folder / "1.2.3");
        if (!c.manifest.empty())
            WriteFile(folder / "spool.manifest", c.manifest);
        log.Clear();
        {
            DcmForwardProcess restored(101, configuration.get(), &status, folder);
            // A folder that cannot be rebuilt leaves the process finished at once, with an error
            // naming the folder.
            EXPECT_FALSE(restored.IsRestored()) << c.name;
            EXPECT_EQ(DcmForwardProcess::StateFinished, restored.GetState());
            EXPECT_TRUE(log.Contains(kError, "FORWARD-101: Cannot rebuild forward process from '" + folder.string()))
                << c.name << "\n"
                << log.Dump();
            // Finish is called before destruction, as the forward list would, and still must not
            // remove the kept file.
            restored.Finish();
        }
        EXPECT_TRUE(fs::exists(folder / "1.2.3")) << c.name;
    }
}

TEST_P(ForwardProcessRoads, HostileInstanceUidsAreRefused)
{
    TempDir work("quendra-fwd-hostile");
    const fs::path outside = fs::temp_directory_path() / ("quendra-hostile-" + std::to_string(::getpid()));
    // The UIDs are a relative escape, an absolute path, one with a slash, 65 digits (one over the
    // limit), the two dot names and an empty string; each would name a file outside the process
    // folder, or an invalid one.
    const std::vector<std::string> uids = {"../x", outside.string(), "1.2/3", std::string(65, '1'), ".", "..", ""};
    DcmForwardProcess process(11, configuration.get(), &status);
    for (size_t i = 0; i < uids.size(); ++i) {
        SCOPED_TRACE(uids[i]);
        const fs::path file = work / ("hostile" + std::to_string(i) + ".dcm");
        // A UID that Dump2Dcm cannot write into a file is skipped rather than failing the test.
        if (!TestSupport::Dump2Dcm("(0008,0016) UI =CTImageStorage\n(0008,0018) UI [" + uids[i] + "]\n", file))
            continue;
        auto format = LoadDicomFile(file);
        log.Clear();
        // AddObject is expected to refuse each UID with two errors, one for the UID and one for
        // the filename.
        EXPECT_FALSE(Add(process, *format, "A"));
        EXPECT_TRUE(log.Has(kError, "FORWARD-11: No valid SOP Instance UID in dataset")) << log.Dump();
        EXPECT_TRUE(log.Has(kError, "FORWARD-11: Failed to store dataset within process folder (invalid filename)"));
    }
    // No refused UID left anything in the process folder, in the store, or at the absolute path
    // outside it, and no task was made.
    EXPECT_TRUE(Entries(process.GetFolder()).empty());
    EXPECT_FALSE(fs::exists(store / "x"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(process.GetTasks().empty());

    // 64 characters are fine.
    const fs::path longest = work / "longest.dcm";
    // "1." plus 62 digits is 64 characters, the longest accepted; the 65-character UID above was
    // refused.
    const std::string uid64 = "1." + std::string(62, '2');
    ASSERT_TRUE(TestSupport::Dump2Dcm("(0008,0016) UI =CTImageStorage\n(0008,0018) UI [" + uid64 + "]\n", longest));
    DcmFileFormat format;
    ASSERT_TRUE(format.loadFile(longest.c_str()).good());
    EXPECT_TRUE(Add(process, format, "A"));
    EXPECT_TRUE(fs::exists(process.GetFolder() / uid64));
}

// A name that is taken, by a folder or by a symbolic link, gets a suffix; the link is never
// followed.
TEST_F(ForwardProcess, TakenFolderNamesGetASuffix)
{
    TempDir target("quendra-fwd-link-target");
    // The same check runs once with real folders and once with symbolic links occupying the names.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "symbolic link" : "folder");
        TempDir base("quendra-fwd-taken");
        configuration->storefolder = base.path().string();
        const std::time_t now = std::time(nullptr);
        // Three consecutive seconds are taken, so the name the constructor picks is occupied even
        // if the clock ticks once during setup.
        for (int second = 0; second < 3; ++second) {
            const std::time_t when = now + second;
            std::tm local{};
            localtime_r(&when, &local);
            char name[32];
            std::strftime(name, sizeof name, "%y%m%d%H%M%S_12", &local);
            if (link)
                fs::create_directory_symlink(target.path(), base / name);
            else
                fs::create_directory(base / name);
        }
        log.Clear();
        DcmForwardProcess process(12, configuration.get(), &status);
        const fs::path folder = process.GetFolder();
        EXPECT_FALSE(folder.empty()) << log.Dump();
        if (folder.empty())
            continue;
        const std::string name = folder.filename().string();
        // The taken name gets the suffix _1 after the process id.
        EXPECT_EQ("_12_1", name.substr(12)) << name;
        EXPECT_TRUE(DcmForwardProcess::IsProcessFolderName(name));
        // The chosen folder is a real directory, not one of the links; the link target below stays
        // empty, so no link was followed.
        EXPECT_FALSE(fs::is_symlink(folder));
        // The warning text reads "project folder" in the log, and the test matches that prefix as
        // it is.
        EXPECT_TRUE(log.Contains(kWarn, "FORWARD-12: Cannot create project folder '"));
        EXPECT_TRUE(Add(process, kCT, "A"));
        EXPECT_TRUE(fs::exists(folder / Uid(kCT)));
    }
    EXPECT_TRUE(Entries(target.path()).empty());
}

TEST_F(ForwardProcess, MissingStoreFolderFallsBackToTheTemporaryFolder)
{
    TempDir temp("quendra-fwd-tmpdir");
    // TMPDIR is replaced only around the constructor, since that is where the folder is placed,
    // and restored right after, so other tests see the old value.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    configuration->storefolder = (store / "missing").string();
    DcmForwardProcess process(13, configuration.get(), &status);
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // A missing store folder makes the process create its folder under the temporary folder that
    // TMPDIR names, with two warnings.
    EXPECT_EQ(temp.path(), process.GetFolder().parent_path());
    EXPECT_TRUE(
        log.Has(kWarn, "FORWARD-13: Could not access '" + (store / "missing").string() + "' (use temp folder)"));
    EXPECT_TRUE(log.Has(kWarn, "FORWARD-13: Create process folder in '" + temp.path().string() + "'"));
}

TEST_F(ForwardProcess, StoreFolderThatIsAFileRefusesEveryDataset)
{
    WriteFile(store / "file", "x");
    // The store path names a regular file, so creating the process folder fails and GetFolder
    // stays empty.
    configuration->storefolder = (store / "file").string();
    DcmForwardProcess process(14, configuration.get(), &status);
    EXPECT_TRUE(process.GetFolder().empty());
    EXPECT_TRUE(log.Contains(kError, "FORWARD-14: Exception while creating temp folder for forward (")) << log.Dump();
    // Without a process folder every add fails twice over: no filename can be built, so nothing is
    // stored.
    EXPECT_FALSE(Add(process, kCT, "A"));
    EXPECT_TRUE(log.Has(kError, "FORWARD-14: Failed to build filename (invalid process folder)"));
    EXPECT_TRUE(log.Has(kError, "FORWARD-14: Failed to store dataset within process folder (invalid filename)"));
    // Without a task the process finishes in its first step; there is no folder to delete.
    process.SetReady();
    process.Start();
    process.Process();
    EXPECT_EQ(DcmForwardProcess::StateFinished, process.GetState());
    EXPECT_TRUE(log.Has(kWarn, "FORWARD-14: Can't delete process folder (invalid folder)"));
}

TEST_P(ForwardProcessRoads, ChecksOfAddObject)
{
    DcmForwardProcess process(15, configuration.get(), &status);
    auto file = Received(kCT);
    const Arrival arrival(file->getDataset(), road);
    // A copy of a valid object with its SOP class cleared, for the second case.
    DcmSpoolObject noClass = arrival.Object();
    noClass.sopClassUid.clear();
    struct Case {
        DcmSpoolObject object;
        const char* calling;
        const char* destination;
        const char* error;
    };
    // Each case breaks one input (null dataset, empty SOP class, empty calling AE title, empty
    // destination) and expects its own error message.
    for (const Case& c :
         {Case{DcmSpoolObject::From(nullptr), "S", "A", "FORWARD-15: Failed to add dataset (invalid dataset)"},
          Case{noClass, "S", "A", "FORWARD-15: Failed to add dataset (sop class empty)"},
          Case{arrival.Object(), "", "A", "FORWARD-15: Failed to add dataset (calling aet empty)"},
          Case{arrival.Object(), "S", "", "FORWARD-15: Failed to add dataset (invalid destination)"}}) {
        EXPECT_FALSE(process.AddObject(c.object, c.calling, c.destination));
        EXPECT_TRUE(log.Has(kError, c.error)) << c.error;
    }
    // None of the refused objects wrote a file.
    EXPECT_TRUE(Entries(process.GetFolder()).empty());
}

// A dataset whose pixel data no longer has the representation of the syntax it was received in
// is written in Explicit VR Little Endian, and the task records that syntax; the caller's
// dataset is not converted. Such a dataset was changed since it arrived, so it goes by the
// dataset road (the router lets go of the bytes of a changed object); a compressed one that
// nobody changed goes by the test's road, a deflated one by the dataset road (its bytes are
// never kept).
TEST_P(ForwardProcessRoads, SyntaxWrittenIsTheSyntaxRecorded)
{
    DcmForwardProcess process(16, configuration.get(), &status);
    auto rle = Received("MR_small_RLE.dcm");
    // The unchanged RLE object is spooled for A on the test's road, keeping its RLE syntax.
    ASSERT_TRUE(Add(process, *rle, "A"));

    auto decoded = Received("MR_small_RLE.dcm");
    DcmDataset* dataset = decoded->getDataset();
    // Decoding to Explicit VR Little Endian and dropping every other representation leaves this
    // copy without its RLE form, so it must go by the dataset road.
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
    dataset->removeAllButCurrentRepresentations();
    ASSERT_FALSE(dataset->hasRepresentation(EXS_RLELossless, nullptr));
    ASSERT_TRUE(AddOn(Road::Dataset, process, *decoded, "B"));

    const auto& entriesA = process.GetTasks().at("A").GetSopClasses();
    const auto& entriesB = process.GetTasks().at("B").GetSopClasses();
    ASSERT_EQ(1u, entriesA.size());
    ASSERT_EQ(1u, entriesB.size());
    // Each task records the syntax its file was written in: RLE for A, Explicit VR Little Endian
    // for B, with B's bits stored read from the dataset.
    EXPECT_EQ(UID_RLELosslessTransferSyntax, entriesA[0].transferSyntaxUid);
    EXPECT_EQ(UID_LittleEndianExplicitTransferSyntax, entriesB[0].transferSyntaxUid);
    EXPECT_EQ(16, entriesB[0].bitsStored);
    // The one spool file for the instance, which MR_small_RLE.dcm shares with MR_small.dcm as the
    // path shows, reads back in Explicit VR Little Endian and decodes to the same pixels as the
    // RLE original.
    auto spooled = LoadDicomFile(process.GetFolder() / Uid(kMR));
    EXPECT_EQ(EXS_LittleEndianExplicit, spooled->getDataset()->getOriginalXfer());
    EXPECT_EQ(StoreTest::DecodedPixels(*rle->getDataset()), StoreTest::DecodedPixels(*spooled->getDataset()));

    auto deflated = Received("image_dfl.dcm");
    // The deflated sample is spooled and reads back still deflated, with an unchanged dataset.
    ASSERT_TRUE(Add(process, *deflated, "A"));
    auto back = LoadDicomFile(process.GetFolder() / ForwardTest::InstanceUid(SamplePath("image_dfl.dcm")));
    EXPECT_EQ(EXS_DeflatedLittleEndianExplicit, back->getDataset()->getOriginalXfer());
    EXPECT_EQ("", StoreTest::Difference(*deflated->getDataset(), *back->getDataset()));
}

TEST_F(ForwardProcess, ShutdownOfAProcessNotStarted)
{
    DcmForwardProcess process(9, configuration.get(), &status);
    const fs::path folder = process.GetFolder();
    ASSERT_TRUE(Add(process, kCT, "A"));
    ASSERT_TRUE(Add(process, kCT, "B"));
    // Finish right after SetReady, without Start, cancels both tasks at once; the folder keeps its
    // file and manifest for a later rebuild.
    process.SetReady();
    process.Finish();
    EXPECT_EQ(DcmForwardProcess::StateFinished, process.GetState());
    // The message text reads "tasks(s)", and the exact match relies on it.
    EXPECT_TRUE(log.Has(kWarn, "FORWARD: Cancel 2 forward tasks(s) of 9 due to shutdown request"));
    EXPECT_TRUE(log.Has(kError, "FORWARD-9: Spool folder '" + folder.string() + "' kept (cancelled at shutdown)"));
    EXPECT_TRUE(fs::exists(folder / Uid(kCT)));
    EXPECT_TRUE(fs::exists(folder / "spool.manifest"));
}

// Shutdown while A is sending and B waits for its retry: B is done at once, the passes wait for
// A, and the folder stays because B's file was not delivered.
TEST_F(ForwardProcess, ShutdownWaitsForTheSendingTask)
{
    configuration->asynchron = true;
    // B's first send fails and, with retries left and a 60-second wait, B sits waiting for its
    // retry while A's peer holds its answer for 500 ms.
    configuration->retries = 3;
    configuration->waittime = 60;
    TestPeerOptions options;
    options.aeTitle = "A";
    options.delay = std::chrono::milliseconds(500);
    DicomTestPeer peerA(options);
    ASSERT_TRUE(peerA.Start());
    ForwardTest::AddEntity(*configuration, Entity("A").Local(peerA.Port()));
    ForwardTest::AddEntity(*configuration, Entity("B").Local(FreePort()));

    DcmForwardProcess process(9, configuration.get(), &status);
    const fs::path folder = process.GetFolder();
    ASSERT_TRUE(Add(process, kCT, "A"));
    ASSERT_TRUE(Add(process, kCT, "B"));
    process.SetReady();
    process.Start();
    // The wait's result is not checked; A still being in StateSending is what matters next.
    WaitUntil([&] { return process.GetTasks().at("B").GetState() == DcmForwardTask::StateFailed; },
              std::chrono::seconds(5));
    ASSERT_EQ(DcmForwardTask::StateSending, process.GetTasks().at("A").GetState());

    // Finish is called every 50 ms, at most 100 times (about 5 seconds), until the process reports
    // finished; more than one pass shows the first call did not end it while A's thread was still
    // sending.
    int passes = 0;
    while (process.GetState() != DcmForwardProcess::StateFinished && passes < 100) {
        process.Finish();
        ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(DcmForwardProcess::StateFinished, process.GetState());
    EXPECT_GT(passes, 1);
    EXPECT_TRUE(log.Has(kWarn, "FORWARD: Wait for shutdown - 1 forward task(s) of forward 9 are running"));
    // B's task, the second one created and so named 9-2, ends at once on shutdown.
    EXPECT_TRUE(log.Has(kInfo, "FORWARD-9-2: Forward task finished (destination: B)"));
    EXPECT_EQ(1u, peerA.StoredInstances().size());
    // The file stays because B never received it, even though A did.
    EXPECT_TRUE(fs::exists(folder / Uid(kCT)));
    EXPECT_TRUE(log.Has(kError, "FORWARD-9: Spool folder '" + folder.string() + "' kept (files not delivered)"));
}

TEST(ForwardProcessNames, FolderNamesAndFileUids)
{
    // Valid names are 12 digits, an underscore and an integer id (a negative one too), optionally
    // followed by an underscore and a counter.
    for (const char* name : {"191231235959_42", "191231235959_42_1", "000101000000_1", "191231235959_-3"})
        EXPECT_TRUE(DcmForwardProcess::IsProcessFolderName(name)) << name;
    // Refused are an empty id, 11 digits, a hyphen as separator, a trailing underscore, a
    // non-digit, a leading letter, two counters and the empty string.
    for (const char* name : {"191231235959_", "19123123595_42", "191231235959-42", "191231235959_42_",
                             "191231235959_4x", "x91231235959_42", "191231235959_42_1_2", ""})
        EXPECT_FALSE(DcmForwardProcess::IsProcessFolderName(name)) << name;
    // Only digits and dots pass, and an empty component ("1..2") is accepted; empty strings, the
    // dot names, letters, slashes and a minus sign are refused.
    for (const char* uid : {"1", "1.2.840.10008.5.1.4.1.1.2", "1..2"})
        EXPECT_TRUE(DcmForwardProcess::IsValidFileUid(uid)) << uid;
    for (const char* uid : {"", ".", "..", "1.2a", "1/2", "-1"})
        EXPECT_FALSE(DcmForwardProcess::IsValidFileUid(uid)) << uid;
}

TEST(ForwardManifest, EscapingAndTornLines)
{
    // Newline, percent and DEL become %XX in upper-case hex while the space is kept; Unescape
    // reverses this, and leaves an incomplete escape such as "%4" as it is.
    EXPECT_EQ("AE%0A%25 X%7F", DcmForwardManifest::Escape("AE\n% X\x7f"));
    EXPECT_EQ("AE\n% X\x7f", DcmForwardManifest::Unescape("AE%0A%25 X%7F"));
    EXPECT_EQ("%4", DcmForwardManifest::Unescape("%4"));

    TempDir folder("quendra-fwd-manifest");
    {
        DcmForwardManifest manifest(folder.path());
        std::string error;
        // The true argument creates the manifest; the calling AE title keeps its space through the
        // round trip.
        ASSERT_TRUE(manifest.Open("SEND ER", true, error)) << error;
        // A destination with a newline must be escaped so the record stays on one line.
        ASSERT_TRUE(manifest.AddFile("1.2", "A\nB", error));
        ASSERT_TRUE(manifest.AddFile("1.3", "C", error));
        ASSERT_TRUE(manifest.AddFile("1.4", "D E", error));
        // Sent under its own UID: a D record; under the new UID its conversion gave it: an S record.
        ASSERT_TRUE(manifest.AddDelivered("1.2", "A\nB", error, "1.2"));
        ASSERT_TRUE(manifest.AddDelivered("1.4", "D E", error, "1.4.9"));
        DcmForwardManifest second(folder.path());
        // A second Open with creation on the same folder fails because the file already exists.
        EXPECT_FALSE(second.Open("X", true, error)); // created exclusively
    }
    struct stat info {};
    ASSERT_EQ(0, ::stat((folder / "spool.manifest").c_str(), &info));
    // The manifest is readable and writable by its owner only.
    EXPECT_EQ(0600u, info.st_mode & 07777);
    {
        std::ofstream out(folder / "spool.manifest", std::ios::app);
        // Read must skip the unknown X record and ignore the unterminated D record, so C stays
        // undelivered.
        out << "X junk line\nD 1.3 C"; // an unknown record, then a torn one
    }
    DcmForwardManifest::Contents contents;
    std::string error;
    ASSERT_TRUE(DcmForwardManifest::Read(folder.path(), contents, error)) << error;
    EXPECT_EQ("SEND ER", contents.callingAETitle);
    // The order follows the F records as they were added.
    EXPECT_EQ((std::vector<std::string>{"1.2", "1.3", "1.4"}), contents.order);
    EXPECT_EQ((std::set<std::string>{"A\nB"}), contents.destinations["1.2"]);
    EXPECT_EQ((std::set<std::string>{"1.2"}), contents.delivered["A\nB"]);
    EXPECT_TRUE(contents.delivered["C"].empty());
    EXPECT_EQ((std::set<std::string>{"1.4"}), contents.delivered["D E"]);
    // sentAs holds only the S record's mapping from the spooled UID to the UID it was sent under;
    // a D record adds none.
    EXPECT_EQ((std::map<std::string, std::string>{{"1.4", "1.4.9"}}), contents.sentAs["D E"]);
    EXPECT_TRUE(contents.sentAs["A\nB"].empty());
    // The S record carries the spooled UID, the UID sent and then the destination, the rest of the
    // line, here with its space.
    EXPECT_NE(std::string::npos, ReadFile(folder / "spool.manifest").find("\nS 1.4 1.4.9 D E\n"));
}

// A full disk, in a small tmpfs of a mount namespace of its own: the second object does not fit
// and is refused; nothing half-written is left.
TEST(ForwardSpoolLimits, FullDiskRefusesWithoutPartialFiles)
{
    TempDir work("quendra-fwd-full");
    const fs::path first = work / "first.dcm";
    const fs::path second = work / "second.dcm";
    fs::copy_file(SamplePath(kCT), first);
    fs::copy_file(SamplePath(kCT), second);
    // The second copy gets another instance UID, so it is spooled as a separate file.
    ASSERT_EQ(0, TestSupport::Run({"dcmodify", "-nb", "-m", "(0008,0018)=1.2.3.4.5.6", second.string()}).code);
    const fs::path mount = work / "spool";
    fs::create_directory(mount);
    const std::string probe = (BinDir() / "forward_spool_probe").string();
    // unshare gives the shell a mount namespace of its own, where a 64 KiB tmpfs is mounted on the
    // spool folder; exit code 99 means the mount failed, and the probe is then run on that tmpfs
    // with both files.
    const auto result =
        TestSupport::Run({"unshare", "-m", "sh", "-c",
                          "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; exec \"$1\" \"$0\" \"$2\" \"$3\"",
                          mount.string(), probe, first.string(), second.string()});
    if (result.code == 99)
        GTEST_SKIP() << "no mount namespace here: " << result.err;
    // The probe exits with 1 after adding only the first object; its stderr carries the save error
    // and the system's no-space message.
    EXPECT_EQ(1, result.code) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("added 1\n")) << result.out;
    EXPECT_NE(std::string::npos, result.err.find("FORWARD-7: Could not save file '")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("No space left on device")) << result.err;
    // The process folder holds the manifest and the first file at its full size (as spooled
    // where there is room), nothing else.
    const fs::path roomy = work / "roomy";
    fs::create_directory(roomy);
    const auto full = TestSupport::Run({probe, roomy.string(), first.string()});
    ASSERT_EQ(0, full.code) << full.out << full.err;
    const std::string firstEntry = "entry " + ForwardTest::InstanceUid(first) + " ";
    const auto sizeIn = [&](const std::string& out) {
        const size_t at = out.find(firstEntry);
        return at == std::string::npos
                   ? std::string("<none>")
                   : out.substr(at + firstEntry.size(), out.find('\n', at) - at - firstEntry.size());
    };
    EXPECT_NE("<none>", sizeIn(full.out)) << full.out;
    // The first file in the full tmpfs is as big as it is in the roomy folder, so it was written
    // whole.
    EXPECT_EQ(sizeIn(full.out), sizeIn(result.out)) << result.out;
    // Exactly two entries remain, the manifest and the first file: neither the second file nor any
    // dot-named leftover is present.
    int entries = 0;
    for (size_t at = result.out.find("entry "); at != std::string::npos; at = result.out.find("entry ", at + 1))
        ++entries;
    EXPECT_EQ(2, entries) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("entry 1.2.3.4.5.6")) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("entry .")) << result.out;
}

// A crash right where the answer would go out (the child kills itself with SIGKILL after the
// object was added): the spool read back holds the object whole, with its record.
TEST(ForwardSpoolLimits, KilledBeforeTheAnswerLeavesTheObjectSpooled)
{
    TempDir work("quendra-fwd-kill");
    const fs::path store = work / "store";
    fs::create_directory(store);
    const std::string probe = (BinDir() / "forward_spool_probe").string();
    // The probe kills itself with SIGKILL right after the add, so it never prints "added".
    const auto result = TestSupport::Run({probe, "--kill-after-add", store.string(), SamplePath(kCT).string()});
    // 128 plus the signal number is the code Run reports here for a child killed by that signal.
    ASSERT_EQ(128 + SIGKILL, result.code) << result.out << result.err;
    EXPECT_EQ(std::string::npos, result.out.find("added")) << result.out;

    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(store))
        if (DcmForwardProcess::IsProcessFolderName(entry.path().filename().string()))
            folders.push_back(entry.path());
    // The store holds exactly one process folder, and its manifest has one F record, for A.
    ASSERT_EQ(folders.size(), 1u);
    DcmForwardManifest::Contents contents;
    std::string error;
    ASSERT_TRUE(DcmForwardManifest::Read(folders.front(), contents, error)) << error;
    const std::string uid = ForwardTest::InstanceUid(SamplePath(kCT));
    ASSERT_EQ(contents.order, std::vector<std::string>{uid});
    EXPECT_EQ(contents.destinations[uid], std::set<std::string>{"A"});

    DcmFileFormat spooled;
    ASSERT_TRUE(spooled.loadFile((folders.front() / uid).c_str()).good());
    DcmFileFormat original;
    ASSERT_TRUE(original.loadFile(SamplePath(kCT).c_str()).good());
    // The spooled file loads and matches the original sample, so the object was on disk whole
    // before the kill.
    EXPECT_EQ(StoreTest::Difference(*spooled.getDataset(), *original.getDataset()), "");
}

// A store folder the router's user may not write to (run as nobody).
TEST(ForwardSpoolLimits, UnwritableStoreFolderRefuses)
{
    TempDir work("quendra-fwd-ro");
    const fs::path base = work / "store";
    fs::create_directory(base);
    // The store folder is read and enter only, for everyone, so no new folder can be made in it.
    fs::permissions(base, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Others get read and enter on the work folder, so the unprivileged user can reach the store
    // folder inside it.
    fs::permissions(work.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    const std::string probe = (BinDir() / "forward_spool_probe").string();
    // setpriv runs the probe as uid and gid 65534 with no supplementary groups, so only the
    // others' permissions apply.
    const auto result = TestSupport::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", probe,
                                          base.string(), SamplePath(kCT).string()});
    EXPECT_EQ(1, result.code) << result.out << result.err;
    // The probe adds nothing: creating the process folder fails with Permission denied, and then
    // no filename can be built.
    EXPECT_NE(std::string::npos, result.out.find("added 0\n")) << result.out;
    EXPECT_NE(std::string::npos, result.err.find("FORWARD-7: Exception while creating temp folder for forward ("))
        << result.err;
    EXPECT_NE(std::string::npos, result.err.find("Permission denied")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("FORWARD-7: Failed to build filename (invalid process folder)"))
        << result.err;
    // The store folder is still empty, so the failed attempt left nothing behind.
    EXPECT_TRUE(fs::is_empty(base));
}

} // namespace
