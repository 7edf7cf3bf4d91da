// The condition types: one table per type on pydicom's CT_small, and the factory.

#include "AttributeTestSupport.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <string>
#include <type_traits>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;
using namespace Dicom;

namespace {

// The item cases below show that items are counted from 1: items 1 and 2 are found, while item 0
// and item 3 fail.
const DcmTagKey kOtherIds = DCM_OtherPatientIDsSequence; // 2 items in CT_small

// One row drives both the Exists table and the Compare table; a seq of kNoTagKey with item -1
// means the top level, and istrue false asks for the negated result.
struct ElementCase {
    const char* name;
    DcmTagKey tag;
    DcmTagKey seq;
    int item;
    bool istrue;
    bool isregex;
    const char* match;    // Compare only
    const char* setValue; // value put at the top level first (null: dataset as it is)
    bool expected;
    int logLevel; // -1: no check
    const char* log;
};

// Each case loads a fresh copy of CT_small, so a value set by one row never leaks into the next;
// the condition is configured through setters exactly as the factory would leave it.
template <class Condition>
void RunElementCases(const std::vector<ElementCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataset = LoadSampleDataset("CT_small.dcm");
        // When the value cannot be set, the row is reported and skipped, so the condition is never
        // checked against a dataset the row did not describe.
        if (c.setValue != nullptr && dataset->putAndInsertString(c.tag, c.setValue).bad()) {
            ADD_FAILURE() << "cannot set " << c.setValue;
            continue;
        }
        Condition condition;
        condition.setTagKey(c.tag);
        condition.setSeqKey(c.seq);
        condition.setSeqItem(c.item);
        condition.setIsTrue(c.istrue);
        condition.setIsRegex(c.isregex);
        // if constexpr keeps the setMatch call out of every instantiation except the Compare one.
        if constexpr (std::is_same_v<Condition, DcmAttributeConditionCompare>)
            condition.setMatch(c.match);
        // The capture starts just before check, so it holds only the records of that single call.
        LogCapture capture;
        EXPECT_EQ(condition.check(4, dataset.get(), "MODALITY1", "ROUTER"), c.expected) << capture.Dump();
        if (c.logLevel >= 0) {
            EXPECT_TRUE(capture.Has(c.logLevel, c.log)) << capture.Dump();
        }
    }
}

// Two rows show the search rules: an element that is present but empty still counts as existing,
// and with no seq key an element found only inside a nested item also counts. A working item that
// cannot be found gives false with a warning even when the row is negated.
TEST(ConditionExists, Table)
{
    const DcmTagKey none = kNoTagKey;
    RunElementCases<DcmAttributeConditionExists>({
        {"present", DCM_PatientID, none, -1, true, false, "", nullptr, true, -1, ""},
        {"present, negated", DCM_PatientID, none, -1, false, false, "", nullptr, false, -1, ""},
        {"present without value, negated", DCM_AccessionNumber, none, -1, false, false, "", nullptr, false, -1, ""},
        {"absent, negated", DCM_IssuerOfPatientID, none, -1, false, false, "", nullptr, true, -1, ""},
        {"only in a nested item", DCM_TypeOfPatientID, none, -1, true, false, "", nullptr, true, -1, ""},
        {"in item 2", DCM_PatientID, kOtherIds, 2, true, false, "", nullptr, true, -1, ""},
        {"item 0", DCM_PatientID, kOtherIds, 0, false, false, "", nullptr, false, kWarn,
         "Attributes<4>: cond 'exists': failed to find working item - action failed (Illegal "
         "parameter)"},
        {"beyond the last item", DCM_PatientID, kOtherIds, 3, true, false, "", nullptr, false, kWarn,
         "Attributes<4>: cond 'exists': failed to find working item - action failed "
         "(Illegal parameter)"},
        {"absent sequence", DCM_PatientID, DCM_ReferencedStudySequence, 1, false, false, "", nullptr, false, kWarn,
         "Attributes<4>: cond 'exists': failed to find working item - action failed (Tag not "
         "found)"},
    });
}

