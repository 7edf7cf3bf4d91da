// One rule list run from several threads at once, each on its own dataset: every thread gets
// exactly the result of a run on one thread.

#include "AttributeTestSupport.h"
#include "common/RouterLog.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;

namespace {

// The rule list mixes six actions under three conditions that CT_small, the calling title
// MODALITY1 and the called title ROUTER all meet, a rule whose condition on OTHER these calls
// never meet, and a rule that writes the SOP Instance UID, so every thread runs the same rule
// objects through all of their steps at once.
const char* const kRules = R"(<attributes>
  <attribute name="ids"><actionlist>
    <action type="8" tagkey="00100020" count="8"/>
    <action type="1" tagkey="00100020" prefix="H-"/>
    <action type="3" tagkey="00100010" sourcestring="$1" useregexreplace="true" regexreplace="^(\w+)\^.*$"/>
    <action type="6" tagkey="00080080" start="3" count="7"/>
    <action type="0" tagkey="00100021" seqkey="00101002" seqitem="2" tagvalue="ISSUER"/>
    <action type="4" tagkey="00200010" sourcetag="0020000d" regexsource="^(\d+)\..*$" replacesource="S$1" useregexsource="true"/>
  </actionlist>
  <conditionlist listtype="0">
    <condition type="1" tagkey="00080060" match="C?"/>
    <condition type="1" tagkey="00100020" isregex="true" match="^\d"/>
    <condition type="2" match="MOD*"/>
  </conditionlist></attribute>
  <attribute name="skipped"><actionlist><action type="5" tagkey="00100010"/></actionlist>
    <conditionlist><condition type="3" match="OTHER"/></conditionlist></attribute>
  <attribute name="uid"><actionlist><action type="7" tagkey="00080018"/></actionlist></attribute>
</attributes>)";

// Every value this test's rules touch, in one text.
std::string Snapshot(DcmDataset& dataset)
{
    std::string text;
    for (const DcmTagKey& key : {DCM_PatientID, DCM_PatientName, DCM_InstitutionName, DCM_StudyID})
        text += Value(&dataset, key) + "|";
    text += Value(ItemOf(dataset, DCM_OtherPatientIDsSequence, 1), DCM_IssuerOfPatientID);
    return text;
}

TEST(AttributeConcurrency, OneRuleListOnManyThreads)
{
    Dicom::DcmAttributes rules;
    LoadRules(rules, kRules);
    ASSERT_EQ(rules.size(), 3u);

    auto reference = LoadSampleDataset("CT_small.dcm");
    // The reference run uses association number 1; the threads use 100 to 107, so matching
    // snapshots also show that the result does not depend on the association number.
    ASSERT_TRUE(rules.process(1, reference.get(), "MODALITY1", "ROUTER"));
    const std::string expected = Snapshot(*reference);
    // Pinning the reference text matters: if the rules silently did nothing, every thread would
    // still agree with a wrong reference and the test would pass.
    ASSERT_EQ(expected, "H-00000001CT00000001|CompressedSamples|JFKG CENTER|S1|ISSUER") << expected;

    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::atomic<int> mismatches{0};
    // Each thread writes only to its own vector, selected by t, so no lock is needed; the vectors
    // are read only after every thread has been joined.
    std::vector<std::string> uids[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LogThreadCleanup cleanup;
            for (int round = 0; round < kRounds; ++round) {
                auto dataset = LoadSampleDataset("CT_small.dcm");
                // A false return and a differing snapshot both count as one mismatch, so a failed
                // run shows up even when it happens to leave the dataset as expected.
                if (!rules.process(100 + t, dataset.get(), "MODALITY1", "ROUTER") || Snapshot(*dataset) != expected)
                    ++mismatches;
                uids[t].push_back(Value(dataset.get(), DCM_SOPInstanceUID));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    std::set<std::string> distinct;
    for (const auto& list : uids)
        distinct.insert(list.begin(), list.end());
    // 8 threads times 20 rounds gives 160 datasets, and each gets its UID from the "uid" rule; any
    // UID repeated within a thread or across threads leaves the set smaller than 160.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kRounds));
}

} // namespace
