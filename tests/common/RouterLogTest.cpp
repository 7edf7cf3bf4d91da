#include "LogCapture.h"
#include "RouterLog.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(RouterLog, FormatsAndTruncates)
{
    EXPECT_EQ(FormatText("SCP-%d: %s", 7, "abc"), "SCP-7: abc");
    const std::string big(100000, 'x');
    EXPECT_EQ(FormatText("%s", big.c_str()).size(), 65536u);
    // Peer text passed as an argument stays literal.
    EXPECT_EQ(FormatText("%s", "%n%s%x"), "%n%s%x");
}

TEST(RouterLog, RecordsReachTheRouterLogger)
{
    LogCapture capture;
    OFLOG_WARN(RouterLogger(), "SCP: hello");
    EXPECT_TRUE(capture.Has(kWarn, "SCP: hello")) << capture.Dump();
}
