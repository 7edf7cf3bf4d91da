// The AE title mapping page's logic: rows and their case-insensitive order, enabled commands,
// the titles the entry dialog offers, and the dialog's checks of OK in their order.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "pages/ConfiguratorPageAEMappingLogic.h"
#include "config/DcmConfiguration.h"

using namespace telvane;
using testsupport::FakeCheckPrompt;

namespace {

void AddEntities(DcmConfiguration& c, const std::vector<std::string>& titles)
{
    for (const std::string& title : titles) {
        DcmEntity entity;
        entity.alias = "alias " + title;
        entity.aetitle = title;
        c.entities.AddEntity(entity);
    }
}

} // namespace

TEST(AEMappingPage, RowsFollowTheSwitchAndSortByEitherColumn)
{
    DcmConfiguration c;
    c.aemapping.AddEntry("ct_b", "Zeta");
    c.aemapping.AddEntry("CT_A", "alpha");
    c.aemapping.AddEntry("MR", "beta");
    EXPECT_TRUE(MappingRows(c).empty());  // switched off: no rows, the entries stay
    EXPECT_EQ(c.aemapping.Entries().size(), 3u);

    c.enableaemapping = true;
    std::vector<MappingRow> rows = MappingRows(c);
    const auto order = [&](int column) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const MappingRow& a, const MappingRow& b) { return CompareMappingRows(a, b, column) < 0; });
        std::vector<std::string> incoming;
        for (const MappingRow& row : rows)
            incoming.push_back(row.incoming);
        return incoming;
    };
    // Byte order would put "CT_A" and "MR" before "ct_b".
    EXPECT_EQ(order(0), (std::vector<std::string>{"CT_A", "ct_b", "MR"}));
    EXPECT_EQ(order(1), (std::vector<std::string>{"CT_A", "MR", "ct_b"}));
    EXPECT_EQ(CompareMappingRows(rows[0], rows[1], 2), 0);
}

TEST(AEMappingPage, Commands)
{
    const auto text = [](MappingCommands m) {
        return std::string(m.add ? "A" : "-") + (m.edit ? "E" : "-") + (m.remove ? "D" : "-");
    };
    EXPECT_EQ(text(MappingButtons(true, true)), "AED");
    EXPECT_EQ(text(MappingButtons(true, false)), "A--");
    EXPECT_EQ(text(MappingButtons(false, true)), "---");
    EXPECT_EQ(text(MappingMenu(false)), "A--");  // "&Add" stays, also with the mapping off
    EXPECT_EQ(text(MappingMenu(true)), "AED");
    EXPECT_EQ(DeleteMappingQuestion("CT1"), "Do you really want to delete the mapping entry for 'CT1'?");
}

TEST(AEMappingPage, IncomingChoices)
{
    DcmConfiguration c;
    AddEntities(c, {"MR1", "CT1", "US1"});
    c.aemapping.AddEntry("CT1", "X");
    c.aemapping.AddEntry("GONE", "Y");  // an entity removed since: never offered
    // Adding leaves out the mapped titles; editing offers all, in entity-list order.
    EXPECT_EQ(MappingIncomingChoices(c, ""), (std::vector<std::string>{"MR1", "US1"}));
    EXPECT_EQ(MappingIncomingChoices(c, "CT1"), (std::vector<std::string>{"MR1", "CT1", "US1"}));
    c.aemapping.AddEntry("MR1", "X");
    c.aemapping.AddEntry("US1", "X");
    EXPECT_TRUE(MappingIncomingChoices(c, "").empty());
}

TEST(AEMappingPage, ChecksOfOKInOrder)
{
    Dicom::DcmAETitleMapping mapping;
    mapping.AddEntry("CT1", "CT_OUT");
    mapping.AddEntry("MR1", "MR_OUT");
    struct Case {
        const char* name;
        MappingValues values;
        std::string error;  // empty: OK passes
    };
    const Case cases[] = {
        // Every title mapped: the list is empty, nothing can be chosen.
        {"nothing chosen", {false, "", "", ""}, "Select an AE title for incoming connections."},
        {"nothing chosen comes first", {false, "", "", "CT1"}, "Select an AE title for incoming connections."},
        {"no outgoing title", {true, "US1", "", ""}, "Enter an AE title for outgoing connections."},
        {"equal titles", {true, "US1", "US1", ""}, "Incoming and outgoing AE title are equal."},
        {"equal comes before mapped", {true, "CT1", "CT1", "MR1"}, "Incoming and outgoing AE title are equal."},
        {"the same letters in another case", {true, "US1", "us1", ""}, ""},
        {"add", {true, "US1", "US_OUT", ""}, ""},
        {"add a mapped title", {true, "CT1", "X", ""}, "The incoming AE title 'CT1' is already mapped."},
        {"edit keeping the own title", {true, "CT1", "NEW", "CT1"}, ""},
        {"edit to an unmapped title", {true, "US1", "NEW", "CT1"}, ""},
        {"edit onto another entry's title", {true, "MR1", "NEW", "CT1"}, "The incoming AE title 'MR1' is already mapped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheckPrompt prompt;
        EXPECT_EQ(CheckMappingValues(c.values, mapping, prompt), c.error.empty());
        EXPECT_EQ(prompt.shown, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{"error: " + c.error});
    }
}
