// Running rule lists over datasets: copies, list types, failures and their log lines.

#include "AttributeTestSupport.h"
#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributes.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;
using namespace Dicom;

namespace {

// Test fixtures for exceptions that the real actions and conditions do not raise on demand.
struct Boom {};

// When standard is true it throws std::runtime_error("boom"); otherwise it throws Boom, which
// derives from no std::exception, so the rule list's catch for standard exceptions and its
// catch-all are each reached. The type it reports plays no part in the throw.
class ThrowingAction : public DcmAttributeAction {
public:
    explicit ThrowingAction(bool standard) : standard_(standard) {}
    bool process(AssociationNumber, DcmDataset*) const override
    {
        if (standard_)
            throw std::runtime_error("boom");
        throw Boom{};
    }
    Type getType() const override { return Prefix; }
    bool load(TiXmlNode*) override { return true; }
    bool save(TiXmlNode*) const override { return true; }

private:
    bool standard_;
};

// Same two throw paths as ThrowingAction, but raised from check, so the failure happens while the
// condition list is being evaluated.
class ThrowingCondition : public DcmAttributeCondition {
public:
    explicit ThrowingCondition(bool standard) : standard_(standard) {}
    bool check(AssociationNumber, DcmDataset*, const std::string&, const std::string&) const override
    {
        if (standard_)
            throw std::runtime_error("boom");
        throw Boom{};
    }
    Type getType() const override { return Exists; }
    bool load(TiXmlNode*) override { return true; }
    bool save(TiXmlNode*) const override { return true; }

private:
    bool standard_;
};

// Returns the add action through the base-class pointer so it can be pushed straight into a rule's
// action list; only the tag is set.
std::unique_ptr<DcmAttributeAction> AddAction(const DcmTagKey& key, const char* value)
{
    auto action = std::make_unique<DcmAttributeActionAdd>(value);
    action->setTagKey(key);
    return action;
}

// An empty list returns true and logs a single debug line. Once a rule exists, a null dataset, an
// empty calling title or an empty called title each fail the whole list before any rule runs.
TEST(AttributeProcess, EmptyListAndBadArguments)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    {
        LogCapture capture;
        EXPECT_TRUE(rules.process(5, dataset.get(), "A", "B"));
        ASSERT_EQ(capture.Records().size(), 1u);
        EXPECT_TRUE(capture.Has(kDebug, "Attributes<5>: process attribute list"));
    }
    LoadRules(rules, R"(<attributes><attribute name="r"><actionlist>
        <action type="0" tagkey="00100021" tagvalue="HOSP"/></actionlist></attribute></attributes>)");
    struct {
        DcmDataset* dataset;
        const char* calling;
        const char* called;
    } const bad[] = {{nullptr, "A", "B"}, {dataset.get(), "", "B"}, {dataset.get(), "A", ""}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << (b.dataset ? "dataset" : "no dataset") << " '" << b.calling << "' -> '"
                                        << b.called << "'");
        LogCapture capture;
        EXPECT_FALSE(rules.process(5, b.dataset, b.calling, b.called));
        EXPECT_TRUE(capture.Has(kError, "Attributes<5>: failed to process attribute list (invalid parameter)"));
        // The absence of any rule-level record shows the argument check happens before the rules
        // are visited.
        EXPECT_FALSE(capture.Contains(kDebug, "process attribute rule"));
    }
    // The issuer is still absent, so the add rule never ran for any of the rejected calls.
    EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "<missing>");
}

// A rule with no conditions is always executed, and the records follow its full path in order: the
// condition list, each action, then applying the changes to the dataset. Level and text are both
// compared position by position.
TEST(AttributeProcess, AppliedRuleLogsEveryStep)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes><attribute name="issuer" description="d"><actionlist>
        <action type="0" tagkey="00100021" tagvalue="HOSP"/></actionlist></attribute></attributes>)");
    LogCapture capture;
    EXPECT_TRUE(rules.process(12, dataset.get(), "MODALITY1", "ROUTER"));
    const std::vector<std::pair<int, std::string>> expected = {
        {kDebug, "Attributes<12>: process attribute list"},
        {kDebug, "Attributes<12>: process attribute rule 'issuer'"},
        {kTrace, "Attributes<12>: check condition list for 'issuer'"},
        {kTrace, "Attributes<12>: condition list for 'issuer' is empty (skip check, always execute)"},
        {kTrace, "Attributes<12>: process action list for 'issuer'"},
        {kTrace, "Attributes<12>: process action 'Add tag'"},
        {kInfo, "Attributes<12>: add: (0010,0021) added"},
        {kTrace, "Attributes<12>: action processed"},
        {kTrace, "Attributes<12>: action list processed"},
        {kTrace, "Attributes<12>: apply changes to dataset"},
        {kDebug, "Attributes<12>: changes to dataset applied for 'issuer'"},
        {kDebug, "Attributes<12>: attribute rule 'issuer' processed"},
    };
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), expected.size()) << capture.Dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].level, expected[i].first) << i;
        EXPECT_EQ(records[i].message, expected[i].second) << i;
    }
    EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "HOSP");
}

