// The SCP's report operations: prefixes, levels, the fatal form and the length limit.

#include "support/LogCapture.h"
#include "router/routing/VedAzorivScp.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// Levels 0, 10000, 20000, 30000 and 40000 map to trace, debug, info, warn and error, with "SCP: "
// for global reports and "SCP-<number>: " for an association's; 60000, -1 and a null format write
// nothing, so six records are expected.
TEST(Reports, PrefixesAndLevels)
{
    VedAzorivScp scp("Quendra", "1", "1");
    LogCapture log;
    // Passed as an argument rather than as the format, so its format signs must come out
    // literally, as the last expected record shows.
    const char* peerText = "%s%n from a peer";
    for (int level : {0, 10000, 20000, 30000, 40000})
        scp.ReportGlobal(level, "level %d", level);
    scp.ReportAssociation(30000, 12, "Calling AE '%s'", peerText);
    scp.ReportAssociation(60000, 12, "never written");
    scp.ReportGlobal(-1, "never written");
    scp.ReportGlobal(20000, nullptr);

    const std::vector<LogRecord> expected = {
        {kTrace, "SCP: level 0"},    {kDebug, "SCP: level 10000"}, {kInfo, "SCP: level 20000"},
        {kWarn, "SCP: level 30000"}, {kError, "SCP: level 40000"}, {kWarn, "SCP-12: Calling AE '%s%n from a peer'"},
    };
    const auto records = log.Records();
    ASSERT_EQ(records.size(), expected.size()) << log.Dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].level, expected[i].level) << i;
        EXPECT_EQ(records[i].message, expected[i].message) << i;
    }
}

// Level 50000 gives a fatal record whose message carries a source position before the usual
// prefix.
TEST(Reports, FatalLinesNameTheirSourceAndLongTextsAreCut)
{
    VedAzorivScp scp("Quendra", "1", "1");
    LogCapture log;
    scp.ReportAssociation(50000, 3, "out of %s", "memory");
    const std::string huge(50000, 'x');
    scp.ReportGlobal(40000, "%s", huge.c_str());
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, kFatal);
    EXPECT_NE(records[0].message.find(".cpp("), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find("): SCP-3: out of memory"), std::string::npos) << records[0].message;
    // Worked number: "SCP: " is 5 characters, so the 50000-character text comes out as 5 + 39999 =
    // 40004 characters.
    EXPECT_EQ(records[1].message.size(), std::string("SCP: ").size() + 39999);
}
