// Forwarding through the router: storescu -> Router -> storescp destinations selected by forward
// rules, on loopback. The answers the sender gets, delivery after a destination comes back,
// restarts after a kill and after a shutdown with work left, and a spool disk that fills up.

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <set>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "ModuleTestSupport.h"
#include "common/DcmStatus.h"
#include "support/RouterFixture.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using namespace ForwardTest;

namespace {

// The C-STORE responses storescu received, in order: the statuses, and the SOP Instance UID
// each response was for.
struct StoreRun {
    int code = -1;
    std::vector<int> statuses;
    std::vector<std::string> uids;
    std::string output;
};

StoreRun Storescu(int port, const std::string& calling, const std::string& called,
                  const std::vector<std::string>& paths)
{
    std::vector<std::string> argv = {"storescu", "-d",   "-nh", "-aet",      calling,
                                     "-aec",     called, "+sd", "127.0.0.1", std::to_string(port)};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const RunResult result = Run(argv);
    StoreRun run;
    run.code = result.code;
    run.output = result.out + result.err;
    // Each response is dumped as an incoming message with its UID and status.
    std::istringstream lines(run.output);
    bool incoming = false;
    std::string uid;
    auto value = [](const std::string& line, const char* key) {
        const auto colon = line.find(':', line.find(key));
        const auto start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.find("INCOMING DIMSE MESSAGE") != std::string::npos) {
            incoming = true;
            uid.clear();
        } else if (incoming && line.find("Affected SOP Instance UID") != std::string::npos) {
            uid = value(line, "Affected SOP Instance UID");
        } else if (incoming && line.find("DIMSE Status") != std::string::npos) {
            run.uids.push_back(uid);
            run.statuses.push_back(std::stoi(value(line, "DIMSE Status").substr(2, 4), nullptr, 16));
            incoming = false;
        }
    }
    return run;
}

// A forward rule element: always (no conditions) or with these condition elements (AND).
std::string Rule(const std::string& destination, const std::string& conditions = "")
{
    return "<action status=\"1\" description=\"to " + destination + "\" type=\"" + (conditions.empty() ? "0" : "1") +
           "\" priority=\"0\" aetitle=\"" + destination + "\" listtype=\"0\">" + conditions + "</action>";
}

std::string CallingIs(const std::string& pattern)
{
    return "<condition type=\"0\" aetitle=\"" + pattern + "\" />";
}

std::string TagIs(const std::string& tag, const std::string& value)
{
    return "<condition type=\"5\" tagkey=\"" + tag + "\" tagcomparevalue=\"" + value + "\" />";
}

// A copy of an object with another SOP Instance UID.
fs::path WithUid(const fs::path& source, const fs::path& target, const std::string& uid)
{
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(source.c_str()).good());
    file.getDataset()->putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
    file.getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, uid.c_str());
    EXPECT_TRUE(file.saveFile(target.c_str(), EXS_LittleEndianExplicit).good());
    return target;
}

std::set<std::string> AsSet(const std::vector<std::string>& uids)
{
    return {uids.begin(), uids.end()};
}

// Forward lines name the module ("FORWARD: "), a process ("FORWARD-<n>: ") or a task
// ("FORWARD-<n>-<m>: "), numbers counted from 1, so that a search for a number finds its lines.
// The lines of another shape.
std::vector<std::string> UnsearchableForwardLines(const RouterFixture& router)
{
    static const std::regex shape("FORWARD(-[1-9][0-9]*(-[1-9][0-9]*)?)?: .*");
    std::vector<std::string> lines;
    for (const RouterLogLine& line : router.LogLines())
        if (line.text.rfind("FORWARD", 0) == 0 && !std::regex_match(line.text, shape))
            lines.push_back(line.text);
    return lines;
}

// The numbers of the processes rebuilt from spool folders taken up again, in log order.
std::vector<int> RebuiltProcessNumbers(const RouterFixture& router)
{
    static const std::regex rebuilt("FORWARD-([0-9]+): Forward process rebuilt from '.*");
    std::vector<int> numbers;
    std::smatch match;
    for (const RouterLogLine& line : router.LogLines())
        if (std::regex_match(line.text, match, rebuilt))
            numbers.push_back(std::stoi(match[1].str()));
    return numbers;
}

class RouterForwardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spool = router.Folder() / "spool";
        fs::create_directories(spool);
        router.Config()
            .Set("forward", "enable", true)
            .Set("forward", "storefolder", spool.string())
            .Set("forward", "waittime", 1)
            .Entity("SRC", 104)
            .Access("ROUTER");
    }

    void Rules(const std::string& rules)
    {
        router.Config().Child("forward", "<forwardlist>" + rules + "</forwardlist>");
    }

    RouterFixture router;
    fs::path spool;
    TempDir objects{"quendra-fwd-objects"};
};

} // namespace

// Every answer the sender can get from forwarding, and what reaches the two destinations.
TEST_F(RouterForwardTest, AnswersAndDeliveryByRules)
{
    StoreScpPeer dest1("DEST1"), dest2("DEST2");
    ASSERT_TRUE(dest1.Start());
    ASSERT_TRUE(dest2.Start());
    router.Config().Entity("OTHER", 104).Entity("DEST1", dest1.Port()).Entity("DEST2", dest2.Port()).Access("DEST2");
    Rules(Rule("DEST1", CallingIs("SRC")) + Rule("DEST2", CallingIs("SRC") + TagIs("00080060", "CT")));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path cts = objects / "ct";
    fs::create_directories(cts);
    WriteObjects(cts, 3);
    const fs::path mr = WithUid(SamplePath("MR_small.dcm"), objects / "mr.dcm", TestUid(10));
    const fs::path hostile = WithUid(SamplePath("CT_small.dcm"), objects / "hostile.dcm", "1.2.3/4");
    const fs::path other = WithUid(SamplePath("CT_small.dcm"), objects / "other.dcm", TestUid(20));
    const fs::path routed = WithUid(SamplePath("CT_small.dcm"), objects / "routed.dcm", TestUid(30));

    // Association 1: selected for both destinations, spooled: success.
    StoreRun run = Storescu(router.Port(), "SRC", "ROUTER", {cts.string()});
    EXPECT_EQ(run.statuses, (std::vector<int>{0, 0, 0})) << run.output;
    EXPECT_TRUE(router.HasLogLine("TRACE", "SCP-1: Forward scheduled"));
    // Association 2: an MR only for DEST1.
    EXPECT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {mr.string()}).statuses, std::vector<int>{0});
    // Association 3: no rule for this sender, nothing routes it: warning.
    EXPECT_EQ(Storescu(router.Port(), "OTHER", "ROUTER", {other.string()}).statuses, std::vector<int>{0xB006});
    EXPECT_TRUE(
        router.HasLogLine("WARN", "SCP-3: No forward scheduled for dataset (and no routing), report warning status"));
    // Association 4: selected, but its UID cannot name a spool file: failure, and the sender knows.
    EXPECT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {hostile.string()}).statuses, std::vector<int>{0xA700});
    EXPECT_TRUE(router.LogContains("ERROR", "SCP-4: Forward failed (dataset not spooled"));
    // Association 5: routed to DEST2 and forwarded to both: the routing destination's answer.
    EXPECT_EQ(Storescu(router.Port(), "SRC", "DEST2", {routed.string()}).statuses, std::vector<int>{0});

    ASSERT_TRUE(dest1.WaitForReceived(5)) << router.Log();
    ASSERT_TRUE(dest2.WaitForReceived(5)) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);

    const std::vector<std::string> first = {TestUid(1), TestUid(2), TestUid(3)};
    std::set<std::string> expect1(first.begin(), first.end());
    expect1.insert({TestUid(10), TestUid(30)});
    EXPECT_EQ(AsSet(dest1.ReceivedUids()), expect1);
    EXPECT_EQ(dest1.Received(), 5u);
    // DEST2: the three CTs forwarded, and the routed CT twice (routed, then forwarded).
    std::vector<std::string> received2 = dest2.ReceivedUids();
    std::sort(received2.begin(), received2.end());
    EXPECT_EQ(received2, (std::vector<std::string>{TestUid(1), TestUid(2), TestUid(3), TestUid(30), TestUid(30)}));
}