// The rule's only condition is a compare on the absent (0010,0021), yet no "not found" record
// appears, so a rule with no actions is dropped before its conditions are checked.
TEST(AttributeProcess, RuleWithoutActionsIsSkippedBeforeItsConditions)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes><attribute name="r"><conditionlist listtype="0">
        <condition type="1" tagkey="00100021" match="*"/></conditionlist></attribute></attributes>)");
    LogCapture capture;
    EXPECT_TRUE(rules.process(1, dataset.get(), "A", "B"));
    EXPECT_TRUE(capture.Has(kInfo, "Attributes<1>: skip attribute rule (no actions defined)"));
    EXPECT_FALSE(capture.Contains(kDebug, "not found"));
}

// Worked case: two compares on absent elements are false and the sending-AE condition MOD* against
// MODALITY1 is true. With that one true and two false, list type 0 skips the rule and list type 1
// applies it. Both "not found" records appear in either case, so the evaluation does not stop
// early.
TEST(AttributeProcess, ListTypesEvaluateEveryCondition)
{
    const std::string conditions = R"(
        <condition type="1" tagkey="00100021" match="*"/>
        <condition type="1" tagkey="00101000" match="*"/>
        <condition type="2" match="MOD*"/>)";
    struct {
        int listType;
        bool applies;
    } const cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list type " << c.listType);
        auto dataset = LoadSampleDataset("CT_small.dcm");
        DcmAttributes rules;
        LoadRules(rules, "<attributes><attribute name=\"r\"><actionlist><action type=\"0\" "
                         "tagkey=\"00100030\" tagvalue=\"x\"/><action type=\"3\" tagkey=\"00080090\" "
                         "sourcestring=\"DR\"/></actionlist><conditionlist listtype=\"" +
                             std::to_string(c.listType) + "\">" + conditions +
                             "</conditionlist></attribute></attributes>");
        LogCapture capture;
        EXPECT_TRUE(rules.process(2, dataset.get(), "MODALITY1", "ROUTER"));
        EXPECT_TRUE(capture.Has(kDebug, "Attributes<2>: cond 'compare': element (0010,0021) not found"));
        EXPECT_TRUE(capture.Has(kDebug, "Attributes<2>: cond 'compare': element (0010,1000) not found"));
        EXPECT_EQ(capture.Has(kTrace, "Attributes<2>: skip attribute rule (nothing to do)"), !c.applies);
        // When the rule is skipped, Referring Physician's Name reads back as an empty string, not
        // as missing, because CT_small holds it empty.
        EXPECT_EQ(Value(dataset.get(), DCM_ReferringPhysicianName), c.applies ? "DR" : "");
    }
}

TEST(AttributeProcess, FailedActionDiscardsTheWholeCopy)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    // The first action fails (expression does not compile) after its working item created a
    // sequence in the copy; the second still runs on the copy.
    LoadRules(rules, R"(<attributes><attribute name="r"><actionlist>
        <action type="3" tagkey="00100010" seqkey="00081110" seqitem="1" sourcestring="X"/>
        <action type="3" tagkey="00100010" sourcestring="X" useregexreplace="true" regexreplace="(["/>
        <action type="0" tagkey="00100021" tagvalue="HOSP"/>
        </actionlist></attribute></attributes>)");
    LogCapture capture;
    EXPECT_TRUE(rules.process(3, dataset.get(), "A", "B"));
    EXPECT_TRUE(capture.Has(kWarn, "Attributes<3>: failed to process action"));
    EXPECT_TRUE(capture.Has(kInfo, "Attributes<3>: add: (0010,0021) added"));
    EXPECT_TRUE(capture.Has(kWarn, "Attributes<3>: failed to process action list"));
    EXPECT_TRUE(capture.Has(kTrace, "Attributes<3>: skip attribute rule (no changes or failed)"));
    // None of the three actions reaches the dataset: the add that was logged, the sequence created
    // for the first action's working item, and the name all stay as they were.
    EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "<missing>");
    EXPECT_EQ(ItemCount(*dataset, DCM_ReferencedStudySequence), -1);
    EXPECT_EQ(Value(dataset.get(), DCM_PatientName), "CompressedSamples^CT1");
}

