// The modality list's logic: its cell texts and its sort order by each column.

#include <gtest/gtest.h>

#include <string>

#include "configurator/core/pages/EntityListCtrlLogic.h"
#include "configurator/core/controls/SortedListBoxLogic.h"
#include "Dicom/config/DcmEntities.h"
#include "support/EntityBuilder.h"

using namespace Telvane;

using TestSupport::Entity;

TEST(EntityListCtrlLogic, SortComparison)
{
    DcmEntity a = Entity("ae_b").Alias("Beta").Host("pacs-01").Port(1104);
    DcmEntity b = Entity("AE_A").Alias("beta").Host("pacs-01").Port(104);
    a.hostname = "Host_1";
    b.hostname = "HOSTA";
    b.enableconversion = false;
    const struct {
        int column;
        int sign; // of compare(a, b)
    } cases[] = {
        {kEntityColumnName, 0},     // differ only in case: equal
        {kEntityColumnAETitle, 1},  // "AE_B" after "AE_A"
        {kEntityColumnHostName, 1}, // "_" after the letters
        {kEntityColumnPort, 1},     // numeric: 104 before 1104
        {kEntityColumnSyntax, -1},  // "LITTLE ENDIAN EXPLICIT" before "SAME AS RECEIVED"
        {5, 0},
        {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const int result = CompareEntities(&a, &b, c.column);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        const int reverse = CompareEntities(&b, &a, c.column);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
    EXPECT_EQ(CompareEntities(&a, nullptr, kEntityColumnPort), 0);
    EXPECT_LT(CompareStringsNoCase("CT", "ct1"), 0) << "a prefix sorts first";
}

TEST(EntityListCtrlLogic, CellTexts)
{
    DcmEntity entity = Entity("US2").Alias("Ultrasound 2").Host("pacs-01").Port(11112);
    entity.preferredsyntax = 24;
    EXPECT_EQ(EntityColumnText(entity, kEntityColumnPort), "11112");
    EXPECT_EQ(EntityColumnText(entity, kEntityColumnSyntax), "JPEG-LS Lossless");
    entity.enableconversion = false;
    EXPECT_EQ(EntityColumnText(entity, kEntityColumnSyntax), "Same as received");
}
