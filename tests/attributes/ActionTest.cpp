// The action types: one table per type on pydicom's CT_small, the working item, the factory.

#include "AttributeTestSupport.h"
#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "Dicom/attributes/actions/DcmAttributeActionLeadingZeros.h"
#include "Dicom/attributes/actions/DcmAttributeActionNewUID.h"
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "Dicom/attributes/actions/DcmAttributeActionSuffix.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"
#include "common/UidRoot.h"

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <tinyxml.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;
using namespace Dicom;

namespace {

// Nested cases rely on its two items: PatientID ABCD1234 in the first and 1234ABCD in the second,
// and TypeOfPatientID TEXT in both, as the expectations below show.
const DcmTagKey kOtherIds = DCM_OtherPatientIDsSequence; // (0010,1002): 2 items in CT_small
// Cases that name it as the working sequence find it made at the top level afterwards.
const DcmTagKey kStudySeq = DCM_ReferencedStudySequence; // absent in CT_small

struct LogLine {
    int level;
    std::string text;
};

// One row of an action table. make builds a fresh action on each call, prepare edits the sample
// before the run, result is the expected return of process, and check runs further tests on the
// dataset afterwards.
struct ActionCase {
    std::string name;
    std::function<std::unique_ptr<DcmAttributeAction>()> make;
    std::function<void(DcmDataset&)> prepare; // optional
    bool result;
    std::vector<LogLine> logs;                             // each logged exactly so
    // Compared through Value: "<missing>" is expected for an absent element and "" for one that is
    // present without a value.
    std::vector<std::pair<DcmTagKey, std::string>> values; // top-level values afterwards
    std::function<void(DcmDataset&)> check = {};           // optional
};

// Runs each case on a fresh CT_small with operation number 7.
void RunCases(const std::vector<ActionCase>& cases, const std::string& sample = "CT_small.dcm")
{
    // Every case gets its own dataset and action, so no case sees what an earlier one changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataset = LoadSampleDataset(sample);
        if (c.prepare)
            c.prepare(*dataset);
        const auto action = c.make();
        // The capture starts after prepare and make, so only lines logged during process are
        // matched; on any failed expectation the whole capture is dumped.
        LogCapture capture;
        // Operation number 7 is the reason every expected text begins with Attributes<7>.
        EXPECT_EQ(action->process(7, dataset.get()), c.result) << capture.Dump();
        // Each listed line must be present, but other lines are allowed, so an empty list checks
        // nothing about the log.
        for (const auto& line : c.logs)
            EXPECT_TRUE(capture.Has(line.level, line.text)) << line.text << "\n" << capture.Dump();
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(Value(dataset.get(), key), value) << key.toString();
        if (c.check)
            c.check(*dataset);
    }
}

// Goes through the setters, so each case also passes their checks. kNoTagKey and -1 are the values
// a factory-made action starts with, meaning no working sequence and no item.
template <class Action>
std::unique_ptr<Action> Make(const DcmTagKey& tag, const DcmTagKey& seq = kNoTagKey, int item = -1)
{
    auto action = std::make_unique<Action>();
    action->setTagKey(tag);
    action->setSeqKey(seq);
    action->setSeqItem(item);
    return action;
}

void Put(DcmItem& item, const DcmTagKey& key, const char* value)
{
    // An ASSERT in a void helper returns only from Put, so a failed put is reported while the
    // calling case goes on.
    ASSERT_TRUE(item.putAndInsertString(key, value).good());
}

