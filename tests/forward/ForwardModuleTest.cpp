// The forward module and its list in-process: start-up checks, the three answers to a dataset
// (through Select and Spool, on both roads into the spool), the cap on running processes,
// shutdown, and the take-up of spool folders a previous run left. Destinations are real storescp
// processes on loopback.

#include <cstdlib>
#include <fstream>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForward.h"
#include "Dicom/forward/DcmForwardList.h"
#include "support/EntityBuilder.h"
#include "ModuleTestSupport.h"
#include "SpoolRoads.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ForwardTest;
using Dicom::DcmForward;
using Dicom::DcmForwardList;
using Dicom::ForwardResult;

namespace {

class ForwardModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module also looks through the system's temporary folder for old spool folders:
        // give this test one of its own, so other tests' folders stay out of sight.
        if (const char* old = std::getenv("TMPDIR"))
            oldTmp = old;
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        spool = root / "spool";
        fs::create_directories(spool);
        config.enableforward = true;
        config.storefolder = spool.string();
        config.retries = 3;
        config.waittime = 1;
    }

    void TearDown() override
    {
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // A rule to the destination; with a calling AE pattern it holds only for matching senders,
    // with a modality only for datasets of that modality.
    void AddRule(const std::string& destination, const std::string& callingPattern = "",
                 const std::string& modality = "")
    {
        Dicom::Rule rule;
        rule.status = 1;
        rule.aetitle = destination;
        rule.type = callingPattern.empty() && modality.empty() ? 0 : 1;
        if (!callingPattern.empty()) {
            Dicom::Condition condition;
            condition.type = 0;
            condition.aetitle = callingPattern;
            rule.conditions->Add(condition);
        }
        if (!modality.empty()) {
            Dicom::Condition condition;
            condition.type = 5;
            condition.tagkey = DCM_Modality;
            condition.tagcomparevalue = modality;
            rule.conditions->Add(condition);
        }
        config.forwardrules.Add(rule);
    }

    // A dataset as the router offers it: Select, then Spool, on the road given.
    ForwardResult Offer(DcmForward& module, const std::string& uid, int association, const std::string& calling = "SRC",
                        Road road = Road::Dataset)
    {
        std::unique_ptr<DcmDataset> dataset = MakeDataset(uid);
        const Arrival arrival(dataset.get(), road);
        return module.Spool(module.Select(arrival.Dataset(), arrival.Bytes(), calling, "ROUTER", association), calling,
                            association);
    }

    TempDir root{"quendra-fwd-module"};
    fs::path spool;
    DcmConfiguration config;
    std::optional<std::string> oldTmp;
};

size_t CountRecords(const LogCapture& log, int level, const std::string& text)
{
    size_t count = 0;
    for (const LogRecord& record : log.Records())
        if (record.level == level && record.message == text)
            ++count;
    return count;
}

// The order in which the processes started, from their "Start forward process" lines.
std::vector<std::string> StartOrder(const LogCapture& log)
{
    std::vector<std::string> order;
    for (const LogRecord& record : log.Records()) {
        const std::string suffix = ": Start forward process";
        if (record.message.size() > suffix.size() &&
            record.message.compare(record.message.size() - suffix.size(), suffix.size(), suffix) == 0)
            order.push_back(record.message.substr(0, record.message.size() - suffix.size()));
    }
    return order;
}