// An object that is routed is spooled while it is routed (from the bytes it came in); when the
// spooling fails the sender hears the failure, although the routing destination took it.
TEST_F(RouterForwardTest, SpoolFailureBesideRoutingIsReported)
{
    StoreScpPeer dest("DEST");
    ASSERT_TRUE(dest.Start());
    router.Config().Entity("DEST", dest.Port()).Access("DEST");
    Rules(Rule("DEST"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path good = WithUid(SamplePath("CT_small.dcm"), objects / "good.dcm", TestUid(1));
    const fs::path hostile = WithUid(SamplePath("CT_small.dcm"), objects / "hostile.dcm", "1.2.3/4");
    EXPECT_EQ(Storescu(router.Port(), "SRC", "DEST", {good.string()}).statuses, std::vector<int>{0});
    EXPECT_TRUE(router.LogContains("DEBUG", "' (dataset as received)")) << router.Log();
    EXPECT_EQ(Storescu(router.Port(), "SRC", "DEST", {hostile.string()}).statuses, std::vector<int>{0xA700});
    EXPECT_TRUE(router.LogContains("ERROR", "SCP-2: Forward failed (dataset not spooled")) << router.Log();

    // Routed: both; forwarded: the good one only.
    ASSERT_TRUE(dest.WaitForReceived(3)) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    std::vector<std::string> received = dest.ReceivedUids();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"1.2.3/4", TestUid(1), TestUid(1)}));
}

// Rules that would send to the router itself (its own AE title; an entity at a loopback address
// with the router's port) are refused at start with a WARN naming each; the other rule works,
// and no object comes back to the router.
TEST_F(RouterForwardTest, RulesToTheRouterItselfAreRefusedAtStart)
{
    StoreScpPeer dest("DEST");
    ASSERT_TRUE(dest.Start());
    router.Config()
        .Entity("DEST", dest.Port())
        .Entity("ROUTER", 104, {{"hostname", "192.0.2.200"}})
        .Entity("LOOP", router.Port(), {{"hostname", "localhost"}});
    Rules(Rule("ROUTER") + Rule("LOOP") + Rule("DEST"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_TRUE(router.HasLogLine("WARN", "Config: forward rule 1 ('to ROUTER' to 'ROUTER') sends to the router itself "
                                          "(its own AE title); forward rule ignored"))
        << router.Log();
    EXPECT_TRUE(router.HasLogLine("WARN", "Config: forward rule 2 ('to LOOP' to 'LOOP') sends to the router itself "
                                          "('localhost' port " +
                                              std::to_string(router.Port()) +
                                              " is its own address and port); forward rule ignored"))
        << router.Log();
    EXPECT_FALSE(router.LogContains("WARN", "forward rule 3")) << router.Log();

    const fs::path object = WithUid(SamplePath("CT_small.dcm"), objects / "one.dcm", TestUid(1));
    EXPECT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {object.string()}).statuses, std::vector<int>{0});
    ASSERT_TRUE(dest.WaitForReceived(1)) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(dest.ReceivedUids(), std::vector<std::string>{TestUid(1)});
    EXPECT_FALSE(router.LogContains("INFO", "Association received from ROUTER@")) << router.Log();
    EXPECT_FALSE(router.LogContains("INFO", "SCP-2:")) << router.Log();
}

// A destination that is down while 200 objects come in: every object is acknowledged, and once
// the destination is up each arrives exactly once.
TEST_F(RouterForwardTest, DestinationDownThenUpDeliversEverythingOnce)
{
    StoreScpPeer dest("DEST");
    router.Config().Entity("DEST", dest.Port()).Set("forward", "retries", 1000);
    Rules(Rule("DEST"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path folder = objects / "many";
    fs::create_directories(folder);
    ASSERT_EQ(WriteObjects(folder, 200).size(), 200u);
    const StoreRun run = Storescu(router.Port(), "SRC", "ROUTER", {folder.string()});
    ASSERT_EQ(run.statuses, std::vector<int>(200, 0)) << run.output.substr(0, 2000);
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("INFO", "FORWARD-1-1: Forward failed (next try at"); }))
        << router.Log();

    ASSERT_TRUE(dest.Start());
    ASSERT_TRUE(dest.WaitForReceived(200, std::chrono::seconds(60))) << dest.Received();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(dest.Received(), 200u);
    EXPECT_EQ(AsSet(dest.ReceivedUids()).size(), 200u);
}