TEST(ActionAdd, Table)
{
    // The maker captures its arguments by value and returns a new action on every call, as
    // RunCases needs for a fresh action per case.
    auto add = [](DcmTagKey tag, std::string value, DcmTagKey seq = kNoTagKey, int item = -1) {
        return [=] {
            auto a = Make<DcmAttributeActionAdd>(tag, seq, item);
            a->setTagValue(value);
            return std::unique_ptr<DcmAttributeAction>(std::move(a));
        };
    };
    // Add leaves any top-level element alone, even one without a value, but a copy that exists
    // only inside a nested item does not count, and a top-level element is added. A sequence tag
    // is added empty, whatever the value.
    RunCases({
        {"present",
         add(DCM_PatientName, "X"),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0010,0010) exists - nothing to do"}},
         {{DCM_PatientName, "CompressedSamples^CT1"}}},
        {"present without value",
         add(DCM_AccessionNumber, "X"),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0008,0050) exists - nothing to do"}},
         {{DCM_AccessionNumber, ""}}},
        {"present only in a nested item",
         add(DCM_TypeOfPatientID, "X"),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0010,0022) exists - nothing to do"}},
         {{DCM_TypeOfPatientID, "<missing>"}}},
        {"absent",
         add(DCM_IssuerOfPatientID, "HOSP"),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0010,0021) added"}},
         {{DCM_IssuerOfPatientID, "HOSP"}}},
        {"sequence: empty, the value unused",
         add(kStudySeq, "ignored"),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0008,1110) added"}},
         {},
         [](DcmDataset& ds) { EXPECT_EQ(ItemCount(ds, kStudySeq), 0); }},
        {"into item 2 of a sequence",
         add(DCM_IssuerOfPatientID, "H2", kOtherIds, 2),
         {},
         true,
         {{kInfo, "Attributes<7>: add: (0010,0021) added"}},
         {{DCM_IssuerOfPatientID, "<missing>"}},
         [](DcmDataset& ds) {
             // Item 2 is index 1. The top level, checked above, stays without the element.
             EXPECT_EQ(Value(ItemOf(ds, kOtherIds, 1), DCM_IssuerOfPatientID), "H2");
             // Still two items: addressing an existing item makes none.
             EXPECT_EQ(ItemCount(ds, kOtherIds), 2);
         }},
        {"unreadable number",
         add(DCM_AcquisitionDuration, "abc"),
         {},
         false,
         {{kWarn, "Attributes<7>: add: failed to add (0018,9073) - action failed (Corrupted data)"}},
         {{DCM_AcquisitionDuration, "<missing>"}}},
        {"working item is not a sequence",
         [] {
             // Such a key only comes from a file: setSeqKey refuses it.
             auto a = Make<DcmAttributeActionAdd>(DCM_IssuerOfPatientID, kNoTagKey, 1);
             TiXmlElement node("action");
             // (0010,0010) has VR PN, so the working item cannot be made, and process fails with
             // Invalid VR.
             node.SetAttribute("seqkey", "00100010");
             // loadBase takes the key that setSeqKey would keep out, and reports success.
             EXPECT_TRUE(a->loadBase(&node));
             a->setTagValue("X");
             return std::unique_ptr<DcmAttributeAction>(std::move(a));
         },
         {},
         false,
         {{kWarn, "Attributes<7>: add: failed to create working item - action failed (Invalid VR)"}},
         {{DCM_IssuerOfPatientID, "<missing>"}}},
    });
}

