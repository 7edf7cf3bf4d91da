/*
 * Tests the router's logging helpers: printf-style formatting with a length cap, PeerText for
 * showing text received from a peer, RouterLogLayout, which fits each record before it is written,
 * and RepeatedLogFilter, which collapses runs of the same record into one line with a count.
 * LogCapture records what reaches the router logger, so tests can look for a level and message.
 * The limits cut text at a byte count and append the original size, so a record of any size stays
 * bounded.
 */
#include "support/LogCapture.h"
#include "common/RouterLog.h"

#include <gtest/gtest.h>

#include <dcmtk/oflog/spi/logevent.h>

#include <optional>

using namespace TestSupport;

TEST(RouterLog, FormatsAndTruncates)
{
    EXPECT_EQ(FormatText("SCP-%d: %s", 7, "abc"), "SCP-7: abc");
    const std::string big(100000, 'x');
    // 100000 characters are cut to 65536.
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

TEST(RouterLog, PeerTextIsCutAndNeverBreaksALine)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const std::string tenMegabytes(10 * 1024 * 1024, 'A');
    // Control characters become escapes such as \n or \x1B, with hex in uppercase, so peer text
    // cannot start a forged log line. The ten-megabyte case shows that the cut keeps 256 bytes at
    // kPeerTextLimit and appends the full size.
    const Case cases[] = {
        {"MODALITY", kPeerTextLimit, "MODALITY"},
        {"EVIL\nERROR fake", kPeerTextLimit, "EVIL\\nERROR fake"},
        {std::string("A\r\tB\x1b[31m\x7f", 10), kPeerTextLimit, "A\\r\\tB\\x1B[31m\\x7F"},
        {tenMegabytes, kPeerTextLimit, std::string(256, 'A') + " ... (10485760 bytes)"},
        // Never inside a UTF-8 character: "é" is two bytes.
        {"ab\xc3\xa9", 3, "ab ... (4 bytes)"},
        {"ab\xc3\xa9", 4, "ab\xc3\xa9"},
    };
    // With a limit of 3 the cut would split the two-byte character after "ab", so only 2 bytes are
    // kept; a limit of 4 fits the whole text, which comes back unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(PeerText(c.text, c.limit), c.expected) << c.text.substr(0, 40);
}

TEST(RouterLog, LayoutKeepsRecordsOnOneLineAndBounded)
{
    struct Case {
        int level;
        std::string message;
        std::optional<std::string> fitted; // nullopt: written as it is
    };
    const std::string huge(10 * 1024 * 1024, 'x');
    // At INFO and above, inner line breaks become "; ", trailing line breaks are dropped and
    // control bytes are escaped, so each record stays on one line. Below INFO, line breaks stay
    // and only the length is cut, at kLogDumpLimit instead of kLogRecordLimit.
    const Case cases[] = {
        {kInfo, "SCP-1: Association received from A@127.0.0.1", std::nullopt},
        // A character-set error's trailing line break no longer leaves a stray ")" line.
        {kWarn, "Attributes<3>: failed (Cannot convert to Unicode (84: Invalid or incomplete multibyte)\n)",
         "Attributes<3>: failed (Cannot convert to Unicode (84: Invalid or incomplete multibyte))"},
        // The toolkit's chained conditions: one line, parts kept apart.
        {kError, "SCP-2: C-STORE failed (DIMSE Failed to receive message\n0006:020e Illegal PDU)",
         "SCP-2: C-STORE failed (DIMSE Failed to receive message; 0006:020e Illegal PDU)"},
        {kError, "trailing\r\n", "trailing"},
        {kWarn, std::string("bell\x07 here", 10), "bell\\x07 here"},
        {kInfo, huge, std::string(kLogRecordLimit, 'x') + " ... (10485760 bytes)"},
        // Dumps below INFO keep their lines; only their length is bounded.
        {kDebug, "SCP-1: Request parameter:\nline 1\nline 2", std::nullopt},
        {kTrace, huge, std::string(kLogDumpLimit, 'x') + " ... (10485760 bytes)"},
    };
    for (const Case& c : cases) {
        std::string fitted;
        // FitMessage returns false when the message needs no change; fitted is then not checked.
        const bool changed = RouterLogLayout::FitMessage(c.level, c.message, fitted);
        EXPECT_EQ(changed, c.fitted.has_value()) << c.message.substr(0, 60);
        if (c.fitted) {
            EXPECT_EQ(fitted, *c.fitted) << c.message.substr(0, 60);
        }
    }

    // Through the layout: one line with the pattern's prefix.
    RouterLogLayout layout("%p  %m%n");
    dcmtk::log4cplus::spi::InternalLoggingEvent event("router", OFLogger::WARN_LOG_LEVEL, "a\nWARN  forged", __FILE__,
                                                      __LINE__);
    dcmtk::log4cplus::tostringstream out;
    layout.formatAndAppend(out, event);
    OFSTRINGSTREAM_GETOFSTRING(out, written)
    EXPECT_EQ(std::string(written.c_str()), "WARN  a; WARN  forged\n");
}

