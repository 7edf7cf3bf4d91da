// The attribute action dialog's logic: the checks of OK in their order with their questions, and
// the values written into new and existing actions (as router.xml would hold them).

#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

#include "configurator/core/dialogs/AttributeActionDlgLogic.h"
#include "FakeCheckPrompt.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"

using namespace Telvane;
using Action = Dicom::DcmAttributeAction;

namespace {

using TestSupport::FakeCheckPrompt;

// The expected entries carry "question: " or "error: " in front, which tells apart the prompts
// that wait for an answer from plain error messages.
const std::string kEmptyAdd =
    "question: The action will add an empty attribute (data element). This may result in an violation of the "
    "DICOM standard depending on the object definition (IOD), e.g. for data elements of type 1. Do you want to "
    "continue?";
// The limit for VR LO is 64 characters; the 70-character cases below exceed it.
const std::string kLongAdd =
    "question: The value of the inserted attribute is longer than allowed for VR=LO (allowed: 64). The value "
    "will be truncated to the allowed length. Do you want to continue?";
const std::string kEmptyReplace = "question: The action will replace the data element with an empty string. Continue?";

// A valid action of the type on PatientID (0010,0020), with its form filled.
AttributeActionValues Valid(int type)
{
    // Every type's own field is filled, so a case only has to break the one field it tests and the
    // remaining checks pass.
    AttributeActionValues v;
    v.type = type;
    v.tagGroup = 0x0010;
    v.tagElement = 0x0020;
    v.addValue = "ADDED";
    v.prefixValue = "PRE-";
    v.suffixValue = "-SUF";
    v.replaceString.value = "ANON";
    v.replaceTag.group = 0x0020;
    v.replaceTag.element = 0x000d;
    return v;
}

// Writes the action into one `action` element and prints it as a single line; `save` itself must
// succeed.
std::string Saved(const Action& action)
{
    TiXmlElement node("action");
    EXPECT_TRUE(action.save(&node));
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

TEST(AttributeActionFormTest, OkChecksInOrder)
{
    // `answers` is consumed in order by the yes/no questions; `shown` is every message that was
    // displayed, in order.
    struct Case {
        std::string name;
        int type;
        std::function<void(AttributeActionValues&)> change;
        std::deque<bool> answers;
        bool pass;
        std::vector<std::string> shown;
    };
    const std::string badTag = "error: Please, enter a valid attribute tag.";
    const Case cases[] = {
        {"valid delete", Action::Delete, {}, {}, true, {}},
        {"tag (0000,0000)", Action::Delete, [](auto& v) { v.tagGroup = v.tagElement = 0; }, {}, false, {badTag}},
        {"tag (ffff,ffff)", Action::NewUID, [](auto& v) { v.tagGroup = v.tagElement = 0xffff; }, {}, false, {badTag}},
        {"unknown public tag", Action::Delete, [](auto& v) { v.tagElement = 0x0011; }, {}, true, {}},
        {"the tag before the form",
         Action::Prefix,
         [](auto& v) {
             // The tag and the prefix are both wrong, yet only the tag error is shown: the tag is
             // checked first and the check stops there.
             v.tagGroup = v.tagElement = 0;
             v.prefixValue.clear();
         },
         {},
         false,
         {badTag}},
        {"convert to UTF8 skips the tag checks",
         Action::ConvertToUtf8,
         [](auto& v) {
             // For UTF-8 conversion, neither a zero tag nor sequence item 0 stops OK.
             v.tagGroup = v.tagElement = 0;
             v.inSequence = true;
             v.seqGroup = 0x0010;
             v.item = 0;
         },
         {},
         true,
         {}},
        {"sequence tag of another VR",
         Action::Delete,
         [](auto& v) {
             // PatientName (0010,0010) is a valid tag but not a sequence, so it is refused as a
             // sequence tag.
             v.inSequence = true;
             v.seqGroup = 0x0010;
             v.seqElement = 0x0010;
         },
         {},
         false,
         {"error: Please, enter a valid sequence tag."}},
        {"private sequence tag",
         Action::Delete,
         [](auto& v) {
             // A private element is accepted as a sequence tag, matching `IsValidSequenceTag`.
             v.inSequence = true;
             v.seqGroup = 0x0009;
             v.seqElement = 0x1001;
         },
         {},
         true,
         {}},
        {"sequence item 0",
         Action::Delete,
         [](auto& v) {
             v.inSequence = true;
             v.seqGroup = 0x0008;
             v.seqElement = 0x1115;
             v.item = 0;
         },
         {},
         false,
         {"error: Please, enter a sequence item (1-999)."}},
        {"sequence fields unused without the box",
         Action::Delete,
         [](auto& v) {
             // Without the sequence box, an invalid sequence tag and item 0 are ignored.
             v.seqGroup = 0x0010;
             v.item = 0;
         },
         {},
         true,
         {}},
        {"empty add, No", Action::Add, [](auto& v) { v.addValue.clear(); }, {false}, false, {kEmptyAdd}},
        {"empty add, Yes", Action::Add, [](auto& v) { v.addValue.clear(); }, {true}, true, {kEmptyAdd}},
        {"70 characters for LO, No",
         Action::Add,
         [](auto& v) { v.addValue = std::string(70, 'x'); },
         {false},
         false,
         {kLongAdd}},
        {"70 characters for LO, Yes",
         Action::Add,
         [](auto& v) { v.addValue = std::string(70, 'x'); },
         {true},
         true,
         {kLongAdd}},
        {"64 characters (two bytes each) for LO",
         Action::Add,
         [](auto& v) {
             // 64 two-byte characters make 128 bytes yet pass with no question, while 70 ASCII
             // characters do not, so the limit counts characters rather than bytes.
             v.addValue.clear();
             for (int i = 0; i < 64; ++i)
                 v.addValue += "\xC3\xA9";
         },
         {},
         true,
         {}},
        {"empty prefix",
         Action::Prefix,
         [](auto& v) { v.prefixValue.clear(); },
         {},
         false,
         {"error: Please, add a prefix."}},
        {"empty suffix",
         Action::Suffix,
         [](auto& v) { v.suffixValue.clear(); },
         {},
         false,
         {"error: Please, add a suffix."}},
        {"empty replacement, No",
         Action::ReplaceFromString,
         [](auto& v) { v.replaceString.value.clear(); },
         {false},
         false,
         {kEmptyReplace}},
        {"empty replacement, Yes, no expression",
         Action::ReplaceFromString,
         [](auto& v) {
             // The Yes answer lets the check go on to the expression, whose absence then fails OK
             // after the question has been shown.
             v.replaceString.value.clear();
             v.replaceString.useExpression = true;
         },
         {true},
         false,
         {kEmptyReplace, "error: Please, add a regular expression."}},
        {"expression off: its field unused", Action::ReplaceFromString, {}, {}, true, {}},
        {"source tag (0000,0000)",
         Action::ReplaceFromSource,
         [](auto& v) { v.replaceTag.group = v.replaceTag.element = 0; },
         {},
         false,
         {"error: Please, enter a valid source attribute tag."}},
        {"source sequence of another VR",
         Action::ReplaceFromSource,
         [](auto& v) {
             // PatientID (0010,0020) is not a sequence, so the source sequence check refuses it.
             v.replaceTag.inSequence = true;
             v.replaceTag.seqGroup = 0x0010;
             v.replaceTag.seqElement = 0x0020;
         },
         {},
         false,
         {"error: Please, enter a valid source sequence tag."}},
        {"source item 0",
         Action::ReplaceFromSource,
         [](auto& v) {
             v.replaceTag.inSequence = true;
             v.replaceTag.seqGroup = 0x0010;
             v.replaceTag.seqElement = 0x1002;
             v.replaceTag.item = 0;
         },
         {},
         false,
         {"error: Please, enter a valid source sequence item (1-999)."}},
        {"source expression missing",
         Action::ReplaceFromSource,
         [](auto& v) { v.replaceTag.useSourceExpression = true; },
         {},
         false,
         {"error: Please, add a regular expression for the source attribute value."}},
        {"replacement expression missing",
         Action::ReplaceFromSource,
         [](auto& v) { v.replaceTag.useReplaceExpression = true; },
         {},
         false,
         {"error: Please, add a regular expression for the replacement."}},
        {"clear all with count 0",
         Action::Clear,
         [](auto& v) {
             // With `all` set, the count is not checked at all.
             v.clear.all = true;
             v.clear.count = 0;
         },
         {},
         true,
         {}},
        {"clear count 0",
         Action::Clear,
         [](auto& v) { v.clear.count = 0; },
         {},
         false,
         {"error: Please, enter a count value greater than zero."}},
        {"clear count 70000",
         Action::Clear,
         [](auto& v) { v.clear.count = 70000; },
         {},
         false,
         {"error: Please, enter a count value smaller than 65536."}},
        {"clear count 65535", Action::Clear, [](auto& v) { v.clear.count = 65535; }, {}, true, {}},
        {"zeros length 0",
         Action::LeadingZeros,
         [](auto& v) { v.zerosLength = 0; },
         {},
         false,
         {"error: Please, enter a length greater than 0."}},
    };
    // Each case starts from `Valid`, applies its change and queues its answers, so a pass or
    // failure can come only from the changed fields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributeActionValues values = Valid(c.type);
        if (c.change)
            c.change(values);
        FakeCheckPrompt prompt;
        prompt.answers = c.answers;
        EXPECT_EQ(CheckActionValues(values, prompt), c.pass);
        EXPECT_EQ(prompt.shown, c.shown);
    }
}

TEST(AttributeActionFormTest, NewActionsHoldTheValues)
{
    struct Case {
        std::string name;
        int type;
        std::function<void(AttributeActionValues&)> change;
        std::string xml;
    };
    const Case cases[] = {
        {"add", Action::Add, [](auto& v) { v.description = "d\xC3\xA9"; },
         "<action type=\"0\" description=\"d\xC3\xA9\" tagkey=\"00100020\" seqkey=\"ffffffff\" seqitem=\"0\" "
         "tagvalue=\"ADDED\" />"},
        {"add in item 1 of a sequence: stored as 1", Action::Add,
         [](auto& v) {
             v.inSequence = true;
             v.seqGroup = 0x0008;
             v.seqElement = 0x1115;
             v.item = 1;
         },
         R"x(<action type="0" description="" tagkey="00100020" seqkey="00081115" seqitem="1" tagvalue="ADDED" />)x"},
        {"prefix",
         Action::Prefix,
         {},
         R"x(<action type="1" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" prefix="PRE-" />)x"},
        {"suffix",
         Action::Suffix,
         {},
         R"x(<action type="2" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" prefix="-SUF" />)x"},
        {"replace from string", Action::ReplaceFromString,
         [](auto& v) {
             v.replaceString.useExpression = true;
             v.replaceString.expression = "(\\d+)";
         },
         R"x(<action type="3" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" sourcestring="ANON" regexreplace="(\d+)" useregexreplace="true" />)x"},
        {"replace from tag in item 1 of a sequence", Action::ReplaceFromSource,
         [](auto& v) {
             auto& f = v.replaceTag;
             f.inSequence = true;
             f.seqGroup = 0x0010;
             f.seqElement = 0x1002;
             f.item = 1;
             f.useSourceExpression = true;
             f.sourceExpression = "^(\\d{3})";
             f.format = "X$1";
             // The replacement expression is still written while its use is switched off, as
             // `useregexreplace="false"` in the expected XML shows.
             f.replaceExpression = "kept while off";
         },
         R"x(<action type="4" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" sourcetag="0020000d" sourceseq="00101002" sourceseqitem="1" regexsource="^(\d{3})" replacesource="X$1" useregexsource="true" regexreplace="kept while off" useregexreplace="false" />)x"},
        {"replace from tag outside a sequence", Action::ReplaceFromSource,
         [](auto& v) {
             // With the source sequence box off, the stored source sequence becomes ffffffff and
             // the item 0, whatever the fields hold.
             v.replaceTag.seqGroup = 0x0010;
             v.replaceTag.seqElement = 0x1002;
             v.replaceTag.item = 3;
         },
         R"x(<action type="4" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" sourcetag="0020000d" sourceseq="ffffffff" sourceseqitem="0" regexsource="" replacesource="" useregexsource="false" regexreplace="" useregexreplace="false" />)x"},
        {"delete",
         Action::Delete,
         {},
         R"x(<action type="5" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" />)x"},
        {"clear all: start 0, count to the end", Action::Clear,
         [](auto& v) {
             // Clear all writes start 0 and the largest unsigned 64-bit count, ignoring the start
             // and count that were entered.
             v.clear.all = true;
             v.clear.start = 4;
             v.clear.count = 5;
         },
         R"x(<action type="6" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" start="0" count="18446744073709551615" />)x"},
        {"clear a stretch", Action::Clear, [](auto& v) { v.clear.start = 2; },
         R"x(<action type="6" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" start="2" count="3" />)x"},
        {"new UID",
         Action::NewUID,
         {},
         R"x(<action type="7" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" />)x"},
        {"leading zeros",
         Action::LeadingZeros,
         {},
         R"x(<action type="8" description="" tagkey="00100020" seqkey="ffffffff" seqitem="0" count="8" />)x"},
        {"convert to UTF8: the tag as read", Action::ConvertToUtf8, [](auto& v) { v.tagGroup = v.tagElement = 0; },
         R"x(<action type="9" description="" tagkey="00000000" seqkey="ffffffff" seqitem="0" />)x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributeActionValues values = Valid(c.type);
        if (c.change)
            c.change(values);
        const auto action = CreateActionFromValues(values);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getType(), c.type);
        EXPECT_EQ(Saved(*action), c.xml);
    }
    // Type 10 matches no action, so no object is created.
    AttributeActionValues unknown;
    unknown.type = 10;
    EXPECT_EQ(CreateActionFromValues(unknown), nullptr);
}

TEST(AttributeActionFormTest, ClearedSequenceBoxesResetAnExistingAction)
{
    // The existing action starts with a sequence, a source sequence and their items set; the store
    // below must clear all of them.
    Dicom::DcmAttributeActionReplaceFromSource action;
    action.setDescription("old");
    action.setSeqKey(DCM_ReferencedStudySequence);
    action.setSeqItem(2);
    action.setSourceSeqKey(DCM_OtherPatientIDsSequence);
    action.setSourceSeqItem(1);

    // `Valid` leaves both sequence boxes off, so storing resets the sequence keys to ffffffff and
    // the items to 0, and replaces the description.
    AttributeActionValues values = Valid(Action::ReplaceFromSource);
    values.description = "new";
    StoreActionValues(values, action);
    EXPECT_EQ(
        Saved(action),
        R"x(<action type="4" description="new" tagkey="00100020" seqkey="ffffffff" seqitem="0" sourcetag="0020000d" sourceseq="ffffffff" sourceseqitem="0" regexsource="" replacesource="" useregexsource="false" regexreplace="" useregexreplace="false" />)x");
}

} // namespace