TEST(ActionPrefixSuffix, Table)
{
    auto prefix = [](DcmTagKey tag, std::string text) {
        return [=] {
            auto a = Make<DcmAttributeActionPrefix>(tag);
            a->setPrefix(text);
            return std::unique_ptr<DcmAttributeAction>(std::move(a));
        };
    };
    auto suffix = [](DcmTagKey tag, std::string text) {
        return [=] {
            auto a = Make<DcmAttributeActionSuffix>(tag);
            a->setSuffix(text);
            return std::unique_ptr<DcmAttributeAction>(std::move(a));
        };
    };
    // Prefix changes only the first value of a multi-valued element and suffix only the last:
    // ORIGINAL\PRIMARY\AXIAL becomes XORIGINAL\... or ...\AXIALX. An element found only in a
    // nested item is read there and the result written at the top level, TEXT giving XTEXT while
    // the item keeps TEXT. A result the VR refuses (x128 for Rows) fails and keeps 128.
    RunCases({
        {"prefix",
         prefix(DCM_PatientID, "X-"),
         {},
         true,
         {{kInfo, "Attributes<7>: prefix: (0010,0020) changed"}},
         {{DCM_PatientID, "X-1CT1"}}},
        {"suffix",
         suffix(DCM_PatientID, "-Y"),
         {},
         true,
         {{kInfo, "Attributes<7>: suffix: (0010,0020) changed"}},
         {{DCM_PatientID, "1CT1-Y"}}},
        {"prefix of a multi-valued element changes only the first value",
         prefix(DCM_ImageType, "X"),
         {},
         true,
         {},
         {{DCM_ImageType, "XORIGINAL\\PRIMARY\\AXIAL"}}},
        {"suffix changes only the last value",
         suffix(DCM_ImageType, "X"),
         {},
         true,
         {},
         {{DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIALX"}}},
        {"prefix of an element without value",
         prefix(DCM_AccessionNumber, "A"),
         {},
         true,
         {},
         {{DCM_AccessionNumber, "A"}}},
        {"absent",
         prefix(DCM_IssuerOfPatientID, "X"),
         {},
         true,
         {{kInfo, "Attributes<7>: prefix: element (0010,0021) does not exist - nothing to do"}},
         {{DCM_IssuerOfPatientID, "<missing>"}}},
        {"absent (suffix)",
         suffix(DCM_IssuerOfPatientID, "X"),
         {},
         true,
         {{kInfo, "Attributes<7>: suffix: element (0010,0021) does not exist - nothing to do"}},
         {}},
        {"nested only: the new value goes to the top level",
         prefix(DCM_TypeOfPatientID, "X"),
         {},
         true,
         {},
         {{DCM_TypeOfPatientID, "XTEXT"}},
         [](DcmDataset& ds) { EXPECT_EQ(Value(ItemOf(ds, kOtherIds, 0), DCM_TypeOfPatientID), "TEXT"); }},
        {"unknown private tag",
         prefix(DcmTagKey(0x0009, 0x1001), "X"),
         {},
         false,
         {{kWarn, "Attributes<7>: prefix: failed to retrieve element value of (0009,1001) - "
                  "action failed (Invalid VR)"}},
         {}},
        {"number that no longer parses",
         prefix(DCM_Rows, "x"),
         {},
         false,
         {{kWarn, "Attributes<7>: prefix: failed to apply prefix to (0028,0010) - action "
                  "failed (Corrupted data)"}},
         {{DCM_Rows, "128"}}},
    });
}

TEST(ActionDelete, Table)
{
    auto del = [](DcmTagKey tag, DcmTagKey seq = kNoTagKey, int item = -1) {
        return [=] { return std::unique_ptr<DcmAttributeAction>(Make<DcmAttributeActionDelete>(tag, seq, item)); };
    };
    // Without a working sequence, delete removes the tag at every depth. With item 2, only that
    // item loses it, and the top-level 1CT1 stays. An absent tag is not an error, yet naming the
    // absent sequence still leaves it with one item.
    RunCases({
        {"everywhere, nested items too",
         del(DCM_PatientID),
         {},
         true,
         {{kInfo, "Attributes<7>: delete: element(s) (0010,0020) deleted"}},
         {{DCM_PatientID, "<missing>"}},
         [](DcmDataset& ds) { EXPECT_FALSE(ds.tagExists(DCM_PatientID, OFTrue)); }},
        {"only inside item 2",
         del(DCM_PatientID, kOtherIds, 2),
         {},
         true,
         {},
         {{DCM_PatientID, "1CT1"}},
         [](DcmDataset& ds) {
             EXPECT_EQ(Value(ItemOf(ds, kOtherIds, 0), DCM_PatientID), "ABCD1234");
             EXPECT_EQ(Value(ItemOf(ds, kOtherIds, 1), DCM_PatientID), "<missing>");
         }},
        {"absent tag in an absent sequence",
         del(DCM_IssuerOfPatientID, kStudySeq, 1),
         {},
         true,
         {{kInfo, "Attributes<7>: delete: element (0010,0021) not found - nothing to do"}},
         {},
         [](DcmDataset& ds) { EXPECT_EQ(ItemCount(ds, kStudySeq), 1); }},
    });
}

TEST(ActionClear, Table)
{
    auto clear = [](DcmTagKey tag, uint64_t start, uint64_t count) {
        return [=] {
            auto a = Make<DcmAttributeActionClear>(tag);
            a->setStart(start);
            a->setCount(count);
            return std::unique_ptr<DcmAttributeAction>(std::move(a));
        };
    };
    // The all-ones count is also the default of a new clear action, and clears to the end of the
    // value.
    const uint64_t all = std::numeric_limits<uint64_t>::max();
    auto abcdefg = [](DcmDataset& ds) { Put(ds, DCM_PatientID, "ABCDEFG"); };
    // Worked on ABCDEFG: start 2 with count 3 drops CDE, giving ABFG; start 5 with count 100 is
    // cut at the end, giving ABCDE; start 7 equals the length, so nothing is removed, though a
    // change is still logged; only start 8, past the end, warns. Clearing everything keeps the
    // element with an empty value.
    RunCases({
        {"everything",
         clear(DCM_PatientID, 0, all),
         abcdefg,
         true,
         {{kInfo, "Attributes<7>: clear: (0010,0020) changed"}},
         {{DCM_PatientID, ""}}},
        {"a stretch", clear(DCM_PatientID, 2, 3), abcdefg, true, {}, {{DCM_PatientID, "ABFG"}}},
        {"count past the end", clear(DCM_PatientID, 5, 100), abcdefg, true, {}, {{DCM_PatientID, "ABCDE"}}},
        {"start at the end",
         clear(DCM_PatientID, 7, 1),
         abcdefg,
         true,
         {{kInfo, "Attributes<7>: clear: (0010,0020) changed"}},
         {{DCM_PatientID, "ABCDEFG"}}},
        {"start beyond the end",
         clear(DCM_PatientID, 8, 1),
         abcdefg,
         true,
         {{kWarn, "Attributes<7>: clear: start value greater than value length - nothing to do"}},
         {{DCM_PatientID, "ABCDEFG"}}},
        {"present without value",
         clear(DCM_AccessionNumber, 0, 1),
         {},
         true,
         {{kInfo, "Attributes<7>: clear: element (0008,0050) not found or has no value - "
                  "nothing to do"}},
         {}},
        {"absent",
         clear(DCM_IssuerOfPatientID, 0, 1),
         {},
         true,
         {{kInfo, "Attributes<7>: clear: element (0010,0021) not found or has no value - "
                  "nothing to do"}},
         {{DCM_IssuerOfPatientID, "<missing>"}}},
    });
}

TEST(ActionNewUid, Table)
{
    auto newUid = [](DcmTagKey tag) {
        return [=] { return std::unique_ptr<DcmAttributeAction>(Make<DcmAttributeActionNewUID>(tag)); };
    };
    // A new UID must be exactly 64 characters and begin with the instance UID root and a dot;
    // rfind at position 0 tests the prefix only.
    auto isNewUid = [](const DcmTagKey& key) {
        return [key](DcmDataset& ds) {
            const std::string uid = Value(&ds, key);
            EXPECT_EQ(uid.size(), 64u) << uid;
            EXPECT_EQ(uid.rfind(QUENDRA_INSTANCE_UID_ROOT ".", 0), 0u) << uid;
        };
    };
    // A missing standard element is created, and a target whose VR is not UI only draws a warning,
    // the UID still being written.
    RunCases({
        {"SOP Instance UID",
         newUid(DCM_SOPInstanceUID),
         {},
         true,
         {{kInfo, "Attributes<7>: new uid: (0008,0018) changed"}},
         {},
         isNewUid(DCM_SOPInstanceUID)},
        {"absent tag is created",
         newUid(DCM_SeriesInstanceUID),
         [](DcmDataset& ds) { ds.findAndDeleteElement(DCM_SeriesInstanceUID); },
         true,
         {},
         {},
         isNewUid(DCM_SeriesInstanceUID)},
        {"not UI: warned, still written",
         newUid(DCM_PatientID),
         {},
         true,
         {{kWarn, "Attributes<7>: new uid: target element (0010,0020) is not of VR 'UI'"},
          {kInfo, "Attributes<7>: new uid: (0010,0020) changed"}},
         {},
         isNewUid(DCM_PatientID)},
    });
    // A private element is not warned about; it keeps the VR it has in the dataset.
    auto dataset = LoadSampleDataset("CT_small.dcm");
    LogCapture capture;
    // The element exists in the sample, so it is rewritten with the VR it already has.
    EXPECT_TRUE(Make<DcmAttributeActionNewUID>(DcmTagKey(0x0009, 0x1001))->process(7, dataset.get()));
    EXPECT_FALSE(capture.Contains(kWarn, "is not of VR")) << capture.Dump();
    EXPECT_EQ(Value(dataset.get(), DcmTagKey(0x0009, 0x1001)).size(), 64u);
    // A missing private element cannot be made: the dictionary gives no VR for it.
    EXPECT_FALSE(Make<DcmAttributeActionNewUID>(DcmTagKey(0x0009, 0x10ff))->process(7, dataset.get()));
    // Two runs give two UIDs.
    const std::string first = Value(dataset.get(), DCM_SOPInstanceUID);
    Make<DcmAttributeActionNewUID>(DCM_SOPInstanceUID)->process(7, dataset.get());
    const std::string second = Value(dataset.get(), DCM_SOPInstanceUID);
    Make<DcmAttributeActionNewUID>(DCM_SOPInstanceUID)->process(7, dataset.get());
    EXPECT_NE(second, Value(dataset.get(), DCM_SOPInstanceUID));
}

// The regex settings are applied even when regex use is off, so the disabled and empty cases also
// pass through setRegexReplace.
std::function<std::unique_ptr<DcmAttributeAction>()> FromString(DcmTagKey tag, std::string text, bool useRegex = false,
                                                                std::string regex = "")
{
    return [=] {
        auto a = Make<DcmAttributeActionReplaceFromString>(tag);
        a->setSourceString(text);
        a->setUseRegexReplace(useRegex);
        a->setRegexReplace(regex);
        return std::unique_ptr<DcmAttributeAction>(std::move(a));
    };
}

TEST(ActionReplaceFromString, Table)
{
    auto name = [](const char* value) { return [=](DcmDataset& ds) { Put(ds, DCM_PatientName, value); }; };
    auto noName = [](DcmDataset& ds) { ds.findAndDeleteElement(DCM_PatientName); };
    // With regex on, each match in the old value is replaced by the format, with $1 for the group:
    // AB12CD345 with (\d+) and ID-$1 gives AB, ID-12, CD, ID-345. Without regex, or with an empty
    // expression, which warns, the string replaces the whole value. On an absent target ID-$1 is
    // written as it stands. A pattern that does not compile fails and keeps DOE.
    RunCases({
        {"absent target is created",
         FromString(DCM_PatientName, "ANONYMOUS"),
         noName,
         true,
         {{kDebug, "Attributes<7>: replace from string: element (0010,0010) does not exist (create)"},
          {kDebug, "Attributes<7>: replace from string: ignore replace regex (disabled)"},
          {kInfo, "Attributes<7>: replace from string: (0010,0010) changed"}},
         {{DCM_PatientName, "ANONYMOUS"}}},
        {"present target without regex",
         FromString(DCM_PatientName, "ANONYMOUS"),
         {},
         true,
         {},
         {{DCM_PatientName, "ANONYMOUS"}}},
        {"regex cuts the given name",
         FromString(DCM_PatientName, "", true, "\\^.*"),
         name("DOE^JOHN"),
         true,
         {},
         {{DCM_PatientName, "DOE"}}},
        {"regex with group references",
         FromString(DCM_PatientID, "ID-$1", true, "(\\d+)"),
         [](DcmDataset& ds) { Put(ds, DCM_PatientID, "AB12CD345"); },
         true,
         {},
         {{DCM_PatientID, "ABID-12CDID-345"}}},
        {"regex enabled but empty",
         FromString(DCM_PatientName, "ANON", true, ""),
         name("DOE^JOHN"),
         true,
         {{kWarn, "Attributes<7>: replace from string: ignore replace regex (empty expression)"}},
         {{DCM_PatientName, "ANON"}}},
        {"regex on an absent target: the format is written literally",
         FromString(DCM_PatientName, "ID-$1", true, "(\\d+)"),
         noName,
         true,
         {{kDebug, "Attributes<7>: replace from string: element (0010,0010) does not exist (create)"}},
         {{DCM_PatientName, "ID-$1"}}},
        {"regex that does not compile",
         FromString(DCM_PatientName, "X", true, "(["),
         name("DOE"),
         false,
         {},
         {{DCM_PatientName, "DOE"}},
         [](DcmDataset&) {}},
        {"nested only: written to the top level",
         FromString(DCM_TypeOfPatientID, "Z"),
         {},
         true,
         {},
         {{DCM_TypeOfPatientID, "Z"}},
         [](DcmDataset& ds) { EXPECT_EQ(Value(ItemOf(ds, kOtherIds, 1), DCM_TypeOfPatientID), "TEXT"); }},
        {"unknown private target",
         FromString(DcmTagKey(0x0009, 0x1001), "Z"),
         {},
         false,
         {{kWarn, "Attributes<7>: replace from string: failed to retrieve element value of "
                  "(0009,1001) - action failed (Invalid VR)"}},
         {}},
        {"value the VR refuses",
         FromString(DCM_Rows, "many"),
         {},
         false,
         {{kWarn, "Attributes<7>: replace from string: failed to apply new value to (0028,0010) "
                  "- action failed (Corrupted data)"}},
         {{DCM_Rows, "128"}}},
    });
    // The regular-expression error is logged with the library's message.
    auto dataset = LoadSampleDataset("CT_small.dcm");
    LogCapture capture;
    EXPECT_FALSE(FromString(DCM_PatientName, "X", true, "([")()->process(7, dataset.get()));
    // The library's own message follows the opening parenthesis, so only the prefix is matched.
    EXPECT_TRUE(capture.Contains(kWarn, "Attributes<7>: replace from string: regular expression error ("))
        << capture.Dump();
    // A value of 100,000 characters with a runaway expression fails the action, nothing more.
    Put(*dataset, DCM_StudyDescription, std::string(100000, 'a').c_str());
    // The value has no c, so the expression cannot match; the action is expected to fail and leave
    // all 100,000 characters in place.
    EXPECT_FALSE(FromString(DCM_StudyDescription, "x", true, "(a|b)*c")()->process(7, dataset.get()));
    EXPECT_EQ(Value(dataset.get(), DCM_StudyDescription).size(), 100000u);
}

// The defaults copy StudyInstanceUID into StudyID with no sequence and no expressions; each case's
// designated initializers change only what differs.
struct SourceSettings {
    DcmTagKey source = DCM_StudyInstanceUID;
    DcmTagKey target = DCM_StudyID;
    DcmTagKey sourceSeq = kNoTagKey;
    int sourceItem = -1;
    std::string regexSource = "";
    std::string replaceSource = "";
    std::string regexReplace = "";
};

// An empty expression turns its regex use off, so a case turns a rewrite on just by giving the
// expression.
std::function<std::unique_ptr<DcmAttributeAction>()> FromSource(SourceSettings s)
{
    return [=] {
        auto a = Make<DcmAttributeActionReplaceFromSource>(s.target);
        a->setSourceTagKey(s.source);
        a->setSourceSeqKey(s.sourceSeq);
        a->setSourceSeqItem(s.sourceItem);
        a->setRegexSource(s.regexSource);
        a->setReplaceSource(s.replaceSource);
        a->setUseRegexSource(!s.regexSource.empty());
        a->setRegexReplace(s.regexReplace);
        a->setUseRegexReplace(!s.regexReplace.empty());
        return std::unique_ptr<DcmAttributeAction>(std::move(a));
    };
}

TEST(ActionReplaceFromSource, Table)
{
    // The sample's StudyInstanceUID, which a plain copy puts into StudyID.
    const std::string studyUid = "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322";
    auto sourceValue = [](const char* value) { return [=](DcmDataset& ds) { Put(ds, DCM_StudyInstanceUID, value); }; };
    // A source expression rewrites the source value first: ^(\d{3}) with X$1 turns 12345 into
    // X12345. A source expression that does not compile only warns, and the raw value is used, but
    // a target expression that does not compile fails. With a target expression the source value
    // is the format: <$&> applied to the whole old PatientName gives <CompressedSamples^CT1>.
    // Source item 0 appends an empty third item, where the tag is then not found.
    RunCases({
        {"copies the source",
         FromSource({}),
         {},
         true,
         {{kInfo, "Attributes<7>: replace from source: (0020,0010) changed"}},
         {{DCM_StudyID, studyUid}}},
        {"creates the target",
         FromSource({}),
         [](DcmDataset& ds) { ds.findAndDeleteElement(DCM_StudyID); },
         true,
         {{kDebug, "Attributes<7>: replace from source: element (0020,0010) does not exist (create)"}},
         {{DCM_StudyID, studyUid}}},
        {"missing source",
         FromSource({.source = DCM_IssuerOfPatientID}),
         {},
         false,
         {{kWarn, "Attributes<7>: replace from source: failed to retrieve element value of "
                  "source tag (0010,0021) - action failed (Tag not found)"}},
         {}},
        {"source rewritten",
         FromSource({.regexSource = "^(\\d{3})", .replaceSource = "X$1"}),
         sourceValue("12345"),
         true,
         {},
         {{DCM_StudyID, "X12345"}}},
        {"source expression that does not compile: raw value",
         FromSource({.regexSource = "([", .replaceSource = "X"}),
         sourceValue("12345"),
         true,
         {},
         {{DCM_StudyID, "12345"}}},
        {"target rewritten with the source as format",
         FromSource({.source = DCM_PatientID, .target = DCM_PatientName, .regexReplace = "^.*$"}),
         [](DcmDataset& ds) { Put(ds, DCM_PatientID, "<$&>"); },
         true,
         {},
         {{DCM_PatientName, "<CompressedSamples^CT1>"}}},
        {"target expression that does not compile fails", FromSource({.regexReplace = "(["}), {}, false, {}, {}},
        {"source from item 2 of a sequence",
         FromSource(
             {.source = DCM_PatientID, .target = DCM_IssuerOfPatientID, .sourceSeq = kOtherIds, .sourceItem = 2}),
         {},
         true,
         {},
         {{DCM_IssuerOfPatientID, "1234ABCD"}}},
        {"source item 0 makes an empty item and fails",
         FromSource(
             {.source = DCM_PatientID, .target = DCM_IssuerOfPatientID, .sourceSeq = kOtherIds, .sourceItem = 0}),
         {},
         false,
         {{kWarn, "Attributes<7>: replace from source: failed to retrieve element value of "
                  "source tag (0010,0020) - action failed (Tag not found)"}},
         {},
         [](DcmDataset& ds) { EXPECT_EQ(ItemCount(ds, kOtherIds), 3); }},
    });
    // Run apart from the table so that the warning can be matched by its prefix.
    auto dataset = LoadSampleDataset("CT_small.dcm");
    Put(*dataset, DCM_StudyInstanceUID, "12345");
    LogCapture capture;
    // A source expression that does not compile still lets the action succeed.
    EXPECT_TRUE(FromSource({.regexSource = "([", .replaceSource = "X"})()->process(7, dataset.get()));
    EXPECT_TRUE(capture.Contains(kWarn, "Attributes<7>: replace from source: regular expression "
                                        "error - ignore regular expression for source value ("))
        << capture.Dump();
}

TEST(ActionLeadingZeros, Table)
{
    auto zeros = [](uint64_t count, DcmTagKey tag = DCM_PatientID) {
        return [=] {
            auto a = Make<DcmAttributeActionLeadingZeros>(tag);
            a->setCount(count);
            return std::unique_ptr<DcmAttributeAction>(std::move(a));
        };
    };
    auto id = [](const char* value) { return [=](DcmDataset& ds) { Put(ds, DCM_PatientID, value); }; };
    // Each run of ASCII digits is padded on the left to count: with 4, 12 gives 0012, A1B22 gives
    // A0001B0022 and 12345 stays; with 3, 1.5 gives 001.005. Each value of a multi-valued element
    // is padded on its own. 1024 is the largest count (1 becomes 1023 zeros and 1). 1025 and the
    // largest uint64 both fail and keep the value.
    RunCases({
        {"short run",
         zeros(4),
         id("12"),
         true,
         {{kInfo, "Attributes<7>: leading zeros: (0010,0020) changed"}},
         {{DCM_PatientID, "0012"}}},
        {"long run unchanged", zeros(4), id("12345"), true, {}, {{DCM_PatientID, "12345"}}},
        {"each run", zeros(4), id("A1B22"), true, {}, {{DCM_PatientID, "A0001B0022"}}},
        {"runs around a point", zeros(3), id("1.5"), true, {}, {{DCM_PatientID, "001.005"}}},
        {"two values",
         zeros(4, DCM_OtherPatientNames),
         [](DcmDataset& ds) { Put(ds, DCM_OtherPatientNames, "7\\12"); },
         true,
         {},
         {{DCM_OtherPatientNames, "0007\\0012"}}},
        {"count 1 writes back unchanged",
         zeros(1),
         id("7"),
         true,
         {{kInfo, "Attributes<7>: leading zeros: (0010,0020) changed"}},
         {{DCM_PatientID, "7"}}},
        {"count 0", zeros(0), id("7"), true, {}, {{DCM_PatientID, "7"}}},
        {"no digits", zeros(5), id("ABC"), true, {}, {{DCM_PatientID, "ABC"}}},
        {"non-ASCII digits are not digits",
         zeros(3),
         id("\xD9\xA1"
            "1"),
         true,
         {},
         {{DCM_PatientID, "\xD9\xA1"
                          "001"}}},
        {"largest count", zeros(1024), id("1"), true, {}, {{DCM_PatientID, std::string(1023, '0') + "1"}}},
        {"count above the cap fails",
         zeros(1025),
         id("1"),
         false,
         {{kWarn, "Attributes<7>: leading zeros: count 1025 is greater than 1024 - action failed"}},
         {{DCM_PatientID, "1"}}},
        {"huge count fails", zeros(std::numeric_limits<uint64_t>::max()), id("1"), false, {}, {{DCM_PatientID, "1"}}},
        {"absent",
         zeros(4, DCM_IssuerOfPatientID),
         {},
         true,
         {{kInfo, "Attributes<7>: leading zeros: element (0010,0021) not found or has no value "
                  "- nothing to do"}},
         {{DCM_IssuerOfPatientID, "<missing>"}}},
        {"without value",
         zeros(4, DCM_AccessionNumber),
         {},
         true,
         {{kInfo, "Attributes<7>: leading zeros: element (0008,0050) not found or has no value "
                  "- nothing to do"}},
         {{DCM_AccessionNumber, ""}}},
    });
}

TEST(ActionWorkingItem, SequenceItemsAreFoundOrMade)
{
    struct {
        DcmTagKey seq;
        int item;
        long countAfter;      // items of seq afterwards
        unsigned long target; // index of the item that got the value
    } const cases[] = {
        {kOtherIds, 1, 2, 0},  {kOtherIds, 2, 2, 1},  {kOtherIds, 3, 3, 2}, // a third item is made
        {kOtherIds, 5, 5, 4},                                               // items 3 and 4 are added empty
        {kOtherIds, -1, 3, 1},                                              // before the last item
        {kOtherIds, 0, 3, 1},  {kOtherIds, -2, 3, 2},                       // appended
        {kStudySeq, 1, 1, 0},                                               // the sequence is made at the top level
    };
    // Positive items are 1-based, and an item past the end adds empty items up to it: 5 makes
    // items 3 to 5 and writes into index 4. -1 gives a new item at index 1, so the old second item
    // moves to index 2. 0 and -2 both append one item, and an absent sequence is made at the top
    // level.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sequence " << c.seq.toString() << " item " << c.item);
        auto dataset = LoadSampleDataset("CT_small.dcm");
        auto action = Make<DcmAttributeActionAdd>(DCM_IssuerOfPatientID, c.seq, c.item);
        action->setTagValue("MARK");
        // Operation number 1; the log is not checked here.
        EXPECT_TRUE(action->process(1, dataset.get()));
        EXPECT_EQ(ItemCount(*dataset, c.seq), c.countAfter) << c.item;
        EXPECT_EQ(Value(ItemOf(*dataset, c.seq, c.target), DCM_IssuerOfPatientID), "MARK") << c.item;
    }
}

TEST(ActionCommonStart, NullDatasetThrows)
{
    // Types 0 to 9 are the types the factory creates, as the name table in the factory test shows.
    for (int type = 0; type <= 9; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        auto action = DcmAttributeActionFactory::create(0, static_cast<DcmAttributeAction::Type>(type));
        try {
            // process must throw ActionException for a null dataset; returning either value
            // reaches ADD_FAILURE.
            action->process(0, nullptr);
            ADD_FAILURE() << type;
        } catch (const ActionException& e) {
            EXPECT_STREQ(e.what(), "invalid parameter") << type;
        }
    }
}

TEST(ActionFactory, CreateTypeNamesAndVersion2Types)
{
    const char* names[] = {
        "Add tag",    "Prefix",    "Suffix",  "Replace from string", "Replace from tag",
        "Delete tag", "Clear tag", "New UID", "Leading zeros",       "Convert to UTF8 (whole dataset)"};
    for (int type = 0; type <= 9; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // Every factory-made action starts with no tag, no working sequence, item -1 and an empty
        // description, whatever its type.
        auto action = DcmAttributeActionFactory::create(3, static_cast<DcmAttributeAction::Type>(type));
        EXPECT_TRUE(action);
        if (!action)
            continue;
        EXPECT_EQ(action->getType(), type);
        EXPECT_EQ(action->getSeqItem(), -1);
        EXPECT_EQ(action->getTagKey(), kNoTagKey);
        EXPECT_EQ(action->getSeqKey(), kNoTagKey);
        EXPECT_EQ(action->getDescription(), "");
    }
    // 10 is one past the name table and must give Unknown.
    for (int type = 0; type <= 10; ++type)
        EXPECT_EQ(DcmAttributeAction::typeName(type), type <= 9 ? names[type] : "Unknown");
    // Unlike typeName, create logs an error with the operation number (3) and returns null for a
    // type outside 0 to 9.
    for (const int unknown : {10, -1}) {
        SCOPED_TRACE(testing::Message() << "type " << unknown);
        LogCapture capture;
        EXPECT_FALSE(DcmAttributeActionFactory::create(3, static_cast<DcmAttributeAction::Type>(unknown)));
        EXPECT_TRUE(capture.Has(kError, "Attributes<3>: unknown action type (skip action)"));
    }

    // Version-2 codes come in pairs that share a type: 0 and 1 become add, 2 and 3 prefix, 14 and
    // 15 new UID, 16 and 17 add again. The flag says which code of a pair had no conditions, and
    // -1 becomes add with the flag false.
    struct {
        int v2;
        int type;
        bool noConditions;
    } const v2[] = {{0, 0, true},  {1, 0, false}, {2, 1, true},   {3, 1, false}, {7, 3, false},  {8, 4, true},
                    {12, 6, true}, {14, 7, true}, {15, 7, false}, {16, 0, true}, {17, 0, false}, {-1, 0, false}};
    for (const auto& c : v2) {
        SCOPED_TRACE(testing::Message() << "version-2 type " << c.v2);
        // The flag starts at the opposite of the expected value, so each row proves that
        // TypeFromVersion2 writes it.
        bool flag = !c.noConditions;
        EXPECT_EQ(DcmAttributeAction::TypeFromVersion2(c.v2, flag), c.type) << c.v2;
        EXPECT_EQ(flag, c.noConditions) << c.v2;
    }
}

TEST(ActionCopy, BaseFieldsAreCopied)
{
    DcmAttributeActionDelete prepared;
    prepared.setDescription("converted action");
    prepared.setTagKey(DCM_PatientID);
    prepared.setSeqKey(kOtherIds);
    prepared.setSeqItem(2);
    // This constructor takes the base fields of any action (here a delete) together with the new
    // value.
    const DcmAttributeActionAdd add(prepared, "VALUE");
    EXPECT_EQ(add.getDescription(), "converted action");
    EXPECT_EQ(add.getTagKey(), DCM_PatientID);
    EXPECT_EQ(add.getSeqKey(), kOtherIds);
    EXPECT_EQ(add.getSeqItem(), 2);
    EXPECT_EQ(add.getTagValue(), "VALUE");
    // Defaults: clear runs from 0 over everything, and leading zeros pads to 1, which changes
    // nothing.
    const DcmAttributeActionClear clear;
    EXPECT_EQ(clear.getStart(), 0u);
    EXPECT_EQ(clear.getCount(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(DcmAttributeActionLeadingZeros().getCount(), 1u);
}

} // namespace

// The sequence-key setters of the actions and of the element conditions share one rule.
TEST(SequenceKeySetters, KeepTheOldKeyForAKeyThatNamesNoSequence)
{
    // Each step sets a key; the key held afterwards.
    const std::pair<DcmTagKey, DcmTagKey> steps[] = {
        {kStudySeq, kStudySeq},
        {DCM_PatientName, kStudySeq},                           // VR PN: refused without a message
        {DcmTagKey(0x0009, 0x1001), DcmTagKey(0x0009, 0x1001)}, // private
        {DcmTagKey(0x0000, 0x0000), DcmTagKey(0x0009, 0x1001)},
        {kNoTagKey, kNoTagKey},
    };
    // The steps run in order on the same four objects, so a refused key shows as the key held
    // after the step before.
    DcmAttributeActionReplaceFromSource action;
    DcmAttributeConditionExists exists;
    DcmAttributeConditionCompare compare;
    LogCapture capture;
    // A private key is kept even though its VR is unknown here, (0000,0000) is refused, and
    // kNoTagKey replaces whatever key was held.
    for (const auto& [set, held] : steps) {
        SCOPED_TRACE(set.toString().c_str());
        action.setSeqKey(set);
        action.setSourceSeqKey(set);
        exists.setSeqKey(set);
        compare.setSeqKey(set);
        EXPECT_EQ(action.getSeqKey(), held);
        EXPECT_EQ(action.getSourceSeqKey(), held);
        EXPECT_EQ(exists.getSeqKey(), held);
        EXPECT_EQ(compare.getSeqKey(), held);
    }
    EXPECT_EQ(capture.Dump(), "");
}