// A destination down past every retry: the kept folder is taken up again after the wait, again and
// again, and once the destination is up every acknowledged object arrives, without a restart.
TEST_F(RouterForwardTest, DestinationDownPastEveryRetryThenUpDeliversWithoutRestart)
{
    StoreScpPeer dest("DEST");
    router.Config().Entity("DEST", dest.Port()).Set("forward", "retries", 2);
    Rules(Rule("DEST"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path folder = objects / "three";
    fs::create_directories(folder);
    WriteObjects(folder, 3);
    ASSERT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {folder.string()}).statuses, std::vector<int>(3, 0));

    // Given up, taken up again, given up again, taken up again.
    const auto takenUp = [&] {
        int n = 0;
        for (const RouterLogLine& line : router.LogLines())
            if (line.level == "WARN" && line.text.find("FORWARD: Taking up spool folder '" + spool.string()) == 0 &&
                line.text.find("' again (files not delivered to 'DEST')") != std::string::npos)
                ++n;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return takenUp() >= 2; }, std::chrono::seconds(30))) << router.Log();
    EXPECT_TRUE(router.LogContains("INFO", "FORWARD-1-1: Forward failed (max number of retries reached - aborted)"));
    EXPECT_TRUE(router.LogContains("INFO", "' is taken up again in 1 s"));
    EXPECT_EQ(SubFolders(spool).size(), 1u);
    EXPECT_EQ(dest.Received(), 0u);

    ASSERT_TRUE(dest.Start());
    ASSERT_TRUE(dest.WaitForReceived(3, std::chrono::seconds(30))) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(AsSet(dest.ReceivedUids()), (std::set<std::string>{TestUid(1), TestUid(2), TestUid(3)}));

    // Each take-up is a process of its own, numbered after the association that spooled the
    // folder (SCP-1, FORWARD-1): every number names one association or one take-up.
    const std::vector<int> rebuilt = RebuiltProcessNumbers(router);
    ASSERT_GE(rebuilt.size(), 2u) << router.Log();
    EXPECT_GT(rebuilt.front(), 1);
    EXPECT_TRUE(std::adjacent_find(rebuilt.begin(), rebuilt.end(), std::greater_equal<int>()) == rebuilt.end())
        << ::testing::PrintToString(rebuilt);
    EXPECT_EQ(UnsearchableForwardLines(router), std::vector<std::string>{});
}

// The router is killed while it forwards; after the restart everything arrives. A spool folder
// without a manifest is reported and kept.
TEST_F(RouterForwardTest, KilledWhileForwardingThenRestarted)
{
    StoreScpPeer dest("DEST", {"--sleep-after", "1"});
    ASSERT_TRUE(dest.Start());
    router.Config().Entity("DEST", dest.Port());
    Rules(Rule("DEST"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path folder = objects / "some";
    fs::create_directories(folder);
    WriteObjects(folder, 5);
    ASSERT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {folder.string()}).statuses, std::vector<int>(5, 0));
    ASSERT_TRUE(dest.WaitForReceived(1)) << router.Log();
    router.Process().Signal(SIGKILL);
    ASSERT_EQ(router.Process().Wait(), 128 + SIGKILL);
    ASSERT_LT(dest.Received(), 5u);
    ASSERT_EQ(SubFolders(spool).size(), 1u);

    const fs::path bare = spool / "200101000000_77";
    fs::create_directories(bare);
    WriteFile(bare / "1.2.3", "x");
    WriteFile(bare / "1.2.4", "y");

    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    EXPECT_TRUE(router.WaitForLogLine("WARN", "FORWARD: Spool folder '" + bare.string() +
                                                  "' has no manifest (2 file(s) kept, not forwarded): none of "
                                                  "them was acknowledged to its sender as spooled"))
        << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return AsSet(dest.ReceivedUids()).size() == 5; }, std::chrono::seconds(30)))
        << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool) == std::vector<fs::path>{bare}; })) << router.Log();
    // The folder taken up at the start has the run's first number; the first association after
    // it gets the next one.
    EXPECT_EQ(RebuiltProcessNumbers(router), std::vector<int>{1}) << router.Log();
    ASSERT_EQ(
        TestSupport::Run({"echoscu", "-aet", "SRC", "-aec", "ROUTER", "127.0.0.1", std::to_string(router.Port())}).code,
        0);
    EXPECT_TRUE(router.WaitForLogLine("INFO", "SCP-2: Association received from SRC@127.0.0.1")) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_TRUE(fs::exists(bare / "1.2.3"));
    EXPECT_EQ(UnsearchableForwardLines(router), std::vector<std::string>{});
}