TEST_F(ForwardModuleTest, InitRefusesWhatCannotWork)
{
    config.entities.AddEntity(Entity("DEST").Local(FreePort()));
    struct Case {
        const char* name;
        std::function<void(DcmConfiguration&)> change;
        bool nullConfiguration;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no configuration", nullptr, true, "FORWARD: Forward configuration invalid (NULL)"},
        {"store folder missing", [&](DcmConfiguration& c) { c.storefolder = (root / "missing").string(); }, false,
         "FORWARD: Forward store folder does not exist (forward initialization skipped)"},
        {"store folder empty", [&](DcmConfiguration& c) { c.storefolder.clear(); }, false,
         "FORWARD: Forward store folder does not exist (forward initialization skipped)"},
        {"no rules", nullptr, false, "FORWARD: No forward rules (forward initialization skipped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmConfiguration local;
        local.storefolder = spool.string();
        local.entities.AddEntity(*config.entities.entitylist.begin());
        if (c.change)
            c.change(local);
        LogCapture log;
        DcmForward module;
        EXPECT_FALSE(module.Init(c.nullConfiguration ? nullptr : &local, nullptr));
        EXPECT_TRUE(log.Has(kError, c.error)) << log.Dump();
    }

    // A module that refused to start tells the SCP that a selected dataset was not kept, on
    // either road.
    AddRule("DEST");
    config.storefolder = (root / "missing").string();
    DcmForward module;
    ASSERT_FALSE(module.Init(&config, nullptr));
    LogCapture log;
    for (const Road road : kRoads)
        EXPECT_EQ(Offer(module, TestUid(1), 1, "SRC", road), ForwardResult::NotSpooled) << RoadName(road);
    EXPECT_FALSE(module.AssocFinished(1));
    EXPECT_EQ(CountRecords(log, kError, "FORWARD: Forward not initialized"), 3u) << log.Dump();
    // Its thread ends at once.
    module.Start();
    module.Join();
    EXPECT_TRUE(log.Has(kError, "FORWARD: Forward module not initialized"));
}

TEST_F(ForwardModuleTest, InitRefusesAStoreFolderItCannotWrite)
{
    config.entities.AddEntity(Entity("DEST").Local(FreePort()));
    AddRule("DEST");
    chmod(root.path().c_str(), 0755); // the ordinary user must reach the folder
    chmod(spool.c_str(), 0555);
    // Root writes into a read-only folder; the check is made as an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        LogCapture log;
        DcmForward module;
        const bool ok = module.Init(&config, nullptr);
        const bool logged =
            log.Has(kError, "FORWARD: No write access to forward store folder (forward initialization skipped)");
        _exit(ok ? 1 : logged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    chmod(spool.c_str(), 0755);
}

TEST_F(ForwardModuleTest, InitWarnsAndWritesItsCorrectionsBack)
{
    config.entities.AddEntity(Entity("DEST").Local(FreePort()));
    AddRule("DEST");
    config.maxpdu = 0;
    config.retries = 0;
    config.waittime = 0;
    LogCapture log;
    DcmForward module;
    ASSERT_TRUE(module.Init(&config, nullptr));
    EXPECT_EQ(config.maxpdu, 16384);
    EXPECT_EQ(config.retries, 1);
    EXPECT_EQ(config.waittime, 180);
    for (const char* warning :
         {"FORWARD: No access to internal status process handler (ignore)", "FORWARD: Wrong max PDU size (use default)",
          "FORWARD: forward retries value is 0 (value corrected to 1)",
          "FORWARD: forward retry interval value is 0 (value corrected to default value 180 sec)"})
        EXPECT_TRUE(log.Has(kWarn, warning)) << warning << "\n" << log.Dump();
}

// The three answers, and what reaches the two destinations once the association has ended, on
// each road into the spool.
class ForwardModuleRoads : public ForwardModuleTest, public ::testing::WithParamInterface<Road> {};

TEST_P(ForwardModuleRoads, AnswersAndDelivery)
{
    const Road road = GetParam();
    StoreScpPeer dest1("DEST1"), dest2("DEST2");
    ASSERT_TRUE(dest1.Start());
    ASSERT_TRUE(dest2.Start());
    config.entities.AddEntity(Entity("DEST1").Local(dest1.Port()));
    config.entities.AddEntity(Entity("DEST2").Local(dest2.Port()));
    AddRule("DEST1", "SRC*");
    AddRule("DEST2", "SRC*", "CT");
    AddRule("DEST1", "SRC*"); // a second rule to the same destination: spooled once

    DcmForward module;
    ASSERT_TRUE(module.Init(&config, nullptr));
    module.Start();
    LogCapture log;

    EXPECT_EQ(Offer(module, TestUid(1), 1, "SRC", road), ForwardResult::Spooled);
    EXPECT_TRUE(log.Has(kDebug, "FORWARD: Dataset added to 2 forward destinations")) << log.Dump();

    // No rule for this sender: nothing spooled, nothing said.
    log.Clear();
    EXPECT_EQ(Offer(module, TestUid(2), 1, "OTHER", road), ForwardResult::NotSelected);
    EXPECT_FALSE(log.Contains(kDebug, "Dataset added")) << log.Dump();

    // A UID that cannot name a spool file: selected but not kept, for either destination.
    log.Clear();
    EXPECT_EQ(Offer(module, "1.2/3", 1, "SRC", road), ForwardResult::NotSpooled);
    EXPECT_TRUE(log.Has(kDebug, "FORWARD: Dataset added to 0 forward destinations")) << log.Dump();
    EXPECT_EQ(Offer(module, "../x", 1, "SRC", road), ForwardResult::NotSpooled);

    // Nothing is sent while the association goes on.
    EXPECT_TRUE(HoldsFor([&] { return dest1.Received() == 0; }, std::chrono::milliseconds(700)));
    EXPECT_FALSE(module.AssocFinished(99));
    EXPECT_TRUE(
        log.Has(kWarn, "FORWARD: Failed to signal association <99> has finished (related forward process not found)"));

    EXPECT_TRUE(module.AssocFinished(1));
    ASSERT_TRUE(dest1.WaitForReceived(1));
    ASSERT_TRUE(dest2.WaitForReceived(1));
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << log.Dump();
    ASSERT_TRUE(WaitUntil([&] { return log.Has(kDebug, "FORWARD: Remove forward process 1"); }));
    EXPECT_EQ(dest1.ReceivedUids(), std::vector<std::string>{TestUid(1)});
    EXPECT_EQ(dest2.ReceivedUids(), std::vector<std::string>{TestUid(1)});
    EXPECT_FALSE(module.AssocFinished(99));
    EXPECT_TRUE(log.Has(kWarn, "FORWARD: Failed to signal association <99> has finished (forward list empty)"));

    // Once stopping, a selected dataset is refused (the sender must be told), an unselected one
    // is still just not selected.
    module.Stop();
    module.Join();
    EXPECT_TRUE(log.Has(kInfo, "FORWARD: Forward stopped"));
    log.Clear();
    EXPECT_EQ(Offer(module, TestUid(3), 2, "SRC", road), ForwardResult::NotSpooled);
    EXPECT_EQ(Offer(module, TestUid(4), 2, "OTHER", road), ForwardResult::NotSelected);
    EXPECT_EQ(CountRecords(log, kWarn, "FORWARD: Forward stopping (dataset ignored)"), 2u) << log.Dump();
    EXPECT_TRUE(SubFolders(spool).empty());
}

INSTANTIATE_TEST_SUITE_P(Forward, ForwardModuleRoads, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return RoadName(info.param); });

TEST_F(ForwardModuleTest, ListRefusesBadInputAndLateAdds)
{
    DcmForwardList list;
    ASSERT_FALSE(list.Init(nullptr, nullptr));
    ASSERT_TRUE(list.Init(&config, nullptr));
    std::unique_ptr<DcmDataset> good = MakeDataset(TestUid(1));
    std::unique_ptr<DcmDataset> noClass = MakeDataset(TestUid(2));
    noClass->findAndDeleteElement(DCM_SOPClassUID);
    std::unique_ptr<DcmDataset> noInstance = MakeDataset(TestUid(3));
    noInstance->findAndDeleteElement(DCM_SOPInstanceUID);

    struct Case {
        DcmDataset* dataset; // none: an object that holds nothing
        const char* calling;
        const char* destination;
        const char* error;
    };
    const std::vector<Case> cases = {
        {nullptr, "SRC", "DEST", "FORWARD: Failed to add dataset (invalid dataset)"},
        {good.get(), "SRC", "", "FORWARD: Failed to add dataset (invalid called aet)"},
        {good.get(), "", "DEST", "FORWARD: Failed to add dataset (invalid calling aet)"},
        {noClass.get(), "SRC", "DEST", "FORWARD: Failed to add dataset (missing SOP Class UID)"},
        {noInstance.get(), "SRC", "DEST", "FORWARD: Failed to add dataset (missing SOP Instance UID)"},
    };
    for (const Road road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(RoadName(road) + ": " + c.error);
            LogCapture log;
            const Arrival arrival(c.dataset, road);
            EXPECT_FALSE(list.AddObject(arrival.Object(), c.calling, c.destination, 5));
            EXPECT_TRUE(log.Has(kError, c.error)) << log.Dump();
            EXPECT_TRUE(list.empty());
        }
    }
    EXPECT_TRUE(SubFolders(spool).empty());

    // Once Finish has begun no process can be made any more.
    list.Finish();
    for (const Road road : kRoads) {
        SCOPED_TRACE(RoadName(road));
        LogCapture log;
        const Arrival arrival(good.get(), road);
        EXPECT_FALSE(list.AddObject(arrival.Object(), "SRC", "DEST", 6));
        EXPECT_TRUE(log.Has(kError, "FORWARD: Failed to add dataset (forward stopped)")) << log.Dump();
        EXPECT_TRUE(list.empty());
    }
    EXPECT_TRUE(SubFolders(spool).empty());
}

