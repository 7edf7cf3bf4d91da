// The AE title mapping page's logic: rows and their case-insensitive order, enabled commands.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configurator/core/pages/ConfiguratorPageAEMappingLogic.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;

TEST(AEMappingPage, RowsFollowTheSwitchAndSortByEitherColumn)
{
    DcmConfiguration c;
    c.aemapping.AddEntry("ct_b", "Zeta");
    c.aemapping.AddEntry("CT_A", "alpha");
    c.aemapping.AddEntry("MR", "beta");
    EXPECT_TRUE(MappingRows(c).empty()); // switched off: no rows, the entries stay
    EXPECT_EQ(c.aemapping.Entries().size(), 3u);

    c.enableaemapping = true;
    std::vector<MappingRow> rows = MappingRows(c);
    const auto order = [&](int column) {
        std::stable_sort(rows.begin(), rows.end(), [&](const MappingRow& a, const MappingRow& b) {
            return CompareMappingRows(a, b, column) < 0;
        });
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
    EXPECT_EQ(text(MappingMenu(false)), "A--"); // "&Add" stays, also with the mapping off
    EXPECT_EQ(text(MappingMenu(true)), "AED");
    EXPECT_EQ(DeleteMappingQuestion("CT1"), "Do you really want to delete the mapping entry for 'CT1'?");
}