// Shutdown while one destination is being sent to and the other waits for its retry: the send
// completes before the router ends, the folder stays, and the next start delivers the rest.
TEST_F(RouterForwardTest, ShutdownWithWorkLeftDeliversItAtTheNextStart)
{
    StoreScpPeer slow("SLOW", {"--max-pdu", "131072", "--sleep-during", "1"});
    StoreScpPeer later("LATER");
    ASSERT_TRUE(slow.Start());
    router.Config().Entity("SLOW", slow.Port()).Entity("LATER", later.Port()).Set("forward", "waittime", 60);
    Rules(Rule("SLOW") + Rule("LATER"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path folder = objects / "one";
    fs::create_directories(folder);
    WriteObjects(folder, 1);
    ASSERT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {folder.string()}).statuses, std::vector<int>{0});
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("INFO", "FORWARD-1-1: Forward failed (next try at"); }))
        << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return router.LogContains("DEBUG", "FORWARD-1-2: Start forward task"); }));
    ASSERT_EQ(slow.Received(), 0u);
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(slow.Received(), 1u) << router.Log();
    EXPECT_TRUE(router.HasLogLine("WARN", "FORWARD: Wait for shutdown - 1 forward task(s) of forward 1 are running"))
        << router.Log();
    ASSERT_EQ(SubFolders(spool).size(), 1u);

    ASSERT_TRUE(later.Start());
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    ASSERT_TRUE(later.WaitForReceived(1)) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return SubFolders(spool).empty(); })) << router.Log();
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(slow.Received(), 1u);
    EXPECT_EQ(later.ReceivedUids(), std::vector<std::string>{TestUid(1)});
}

// The status block counts a forward as active while a task sends (the monitor's Forward lamp is
// lit, as the Store lamp is while a C-STORE comes in), and not once the task has ended.
TEST_F(RouterForwardTest, TheForwardCountsAsActiveWhileATaskSends)
{
    StoreScpPeer slow("SLOW", {"--max-pdu", "131072", "--sleep-during", "1"});
    ASSERT_TRUE(slow.Start());
    router.Config().Entity("SLOW", slow.Port());
    Rules(Rule("SLOW"));
    ASSERT_TRUE(router.Start()) << router.Diagnostics();
    DcmStatus* status = router.Status();
    ASSERT_NE(status, nullptr);
    auto forward = [&] { return status->ReadCounters(DcmStatus::ServiceForward); };
    EXPECT_EQ(forward().active, 0);

    const fs::path folder = objects / "two";
    fs::create_directories(folder);
    WriteObjects(folder, 2);
    ASSERT_EQ(Storescu(router.Port(), "SRC", "ROUTER", {folder.string()}).statuses, (std::vector<int>{0, 0}));
    // The sender's association is over; the task sends, slowly.
    ASSERT_TRUE(WaitUntil([&] { return forward().active == 1; })) << router.Log();
    EXPECT_EQ(status->ReadCounters(DcmStatus::ServiceStore).active, 0);
    ASSERT_TRUE(slow.WaitForReceived(2, std::chrono::seconds(60))) << router.Log();
    ASSERT_TRUE(WaitUntil([&] { return forward().active == 0 && forward().transfers == 2; }))
        << forward().active << " " << forward().transfers;
    EXPECT_EQ(forward().errors, 0);
    EXPECT_EQ(router.Stop(), 0);
}

// A spool disk that fills up: what could not be spooled is refused, and everything that was
// acknowledged arrives.
TEST_F(RouterForwardTest, FullSpoolRefusesAndLosesNothingAcknowledged)
{
    // The same mount the router is launched through, tried first: where no mount namespace can
    // be made, or no file system mounted in it (a container, a chroot), the test cannot run.
    const auto probe = TestSupport::Run(
        {"unshare", "-m", "--", "sh", "-c", "mount -t tmpfs -o size=128k,mode=0755 tmpfs '" + spool.string() + "'"});
    if (probe.code != 0)
        GTEST_SKIP() << "no mount namespace with a small file system here: " << probe.err;
    StoreScpPeer dest("DEST");
    ASSERT_TRUE(dest.Start());
    router.Config().Entity("DEST", dest.Port());
    Rules(Rule("DEST"));
    // The router sees a 128 KiB file system on its spool folder: room for about three objects.
    router.LaunchThrough({"unshare", "-m", "--", "sh", "-c",
                          "mount -t tmpfs -o size=128k,mode=0755 tmpfs '" + spool.string() + "' && exec \"$@\"", "sh"});
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path folder = objects / "six";
    fs::create_directories(folder);
    WriteObjects(folder, 6);
    const StoreRun run = Storescu(router.Port(), "SRC", "ROUTER", {folder.string()});
    ASSERT_EQ(run.statuses.size(), 6u) << run.output;
    std::set<std::string> acknowledged;
    for (size_t i = 0; i < run.statuses.size(); ++i) {
        EXPECT_TRUE(run.statuses[i] == 0 || run.statuses[i] == 0xA700) << run.uids[i] << ": " << run.statuses[i];
        if (run.statuses[i] == 0)
            acknowledged.insert(run.uids[i]);
    }
    EXPECT_GE(acknowledged.size(), 1u);
    EXPECT_LT(acknowledged.size(), 6u) << router.Log();
    EXPECT_TRUE(router.LogContains("ERROR", "Forward failed (dataset not spooled")) << router.Log();

    ASSERT_TRUE(dest.WaitForReceived(acknowledged.size())) << router.Log();
    EXPECT_TRUE(router.WaitForLogLine("INFO", "FORWARD-1: Forward process finished (all tasks finished)"));
    EXPECT_EQ(router.Stop(), 0);
    EXPECT_EQ(AsSet(dest.ReceivedUids()), acknowledged);
    EXPECT_EQ(dest.Received(), acknowledged.size());
}