// A standard exception thrown by an action is logged as an error, but the list goes on: the null
// entry is skipped, both adds land, and the rule's changes are applied.
TEST(AttributeProcess, ThrowingActionDoesNotFailTheList)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    auto rule = std::make_unique<DcmAttribute>();
    rule->SetName("r");
    rule->GetActions().push_back(AddAction(DCM_IssuerOfPatientID, "ONE"));
    rule->GetActions().push_back(std::make_unique<ThrowingAction>(true));
    rule->GetActions().push_back(nullptr); // skipped
    rule->GetActions().push_back(AddAction(DCM_PatientBirthTime, "120000"));
    rules.push_back(std::move(rule));
    LogCapture capture;
    EXPECT_TRUE(rules.process(4, dataset.get(), "A", "B"));
    EXPECT_TRUE(capture.Has(kError, "Attributes<4>: failed to process action (boom)"));
    EXPECT_TRUE(capture.Has(kTrace, "Attributes<4>: action list processed"));
    EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "ONE");
    EXPECT_EQ(Value(dataset.get(), DCM_PatientBirthTime), "120000");
}

// In each case the rule 'bad' holds an add and then something that throws, and the rule 'good'
// follows it. process still returns true, bad's issuer never reaches the dataset, and good's birth
// time does.
TEST(AttributeProcess, ExceptionsAbandonOneRuleAndTheNextRuns)
{
    struct {
        const char* name;
        bool inAction;
        bool standard;
        std::vector<std::pair<int, std::string>> logs;
    } const cases[] = {
        {"standard exception in a condition",
         false,
         true,
         {{kError, "Attributes<6>: exception while checking condition list (boom)"},
          {kError, "Attributes<6>: failed to check condition list for 'bad' (boom)"},
          {kError, "Attributes<6>: abort processing the attribute rule 'bad' (boom)"},
          {kError, "Attributes<6>: failed to process attribute (boom)"}}},
        {"other exception in a condition",
         false,
         false,
         {{kError, "Attributes<6>: unknown exception while checking condition list"},
          {kError, "Attributes<6>: failed to check condition list for 'bad' (unknown exception in check())"},
          {kError, "Attributes<6>: failed to process attribute (unknown exception in check())"}}},
        {"other exception in an action",
         true,
         false,
         {{kError, "Attributes<6>: failed to process action (unknown exception)"},
          {kError, "Attributes<6>: unknown exception while processing action list (abort)"},
          {kError, "Attributes<6>: processing action list for 'bad' failed (unknown exception in action::process())"},
          {kError, "Attributes<6>: abort processing the attribute rule 'bad' (unknown exception in action::process())"},
          {kError, "Attributes<6>: failed to process attribute (unknown exception in action::process())"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataset = LoadSampleDataset("CT_small.dcm");
        DcmAttributes rules;
        auto bad = std::make_unique<DcmAttribute>();
        bad->SetName("bad");
        bad->GetActions().push_back(AddAction(DCM_IssuerOfPatientID, "BAD"));
        if (c.inAction)
            bad->GetActions().push_back(std::make_unique<ThrowingAction>(c.standard));
        else
            bad->GetConditions().push_back(std::make_unique<ThrowingCondition>(c.standard));
        rules.push_back(std::move(bad));
        auto good = std::make_unique<DcmAttribute>();
        good->SetName("good");
        good->GetActions().push_back(AddAction(DCM_PatientBirthTime, "120000"));
        rules.push_back(std::move(good));

        LogCapture capture;
        EXPECT_TRUE(rules.process(6, dataset.get(), "A", "B"));
        for (const auto& [level, text] : c.logs)
            EXPECT_TRUE(capture.Has(level, text)) << text << "\n" << capture.Dump();
        // The issuer stays missing even in the action case, where the add ran before the throw,
        // because the abandoned rule's copy is not applied.
        EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "<missing>");
        EXPECT_EQ(Value(dataset.get(), DCM_PatientBirthTime), "120000");
    }
}

// Rules run in order, each on the dataset as the earlier rules left it: the second rule's
// condition sees the MR that the first rule wrote into Modality.
TEST(AttributeProcess, LaterRulesSeeEarlierChanges)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes>
      <attribute name="first"><actionlist>
        <action type="3" tagkey="00080060" sourcestring="MR"/></actionlist></attribute>
      <attribute name="second"><actionlist>
        <action type="0" tagkey="00100021" tagvalue="SEEN"/></actionlist>
        <conditionlist listtype="0"><condition type="1" tagkey="00080060" match="MR"/></conditionlist>
      </attribute></attributes>)");
    EXPECT_TRUE(rules.process(1, dataset.get(), "A", "B"));
    EXPECT_EQ(Value(dataset.get(), DCM_Modality), "MR");
    EXPECT_EQ(Value(dataset.get(), DCM_IssuerOfPatientID), "SEEN");
}