// Cap 2, five associations ready at once: the two lowest start, the others wait ("on hold")
// and start in association order as places come free.
TEST_F(ForwardModuleTest, CapHoldsReadyProcesses)
{
    StoreScpPeer dest("DEST");
    ASSERT_TRUE(dest.Start());
    config.entities.AddEntity(Entity("DEST").Local(dest.Port()));
    AddRule("DEST");
    config.maxprocesses = 2;

    DcmForward module;
    ASSERT_TRUE(module.Init(&config, nullptr));
    LogCapture log;
    for (int association = 1; association <= 5; ++association) {
        ASSERT_EQ(Offer(module, TestUid(association), association), ForwardResult::Spooled);
        ASSERT_TRUE(module.AssocFinished(association));
    }
    module.Start();
    ASSERT_TRUE(dest.WaitForReceived(5, std::chrono::seconds(30))) << log.Dump();
    module.Stop();
    module.Join();

    EXPECT_EQ(StartOrder(log),
              (std::vector<std::string>{"FORWARD-1", "FORWARD-2", "FORWARD-3", "FORWARD-4", "FORWARD-5"}))
        << log.Dump();
    for (int association = 3; association <= 5; ++association)
        EXPECT_TRUE(log.Has(kTrace, "FORWARD: Execution of forward process <" + std::to_string(association) +
                                        "> on hold (too many processes running)"));
    for (int association = 1; association <= 2; ++association)
        EXPECT_FALSE(log.Contains(kTrace, "forward process <" + std::to_string(association) + "> on hold"));
    // Never more than two at a time: the third starts only after one of the first two ended.
    const auto records = log.Records();
    auto position = [&](const std::string& text) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].message == text)
                return i;
        return records.size();
    };
    const size_t third = position("FORWARD-3: Start forward process");
    const size_t firstEnded = std::min(position("FORWARD-1: Forward process finished (all tasks finished)"),
                                       position("FORWARD-2: Forward process finished (all tasks finished)"));
    EXPECT_LT(firstEnded, third) << log.Dump();
    EXPECT_EQ(dest.Received(), 5u);
}