// A rule "Modality is CT" with its tag key in every form a hand-written file may hold: the forms
// the reader takes forward the CT object and never the MR one; a form it cannot read makes the
// rule forward nothing (said once at load, naming the rule), also beside a condition that holds
// in an OR list. Both objects reach the called destination all the same.
TEST_F(RouterForwardTest, TagConditionsNeverForwardWhatTheRuleDoesNotSelect)
{
    struct Case {
        std::string tagkey;
        bool readable;
        bool orWithCallingAE = false;
    };
    const std::vector<Case> cases = {
        {"(0008,0060)", true},       {"00080060", true},    {"0008,0060", true},
        {" ( 0008 , 0060 ) ", true}, {"(0008,060)", false}, {"Modality", false},
        {"0x080060", false},         {"00g80060", false},   {"(0008,060)", false, true},
    };
    StoreScpPeer main("MAIN");
    ASSERT_TRUE(main.Start());
    router.Config().Entity("MAIN", main.Port()).Access("MAIN");
    std::vector<std::unique_ptr<StoreScpPeer>> destinations;
    std::string rules;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string ae = "CT" + std::to_string(i + 1);
        destinations.push_back(std::make_unique<StoreScpPeer>(ae));
        ASSERT_TRUE(destinations.back()->Start());
        router.Config().Entity(ae, destinations.back()->Port());
        const std::string condition = TagIs(cases[i].tagkey, "CT");
        rules += cases[i].orWithCallingAE
                     ? "<action status=\"1\" description=\"to " + ae + "\" type=\"1\" priority=\"0\" aetitle=\"" + ae +
                           "\" listtype=\"1\">" + CallingIs("*") + condition + "</action>"
                     : Rule(ae, condition);
    }
    Rules(rules);
    ASSERT_TRUE(router.Start()) << router.Diagnostics();

    const fs::path ct = WithUid(SamplePath("CT_small.dcm"), objects / "ct.dcm", TestUid(1));
    const fs::path mr = WithUid(SamplePath("MR_small.dcm"), objects / "mr.dcm", TestUid(2));
    const StoreRun run = Storescu(router.Port(), "SRC", "MAIN", {ct.string(), mr.string()});
    ASSERT_EQ(run.statuses, (std::vector<int>{0, 0})) << run.output << router.Log();
    ASSERT_TRUE(main.WaitForReceived(2)) << router.Log();
    ASSERT_TRUE(router.WaitForLogLine("INFO", "FORWARD-1: Forward process finished (all tasks finished)"))
        << router.Log();

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string ae = "CT" + std::to_string(i + 1);
        SCOPED_TRACE(ae + " tagkey '" + c.tagkey + "'");
        const std::vector<std::string> expected =
            c.readable ? std::vector<std::string>{TestUid(1)} : std::vector<std::string>{};
        EXPECT_EQ(destinations[i]->ReceivedUids(), expected);
        const bool warned = router.LogContains("WARN", "Config: forward rule " + std::to_string(i + 1) + " ('to " + ae +
                                                           "' to '" + ae + "') condition ");
        EXPECT_EQ(warned, !c.readable) << router.Log();
    }
    EXPECT_TRUE(
        router.LogContains("WARN", "cannot be evaluated (invalid tag key 'Modality'); the rule forwards nothing"));
    EXPECT_EQ(router.Stop(), 0);
}