TEST(AttributeProcess, ChangesKeepTheTransferSyntaxAndPixelData)
{
    auto dataset = LoadSampleDataset("MR_small_bigendian.dcm");
    const E_TransferSyntax before = dataset->getOriginalXfer();
    const Uint16* pixels = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(dataset->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
    // The pointer from findAndGetUint16Array points into the dataset's own element, so the words
    // are copied now, before process can replace that element.
    const std::vector<Uint16> original(pixels, pixels + count);

    DcmAttributes rules;
    LoadRules(rules, R"(<attributes><attribute name="r"><actionlist>
        <action type="3" tagkey="00100010" sourcestring="ANON"/></actionlist></attribute></attributes>)");
    EXPECT_TRUE(rules.process(1, dataset.get(), "A", "B"));
    EXPECT_EQ(Value(dataset.get(), DCM_PatientName), "ANON");
    // After a change is applied, the big-endian sample keeps its original transfer syntax and the
    // same pixel words.
    EXPECT_EQ(dataset->getOriginalXfer(), before);
    ASSERT_TRUE(dataset->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
    EXPECT_EQ(std::vector<Uint16>(pixels, pixels + count), original);
}

} // namespace

TEST(AttributeProcess, RegularExpressionErrorsNameTheRuleAndTheAssociation)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes>
        <attribute name="bad condition"><conditionlist listtype="0">
          <condition type="1" tagkey="00100010" isregex="true" match="(["/></conditionlist><actionlist>
          <action type="0" tagkey="00100021" tagvalue="HOSP"/></actionlist></attribute>
        <attribute name="bad action"><actionlist>
          <action type="3" tagkey="00100010" sourcestring="X" useregexreplace="true" regexreplace="(["/>
        </actionlist></attribute></attributes>)");
    LogCapture capture;
    EXPECT_TRUE(rules.process(42, dataset.get(), "MODALITY", "ROUTER"));
    const auto warns = capture.Records();
    // The middle of each message holds the regex library's text, which varies, so a record matches
    // when it is a warning that starts with start (rfind at 0) and ends with end (compare on the
    // tail).
    auto has = [&](const std::string& start, const std::string& end) {
        for (const auto& r : warns)
            if (r.level == kWarn && r.message.rfind(start, 0) == 0 && r.message.size() > end.size() &&
                r.message.compare(r.message.size() - end.size(), end.size(), end) == 0)
                return true;
        return false;
    };
    // Inside a rule, both the condition's regex warning and the action's regex warning gain the
    // rule's name at the end and the association number at the start.
    EXPECT_TRUE(has("Attributes<42>: Regular expression error (", ") in rule 'bad condition'")) << capture.Dump();
    EXPECT_TRUE(has("Attributes<42>: replace from string: regular expression error (", ") in rule 'bad action'"))
        << capture.Dump();
    // Outside a rule the messages stay as they were.
    LogCapture outside;
    // Calling Dicom::compare directly, outside any rule, with a bad expression still returns false
    // and warns, but the warning carries no rule name.
    EXPECT_FALSE(Dicom::compare(std::string("x"), std::string("(["), true));
    EXPECT_TRUE(outside.Contains(kWarn, "Regular expression error (")) << outside.Dump();
    EXPECT_FALSE(outside.Contains(kWarn, "in rule"));
}