// Worked rows: "CT  " matches CT because trailing blanks are dropped, and "ct" does not because
// the match is case-sensitive. "AB" fails A*B? because ? needs one more character after B. A regex
// searches, so CT is found in SECT, but ^CT$ is not. A missing element, an unreadable private tag,
// a bad expression and a missing item all give false even when the row is negated.
TEST(ConditionCompare, Table)
{
    const DcmTagKey none = kNoTagKey;
    RunElementCases<DcmAttributeConditionCompare>({
        {"wildcard, trailing blanks", DCM_Modality, none, -1, true, false, "CT", "CT  ", true, -1, ""},
        {"wildcard, case-sensitive", DCM_Modality, none, -1, true, false, "CT", "ct", false, -1, ""},
        {"wildcard star and question mark", DCM_PatientID, none, -1, true, false, "A*B?", "AxyzBC", true, -1, ""},
        {"wildcard too short", DCM_PatientID, none, -1, true, false, "A*B?", "AB", false, -1, ""},
        {"negated", DCM_Modality, none, -1, false, false, "CT", nullptr, false, -1, ""},
        {"regex searches", DCM_StudyDescription, none, -1, true, true, "CT", "SECT", true, -1, ""},
        {"regex anchored", DCM_StudyDescription, none, -1, true, true, "^CT$", "SECT", false, -1, ""},
        {"multi-valued", DCM_ImageType, none, -1, true, false, "ORIGINAL*", nullptr, true, -1, ""},
        {"number as decimal text", DCM_Rows, none, -1, true, false, "12*", nullptr, true, -1, ""},
        {"no value matches the empty pattern", DCM_AccessionNumber, none, -1, true, false, "", nullptr, true, -1, ""},
        {"in item 2", DCM_PatientID, kOtherIds, 2, true, false, "1234ABCD", nullptr, true, -1, ""},
        {"missing element is false, never negated", DCM_IssuerOfPatientID, none, -1, false, false, "*", nullptr, false,
         kDebug, "Attributes<4>: cond 'compare': element (0010,0021) not found"},
        {"unknown private tag", DcmTagKey(0x0009, 0x1001), none, -1, false, false, "*", nullptr, false, kWarn,
         "Attributes<4>: cond 'compare': failed to retrieve element value of (0009,1001) "
         "(Invalid VR)"},
        {"bad regex is false, never negated", DCM_Modality, none, -1, false, true, "([", nullptr, false, -1, ""},
        {"working item missing", DCM_PatientID, kOtherIds, 0, false, false, "*", nullptr, false, kWarn,
         "Attributes<4>: cond 'compare': failed to find working item - action failed "
         "(Illegal parameter)"},
    });
    // The regular-expression error is logged with the library's message.
    auto dataset = LoadSampleDataset("CT_small.dcm");
    // This case is checked on its own because the warning carries the regex library's message,
    // which the table cannot give as exact text; Contains matches only the known prefix.
    DcmAttributeConditionCompare condition;
    condition.setTagKey(DCM_Modality);
    condition.setIsRegex(true);
    condition.setMatch("([");
    LogCapture capture;
    EXPECT_FALSE(condition.check(4, dataset.get(), "A", "B"));
    EXPECT_TRUE(capture.Contains(kWarn, "Regular expression error (")) << capture.Dump();
}