// Shutdown while one task sends and another waits for its retry: the send completes, the
// folder with the undelivered file stays, and the next start delivers it to the second
// destination only. A folder without a manifest is reported and left alone, a delivered folder
// whose deletion was cut short is deleted; a link that looks like a process folder is not
// followed.
TEST_F(ForwardModuleTest, ShutdownKeepsUndeliveredWorkForTheNextStart)
{
    StoreScpPeer slow("SLOW", {"--max-pdu", "131072", "--sleep-during", "1"});
    StoreScpPeer later("LATER");
    ASSERT_TRUE(slow.Start());
    config.entities.AddEntity(Entity("SLOW").Local(slow.Port()));
    config.entities.AddEntity(Entity("LATER").Local(later.Port())); // not started yet: refused, retry pending
    AddRule("SLOW");
    AddRule("LATER");
    config.retries = 5;
    config.waittime = 60;

    {
        LogCapture log;
        DcmForward module;
        ASSERT_TRUE(module.Init(&config, nullptr));
        module.Start();
        ASSERT_EQ(Offer(module, TestUid(1), 1), ForwardResult::Spooled);
        ASSERT_TRUE(module.AssocFinished(1));
        ASSERT_TRUE(WaitUntil([&] { return log.Contains(kInfo, "FORWARD-1-1: Forward failed (next try at"); }))
            << log.Dump();
        ASSERT_TRUE(WaitUntil([&] { return log.Contains(kDebug, "FORWARD-1-2: Start forward task"); }));
        ASSERT_EQ(slow.Received(), 0u); // still sending
        module.Stop();
        module.Join();
        EXPECT_EQ(slow.Received(), 1u) << log.Dump();
        EXPECT_TRUE(log.Has(kInfo, "FORWARD: Forward stopped"));
    }
    const std::vector<fs::path> kept = SubFolders(spool);
    ASSERT_EQ(kept.size(), 1u);

    // Left-overs of other kinds.
    const fs::path bare = spool / "200101000000_9";
    fs::create_directories(bare);
    WriteFile(bare / "1.2.3", "x");
    WriteFile(bare / "1.2.4", "y");
    TempDir elsewhere;
    fs::copy(kept[0], elsewhere.path() / "copy", fs::copy_options::recursive);
    fs::create_directory_symlink(elsewhere.path() / "copy", spool / "200101000001_8");
    const fs::path cutShort = spool / "200101000002_7.delivered";
    fs::create_directories(cutShort);
    WriteFile(cutShort / "1.2.5", "z");

    ASSERT_TRUE(later.Start());
    LogCapture log;
    DcmForward module;
    ASSERT_TRUE(module.Init(&config, nullptr));
    EXPECT_TRUE(log.Has(kInfo, "FORWARD: Resume forward process of '" + kept[0].string() + "'")) << log.Dump();
    EXPECT_TRUE(log.Has(kWarn, "FORWARD: Spool folder '" + bare.string() +
                                   "' has no manifest (2 file(s) kept, not forwarded): none of them was "
                                   "acknowledged to its sender as spooled"))
        << log.Dump();
    // A delivered folder whose deletion a kill cut short (its manifest already gone) is deleted,
    // not reported as a folder without a manifest.
    EXPECT_TRUE(log.Has(kInfo, "FORWARD: Delivered spool folder '" + cutShort.string() +
                                   "' deleted (its deletion had been cut short; files deleted: 1)"))
        << log.Dump();
    EXPECT_FALSE(fs::exists(cutShort));
    EXPECT_FALSE(log.Contains(kWarn, cutShort.filename().string())) << log.Dump();
    EXPECT_FALSE(log.Contains(kInfo, "200101000001_8"));
    module.Start();
    ASSERT_TRUE(later.WaitForReceived(1)) << log.Dump();
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(kept[0]); })) << log.Dump();
    EXPECT_EQ(later.ReceivedUids(), std::vector<std::string>{TestUid(1)});
    EXPECT_EQ(slow.Received(), 1u); // not sent again
    EXPECT_TRUE(fs::exists(bare / "1.2.3"));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "copy" / "spool.manifest"));
    EXPECT_TRUE(fs::is_symlink(spool / "200101000001_8"));
}

} // namespace
