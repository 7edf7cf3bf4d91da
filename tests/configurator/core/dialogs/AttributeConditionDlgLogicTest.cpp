// The attribute condition dialog's logic: the type names, the enabling by type, the checks of
// OK in their order, what an existing condition shows, and the values written into new and
// existing conditions (as router.xml would hold them).

#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

#include "configurator/core/dialogs/AttributeConditionDlgLogic.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "Dicom/core/DcmUtils.h"
#include "FakeCheckPrompt.h"

using namespace Telvane;
using Condition = Dicom::DcmAttributeCondition;
using TestSupport::FakeCheckPrompt;

namespace {

// Saves the condition into a fresh "condition" element and prints it with TinyXML's stream
// printing, which leaves out line breaks and indentation. The result is one line, so tests can
// compare whole XML strings. A failing save is recorded as a test failure, but whatever was
// printed is still returned.
std::string Saved(const Condition& condition)
{
    TiXmlElement node("condition");
    EXPECT_TRUE(condition.save(&node));
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// Valid values of the type on Modality (0008,0060).
AttributeConditionValues Valid(int type)
{
    // Every case built on this passes OK for types 0 to 3: tag (0008,0060) is a valid tag and "CT"
    // is a non-empty pattern. The fields not set here keep the defaults of
    // AttributeConditionValues.
    AttributeConditionValues v;
    v.type = type;
    v.tagGroup = 0x0008;
    v.tagElement = 0x0060;
    v.pattern = "CT";
    return v;
}

// A condition type that no class of the library has.
struct StrangeCondition : Condition {
    bool check(AssociationNumber, DcmDataset*, const std::string&, const std::string&) const override { return false; }
    Type getType() const override { return static_cast<Type>(7); }
    bool load(TiXmlNode*) override { return true; }
    bool save(TiXmlNode*) const override { return true; }
};

// Runs from -1 to 4 and maps each type to expected[type + 1]; for example, 2 gives expected[3],
// "Sending AE". Both ends fall outside the four known types and must give "Unknown Type".
TEST(AttributeConditionFormTest, TypeNames)
{
    const std::vector<std::string> expected = {"Unknown Type", "Tag exists",   "Tag matches",
                                               "Sending AE",   "Receiving AE", "Unknown Type"};
    for (int type = -1; type <= 4; ++type)
        EXPECT_EQ(ConditionTypeName(type), expected[static_cast<size_t>(type + 1)]) << type;
}

TEST(AttributeConditionFormTest, FieldStatesByType)
{
    // description, istrue, isregex, pattern, tag, "In sequence", sequence fields, Test, OK
    struct Case {
        int type;
        bool inSequence;
        ConditionControlStates states;
    };
    // For unknown types (-1 and 7), only Test stays enabled. "Tag exists" (0) disables isregex,
    // pattern and Test. For types 0 and 1, the sequence fields follow inSequence. The AE types (2
    // and 3) disable the tag fields and the sequence box even with inSequence set.
    const Case cases[] = {
        {-1, true, {false, false, false, false, false, false, false, true, false}},
        {7, false, {false, false, false, false, false, false, false, true, false}},
        {0, false, {true, true, false, false, true, true, false, false, true}},
        {0, true, {true, true, false, false, true, true, true, false, true}},
        {1, false, {true, true, true, true, true, true, false, true, true}},
        {1, true, {true, true, true, true, true, true, true, true, true}},
        {2, true, {true, true, true, true, false, false, false, true, true}},
        {3, true, {true, true, true, true, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.inSequence ? " in sequence" : ""));
        // The states are compared control by control, so a failure names the control whose state
        // is wrong.
        const ConditionControlStates s = ConditionFieldStates(c.type, c.inSequence);
        const ConditionControlStates& e = c.states;
        EXPECT_EQ(s.description, e.description);
        EXPECT_EQ(s.isTrue, e.isTrue);
        EXPECT_EQ(s.isRegex, e.isRegex);
        EXPECT_EQ(s.pattern, e.pattern);
        EXPECT_EQ(s.tagFields, e.tagFields);
        EXPECT_EQ(s.sequenceBox, e.sequenceBox);
        EXPECT_EQ(s.sequenceFields, e.sequenceFields);
        EXPECT_EQ(s.test, e.test);
        EXPECT_EQ(s.ok, e.ok);
    }
}

// Some cases break two rules at once; the expected message shows which check runs first. Type 4 is
// rejected with the same text as -1.
TEST(AttributeConditionFormTest, OkChecksInOrder)
{
    struct Case {
        std::string name;
        AttributeConditionValues values;
        std::string shown; // empty: accepted
    };
    // Starts from the valid values of the type and applies one change. It is a generic lambda, so
    // each case's own lambda type is accepted.
    const auto with = [](int type, auto change) {
        AttributeConditionValues v = Valid(type);
        change(v);
        return v;
    };
    const std::vector<Case> cases = {
        {"no type", with(-1, [](auto&) {}), "error: Select a condition type."},
        {"type out of range", with(4, [](auto&) {}), "error: Select a condition type."},
        {"matches: empty pattern before the tag",
         with(1,
              [](auto& v) {
                  // The pattern is empty and the tag is (0000,0000), yet the pattern message is
                  // expected. For "Tag matches", the pattern is checked before the tag.
                  v.pattern.clear();
                  v.tagGroup = 0;
                  v.tagElement = 0;
              }),
         "error: Please, enter a pattern to be matched with the attribute value."},
        {"exists: tag (0000,0000)",
         with(0,
              [](auto& v) {
                  v.tagGroup = 0;
                  v.tagElement = 0;
              }),
         "error: Please, enter a valid attribute tag."},
        {"matches: tag (ffff,ffff)",
         with(1,
              [](auto& v) {
                  v.tagGroup = 0xffff;
                  v.tagElement = 0xffff;
              }),
         "error: Please, enter a valid attribute tag."},
        {"exists: pattern not needed", with(0, [](auto& v) { v.pattern.clear(); }), ""},
        {"public non-SQ sequence tag",
         with(0,
              [](auto& v) {
                  // With the box ticked, (0010,0010) is rejected as a sequence tag. The next case
                  // shows the same tag and item 0 are not looked at once the box is clear.
                  v.inSequence = true;
                  v.seqGroup = 0x0010;
                  v.seqElement = 0x0010;
              }),
         "error: Please, enter a valid sequence tag."},
        {"the same sequence tag with the box clear",
         with(1,
              [](auto& v) {
                  v.inSequence = false;
                  v.seqGroup = 0x0010;
                  v.seqElement = 0x0010;
                  v.item = 0;
              }),
         ""},
        {"private sequence, item 0",
         with(1,
              [](auto& v) {
                  v.inSequence = true;
                  // The private tag (0009,1001) gets past the sequence tag check, since the
                  // message expected is the item one. Item 0 is below the range 1-999.
                  v.seqGroup = 0x0009;
                  v.seqElement = 0x1001;
                  v.item = 0;
              }),
         "error: Please, enter a sequence item (1-999)."},
        {"SQ sequence, item 1",
         with(0,
              [](auto& v) {
                  v.inSequence = true;
                  v.seqGroup = 0x0010;
                  v.seqElement = 0x1002;
                  v.item = 1;
              }),
         ""},
        {"sending AE: empty pattern", with(2, [](auto& v) { v.pattern.clear(); }),
         "error: Please, enter a pattern to be matched with the AE title."},
        {"receiving AE: empty pattern", with(3, [](auto& v) { v.pattern.clear(); }),
         "error: Please, enter a pattern to be matched with the AE title."},
        {"AE: tag and sequence not looked at",
         with(3,
              [](auto& v) {
                  v.tagGroup = 0;
                  v.tagElement = 0;
                  v.inSequence = true;
                  v.item = 0;
              }),
         ""},
        {"matches: valid", Valid(1), ""},
    };
    // Each case gets a fresh prompt. Acceptance must return true with nothing shown; a rejection
    // must show exactly one message, so checking stops at the first failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheckPrompt prompt;
        EXPECT_EQ(CheckConditionValues(c.values, prompt), c.shown.empty());
        EXPECT_EQ(prompt.shown, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    }
}

TEST(AttributeConditionFormTest, StoresWhatTheTypeUses)
{
    // One set of values is reused for every type, with only the type changed. The non-ASCII
    // description must reach the attribute unchanged.
    AttributeConditionValues v = Valid(0);
    v.description = "Modalität";
    v.isTrue = false;
    v.isRegex = true;
    v.inSequence = true;
    v.seqGroup = 0x0010;
    v.seqElement = 0x1002;
    v.item = 1;
    struct Case {
        int type;
        std::string xml;
    };
    // isregex is stored for every type, the pattern of "Tag exists" and the tag of the AE types
    // are not; the item is the typed number.
    const Case cases[] = {
        {0, "<condition type=\"0\" description=\"Modalität\" istrue=\"false\" isregex=\"true\" tagkey=\"00080060\" "
            "seqkey=\"00101002\" seqitem=\"1\" />"},
        {1, "<condition type=\"1\" description=\"Modalität\" istrue=\"false\" isregex=\"true\" tagkey=\"00080060\" "
            "seqkey=\"00101002\" seqitem=\"1\" match=\"CT\" />"},
        {2, "<condition type=\"2\" description=\"Modalität\" istrue=\"false\" isregex=\"true\" match=\"CT\" />"},
        {3, "<condition type=\"3\" description=\"Modalität\" istrue=\"false\" isregex=\"true\" match=\"CT\" />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        v.type = c.type;
        const auto condition = CreateConditionFromValues(v);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(condition->getType(), c.type);
        EXPECT_EQ(Saved(*condition), c.xml);
    }
    // Type -1 produces no condition at all.
    v.type = -1;
    EXPECT_EQ(CreateConditionFromValues(v), nullptr);
}

TEST(AttributeConditionFormTest, ClearingInSequenceStoresNoSequenceAndItemZero)
{
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        // Types 0 and 1 are both created and cast to DcmAttributeConditionElement. A reference
        // dynamic_cast would throw std::bad_cast if either type were not such an element.
        auto condition = Dicom::DcmAttributeConditionFactory::create(0, static_cast<Condition::Type>(type));
        auto& element = dynamic_cast<Dicom::DcmAttributeConditionElement&>(*condition);
        element.setSeqKey(DCM_OtherPatientIDsSequence);
        element.setSeqItem(2);
        // A set sequence key makes the shown values tick "In sequence" and carry item 2.
        AttributeConditionValues v = ConditionValuesOf(*condition);
        EXPECT_TRUE(v.inSequence);
        EXPECT_EQ(v.item, 2);
        v.inSequence = false;
        v.tagGroup = 0x0010;
        v.tagElement = 0x0020;
        // Clearing the box must reset the sequence key to kNoTagKey and the item to 0, while the
        // new tag (0010,0020) is stored as DCM_PatientID.
        StoreConditionValues(v, *condition);
        EXPECT_EQ(element.getSeqKey(), Dicom::kNoTagKey);
        EXPECT_EQ(element.getSeqItem(), 0);
        EXPECT_EQ(element.getTagKey(), DCM_PatientID);
    }
}

TEST(AttributeConditionFormTest, WhatAnExistingConditionShows)
{
    Dicom::DcmAttributeConditionExists exists;
    exists.setTagKey(DCM_PatientID);
    exists.setIsRegex(true); // meaningless for "Tag exists": shown clear
    exists.setIsTrue(false);
    exists.setDescription("no ID");
    // With no sequence key set, the box shows clear, but the item shows 1 rather than the 0 a
    // cleared box stores.
    AttributeConditionValues v = ConditionValuesOf(exists);
    EXPECT_EQ(v.type, 0);
    EXPECT_EQ(v.description, "no ID");
    EXPECT_FALSE(v.isTrue);
    EXPECT_FALSE(v.isRegex);
    EXPECT_EQ(v.tagGroup, 0x0010);
    EXPECT_EQ(v.tagElement, 0x0020);
    EXPECT_FALSE(v.inSequence);
    EXPECT_EQ(v.item, 1);

    // Unlike "Tag exists", a sending-AE condition keeps isRegex as stored, and its pattern comes
    // from the match.
    Dicom::DcmAttributeConditionSendingAE sending;
    sending.setIsRegex(true);
    sending.setMatch("^MOD");
    v = ConditionValuesOf(sending);
    EXPECT_EQ(v.type, 2);
    EXPECT_TRUE(v.isRegex);
    EXPECT_EQ(v.pattern, "^MOD");

    const StrangeCondition strange;
    // An unknown type shows as -1, and the description is replaced by an error text.
    v = ConditionValuesOf(strange);
    EXPECT_EQ(v.type, -1);
    EXPECT_EQ(v.description, "ERROR: unknown condition type");
}

TEST(AttributeConditionFormTest, EditingUnchangedKeepsTheCondition)
{
    // This one node carries every attribute any type reads. Each type loads what it uses and must
    // save back exactly what it had after a trip through show, check and store.
    TiXmlElement node("condition");
    node.SetAttribute("description", "matches in item 3");
    node.SetAttribute("istrue", "false");
    node.SetAttribute("isregex", "true");
    node.SetAttribute("tagkey", "00100020");
    node.SetAttribute("seqkey", "00101002");
    node.SetAttribute("seqitem", "3");
    node.SetAttribute("match", "^A.*");
    for (int type = 0; type < kConditionTypeCount; ++type) {
        SCOPED_TRACE(type);
        auto condition = Dicom::DcmAttributeConditionFactory::load(0, static_cast<Condition::Type>(type), &node);
        ASSERT_NE(condition, nullptr);
        if (type == Condition::Exists)
            condition->setIsRegex(false); // the dialog shows and stores it clear
        const std::string before = Saved(*condition);
        const AttributeConditionValues v = ConditionValuesOf(*condition);
        FakeCheckPrompt prompt;
        // Values read from an existing condition must pass OK as they are; for example, item 3 is
        // within 1-999.
        EXPECT_TRUE(CheckConditionValues(v, prompt));
        StoreConditionValues(v, *condition);
        EXPECT_EQ(Saved(*condition), before);
    }
}

} // namespace