TEST(ConditionAETitle, Table)
{
    // Sending-AE conditions compare against the calling title MODALITY1 and receiving-AE
    // conditions against the called title ROUTER. An empty wildcard pattern does not match
    // MODALITY1, but an empty regex matches because it is searched for.
    struct {
        bool receiving;
        const char* match;
        bool isregex;
        bool istrue;
        bool expected;
    } const cases[] = {
        {false, "MOD*", false, true, true}, // calling MODALITY1
        {true, "MOD*", false, true, false}, // called ROUTER
        {true, "ROUTER", false, true, true},   {true, "ROUTER", false, false, false},
        {false, "^MOD.*1$", true, true, true}, {false, "modality1", false, true, false},
        {false, "", false, true, false},       {false, "", true, true, true}, // an empty expression matches everything
        {false, "[", true, false, false}, // a bad expression is false, never negated
        {true, "[", true, true, false},
    };
    auto dataset = LoadSampleDataset("CT_small.dcm");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.receiving ? "receiving " : "sending ") << c.match
                                        << (c.isregex ? " (regex)" : "") << (c.istrue ? "" : " (negated)"));
        // Holding the condition through the base class means setIsRegex, setIsTrue and check are
        // reached the same way the rule list reaches them.
        std::unique_ptr<DcmAttributeCondition> condition;
        if (c.receiving) {
            auto r = std::make_unique<DcmAttributeConditionReceivingAE>();
            r->setMatch(c.match);
            condition = std::move(r);
        } else {
            auto s = std::make_unique<DcmAttributeConditionSendingAE>();
            s->setMatch(c.match);
            condition = std::move(s);
        }
        condition->setIsRegex(c.isregex);
        condition->setIsTrue(c.istrue);
        // Each case is checked twice: the second call passes a null dataset and must give the same
        // result.
        EXPECT_EQ(condition->check(0, dataset.get(), "MODALITY1", "ROUTER"), c.expected)
            << c.receiving << " " << c.match;
        // The dataset is not looked at.
        EXPECT_EQ(condition->check(0, nullptr, "MODALITY1", "ROUTER"), c.expected);
    }
}

// Types 0 and 1 reject a null dataset. An empty calling title is rejected by every type except 3,
// and an empty called title by every type except 2. Only the combinations that must throw are run.
TEST(ConditionCheck, BadArgumentsThrow)
{
    auto dataset = LoadSampleDataset("CT_small.dcm");
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        auto condition = DcmAttributeConditionFactory::create(0, static_cast<DcmAttributeCondition::Type>(type));
        const bool usesDataset = type <= 1;
        struct {
            DcmDataset* dataset;
            const char* calling;
            const char* called;
            bool throws;
        } const calls[] = {
            {nullptr, "A", "B", usesDataset},
            {dataset.get(), "", "B", type != 3},
            {dataset.get(), "A", "", type != 2},
        };
        for (const auto& call : calls) {
            if (!call.throws)
                continue;
            try {
                condition->check(0, call.dataset, call.calling, call.called);
                // This line is reached only if check returned instead of throwing.
                ADD_FAILURE() << type;
            } catch (const ConditionException& e) {
                EXPECT_STREQ(e.what(), "invalid parameter");
            }
        }
    }
}

// Every known type from 0 to 3 comes back non-null, reports its own type, and starts with istrue
// set and isregex cleared.
TEST(ConditionFactory, CreateAndUnknownTypes)
{
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        auto condition = DcmAttributeConditionFactory::create(0, static_cast<DcmAttributeCondition::Type>(type));
        EXPECT_TRUE(condition);
        if (!condition)
            continue;
        EXPECT_EQ(condition->getType(), type);
        EXPECT_TRUE(condition->isTrue());
        EXPECT_FALSE(condition->isRegex());
    }
    LogCapture capture;
    // Type 4 lies outside the known range: create returns null and logs an error tagged with
    // association number 9, and load with a null node fails in the same way.
    EXPECT_FALSE(DcmAttributeConditionFactory::create(9, static_cast<DcmAttributeCondition::Type>(4)));
    EXPECT_TRUE(capture.Has(kError, "Attributes<9>: unknown condition type (skip creation of "
                                    "attribute condition)"));
    EXPECT_FALSE(DcmAttributeConditionFactory::load(9, DcmAttributeCondition::Exists, nullptr));
    EXPECT_TRUE(capture.Has(kError, "Attributes<9>: invalid condition xml node (skip condition)"));
}

} // namespace
