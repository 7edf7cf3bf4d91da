/*
 * Tests DcmAETitleMapping, a map from incoming AE titles to outgoing ones. AddEntry keeps the
 * first pair for a title, and GetEntry returns the mapped title or gives back the title it was
 * passed. SetEntry, DeleteEntry and EntryExists edit and query the map. Matching is exact and
 * case-sensitive, and entries come back in byte order. Empty titles are refused with an ERROR
 * record, which the tests read through LogCapture.
 */
#include "Dicom/config/DcmAETitleMapping.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace TestSupport;

TEST(AETitleMapping, MapsExactlyAndKeepsTheFirstPair)
{
    LogCapture log;
    Dicom::DcmAETitleMapping mapping;
    EXPECT_TRUE(mapping.AddEntry("CT1", "ROUTED_CT"));
    // A second pair for the same incoming title is refused, and the first outgoing title is kept.
    EXPECT_FALSE(mapping.AddEntry("CT1", "OTHER"));
    EXPECT_TRUE(mapping.AddEntry("A", "B"));

    EXPECT_EQ(mapping.GetEntry("CT1"), "ROUTED_CT");
    // A hit is logged at DEBUG with both titles.
    EXPECT_TRUE(log.Has(kDebug, "AE title mapping: CT1 -> ROUTED_CT")) << log.Dump();
    log.Clear();
    // Other letter case: not mapped, returned unchanged, nothing logged.
    EXPECT_EQ(mapping.GetEntry("ct1"), "ct1");
    EXPECT_EQ(mapping.GetEntry("UNKNOWN"), "UNKNOWN");
    EXPECT_TRUE(log.Records().empty()) << log.Dump();

    // Byte order of the incoming titles.
    ASSERT_EQ(mapping.Entries().size(), 2u);
    // "A" sorts before "CT1" although it was added later.
    EXPECT_EQ(mapping.Entries().begin()->first, "A");
}

TEST(AETitleMapping, RefusesEmptyTitles)
{
    LogCapture log;
    Dicom::DcmAETitleMapping mapping;
    EXPECT_FALSE(mapping.AddEntry("CT1", ""));
    EXPECT_FALSE(mapping.AddEntry("", "X"));
    EXPECT_TRUE(mapping.Empty());
    EXPECT_TRUE(log.Has(kError, "Incoming or outgoing aetitle is not valid (empty)"));
    // The empty title comes back unchanged, and an error is logged for it.
    EXPECT_EQ(mapping.GetEntry(""), "");
    EXPECT_TRUE(log.Has(kError, "Incoming aetitle is not valid (empty)"));
}

namespace {

// The pairs as "IN>OUT" texts in map order.
std::string Pairs(const Dicom::DcmAETitleMapping& mapping)
{
    std::string text;
    for (const auto& [incoming, outgoing] : mapping.Entries())
        text += (text.empty() ? "" : " ") + incoming + ">" + outgoing;
    return text;
}

} // namespace

TEST(AETitleMapping, EditingOperations)
{
    struct Case {
        const char* name;
        std::function<bool(Dicom::DcmAETitleMapping&)> edit;
        bool result;
        std::string after;
        std::string error; // the ERROR line, when one is expected
    };
    using M = Dicom::DcmAETitleMapping;
    // Each case starts from MR1 and CT1, added in that order; Pairs lists CT1 first because of map
    // order. Each case expects at most one ERROR record, with the given text.
    const Case cases[] = {
        {"delete an entry", [](M& m) { return m.DeleteEntry("CT1"); }, true, "MR1>MR_OUT", ""},
        {"delete an unmapped title", [](M& m) { return m.DeleteEntry("ct1"); }, false, "CT1>CT_OUT MR1>MR_OUT", ""},
        {"delete the empty title", [](M& m) { return m.DeleteEntry(""); }, false, "CT1>CT_OUT MR1>MR_OUT",
         "AETitle not valid (empty)"},
        {"exists", [](M& m) { return m.EntryExists("MR1"); }, true, "CT1>CT_OUT MR1>MR_OUT", ""},
        {"exists, other case", [](M& m) { return m.EntryExists("mr1"); }, false, "CT1>CT_OUT MR1>MR_OUT", ""},
        {"exists, empty title", [](M& m) { return m.EntryExists(""); }, false, "CT1>CT_OUT MR1>MR_OUT",
         "AETitle not not valid (empty)"},
        {"set: new outgoing title", [](M& m) { return m.SetEntry("CT1", "CT1", "NEW"); }, true, "CT1>NEW MR1>MR_OUT",
         ""},
        {"set: new incoming title", [](M& m) { return m.SetEntry("CT1", "CT2", "CT_OUT"); }, true,
         "CT2>CT_OUT MR1>MR_OUT", ""},
        {"set: unmapped old title adds", [](M& m) { return m.SetEntry("US1", "US1", "US_OUT"); }, true,
         "CT1>CT_OUT MR1>MR_OUT US1>US_OUT", ""},
        {"set onto another entry's title is refused, both kept", [](M& m) { return m.SetEntry("CT1", "MR1", "X"); },
         false, "CT1>CT_OUT MR1>MR_OUT", "The incoming AE title 'MR1' is already mapped."},
        {"set: the entry's own key and value as arguments",
         [](M& m) {
             // The arguments refer to the very strings SetEntry replaces, so the case checks that
             // the entry survives being set from its own key and value.
             const auto& entry = *m.Entries().begin();
             return m.SetEntry(entry.first, entry.first, entry.second);
         },
         true, "CT1>CT_OUT MR1>MR_OUT", ""},
        {"set: empty old title", [](M& m) { return m.SetEntry("", "A", "B"); }, false, "CT1>CT_OUT MR1>MR_OUT",
         "One or more aetitle are not valid (empty)"},
        {"set: empty new incoming", [](M& m) { return m.SetEntry("CT1", "", "B"); }, false, "CT1>CT_OUT MR1>MR_OUT",
         "One or more aetitle are not valid (empty)"},
        {"set: empty new outgoing", [](M& m) { return m.SetEntry("CT1", "CT1", ""); }, false, "CT1>CT_OUT MR1>MR_OUT",
         "One or more aetitle are not valid (empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        M mapping;
        mapping.AddEntry("MR1", "MR_OUT");
        mapping.AddEntry("CT1", "CT_OUT");
        EXPECT_EQ(c.edit(mapping), c.result);
        EXPECT_EQ(Pairs(mapping), c.after);
        std::vector<std::string> errors;
        // Only ERROR records are collected; records at other levels are ignored.
        for (const auto& record : log.Records())
            if (record.level == kError)
                errors.push_back(record.message);
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
}