TEST(RouterLog, RepeatedRecordsAreWrittenOnceWithTheirCount)
{
    using Clock = std::chrono::steady_clock;
    // Times are passed to Log explicitly from a fixed start, so the runs do not depend on the real
    // clock.
    const Clock::time_point t0{};
    struct Step {
        enum { kLog, kFlush } what;
        int level = 0;
        std::string text;
        int seconds = 0; // since t0
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected; // "<level>|<text>"
    };
    const auto log = [](int level, const std::string& text, int seconds) {
        return Step{Step::kLog, level, text, seconds};
    };
    const Step flush{Step::kFlush, 0, {}, 0};
    const Case cases[] = {
        {"one record", {log(kError, "A", 0)}, {"40000|A"}},
        {"a run, then another text",
         {log(kError, "A", 0), log(kError, "A", 1), log(kError, "A", 2), log(kError, "B", 3)},
         {"40000|A", "40000|A (repeated 2 times)", "40000|B"}},
        {"one repeat, ended by Flush",
         {log(kError, "A", 0), log(kError, "A", 1), flush},
         {"40000|A", "40000|A (repeated 1 time)"}},
        {"after Flush the text is written anew",
         {log(kError, "A", 0), flush, log(kError, "A", 1), log(kError, "A", 2), flush, flush},
         {"40000|A", "40000|A", "40000|A (repeated 1 time)"}},
        {"the same text at another level is another record",
         {log(kError, "A", 0), log(kWarn, "A", 1)},
         {"40000|A", "30000|A"}},
        // A lasting run says so once a minute, and the count starts again.
        {"a lasting run",
         {log(kError, "A", 0), log(kError, "A", 30), log(kError, "A", 59), log(kError, "A", 60), log(kError, "A", 90),
          log(kError, "A", 119), flush},
         {"40000|A", "40000|A (repeated 3 times)", "40000|A (repeated 2 times)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> written;
        RepeatedLogFilter filter(
            [&](int level, const std::string& text) { written.push_back(std::to_string(level) + "|" + text); });
        for (const Step& step : c.steps) {
            if (step.what == Step::kFlush)
                filter.Flush();
            else
                filter.Log(step.level, step.text, t0 + std::chrono::seconds(step.seconds));
        }
        EXPECT_EQ(written, c.expected) << c.name;
    }

    // Without a writer the records reach the router logger.
    LogCapture capture;
    RepeatedLogFilter filter;
    // 1000 records arrive within one second: the first is written at once, and the other 999
    // become a single count at Flush.
    for (int i = 0; i < 1000; ++i)
        filter.Log(kError, "SCP: Cannot accept connection (Too many open files)", t0 + std::chrono::milliseconds(i));
    filter.Flush();
    EXPECT_TRUE(capture.Has(kError, "SCP: Cannot accept connection (Too many open files)")) << capture.Dump();
    EXPECT_TRUE(capture.Has(kError, "SCP: Cannot accept connection (Too many open files) (repeated 999 times)"))
        << capture.Dump();
}
