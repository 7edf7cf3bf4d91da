#include "config/DcmAETitleMapping.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(AETitleMapping, MapsExactlyAndKeepsTheFirstPair)
{
    LogCapture log;
    Dicom::DcmAETitleMapping mapping;
    EXPECT_TRUE(mapping.AddEntry("CT1", "ROUTED_CT"));
    EXPECT_FALSE(mapping.AddEntry("CT1", "OTHER"));
    EXPECT_TRUE(mapping.AddEntry("A", "B"));

    EXPECT_EQ(mapping.GetEntry("CT1"), "ROUTED_CT");
    EXPECT_TRUE(log.Has(kDebug, "AE title mapping: CT1 -> ROUTED_CT")) << log.Dump();
    log.Clear();
    // Other letter case: not mapped, returned unchanged, nothing logged.
    EXPECT_EQ(mapping.GetEntry("ct1"), "ct1");
    EXPECT_EQ(mapping.GetEntry("UNKNOWN"), "UNKNOWN");
    EXPECT_TRUE(log.Records().empty()) << log.Dump();

    // Byte order of the incoming titles.
    ASSERT_EQ(mapping.Entries().size(), 2u);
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
    EXPECT_EQ(mapping.GetEntry(""), "");
    EXPECT_TRUE(log.Has(kError, "Incoming aetitle is not valid (empty)"));
}
