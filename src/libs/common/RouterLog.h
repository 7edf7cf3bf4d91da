#pragma once
// The one process-wide logger "router", the levels of the report operations, writing one record at
// such a level, a safe printf-style formatter for log texts, and a guard for loops that meet one
// failure again and again.

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <dcmtk/oflog/layout.h>
#include <dcmtk/oflog/oflog.h>

// The logger named "router"; every part of the router logs through it. Thread-safe.
OFLogger& RouterLogger();

namespace LogLevels {
// The levels of the report operations (Report, ReportGlobal, ReportAssociation, LogAtLevel): the
// logging library's own numbers, 0 TRACE to 50000 FATAL in steps of 10000, which the `loglevel`
// setting uses as well (with 60000 for OFF). Classes that report bring them into their scope with
// `using enum LogLevels::Level;`.
enum Level : int {
    kTrace = OFLogger::TRACE_LOG_LEVEL,
    kDebug = OFLogger::DEBUG_LOG_LEVEL,
    kInfo = OFLogger::INFO_LOG_LEVEL,
    kWarn = OFLogger::WARN_LOG_LEVEL,
    kError = OFLogger::ERROR_LOG_LEVEL,
    kFatal = OFLogger::FATAL_LOG_LEVEL,
};
} // namespace LogLevels

// A report's formatted text is cut after this many bytes (a 40000-byte buffer with its end).
inline constexpr size_t kReportTextLimit = 40000 - 1;

// Whether the level is one of the six report levels and the logger "router" writes records of it.
bool IsReportLevelEnabled(int level);

// One record of `text` on the logger "router" at a report level; any other level writes nothing.
// A FATAL record begins with "<sourceFile>(<sourceLine>): " when sourceFile is given (the caller's
// __FILE__ and __LINE__).
void LogAtLevel(int level, const std::string& text, const char* sourceFile = nullptr, int sourceLine = 0);

// Keeps a loop that meets the same failure again and again from flooding the log (and rotating
// its history away): the first record of a text is written; the same text again at the same
// level is only counted; the count is written as one record "<text> (repeated <n> times)" when
// another text comes, when Flush is called (the condition has ended), or with the next repeat
// once `interval` has passed since the run's last record, so that a lasting condition stays
// visible. Records go through `writer` (LogAtLevel when empty). Thread-safe. Nothing is written
// on destruction: call Flush while the writer's target still exists.
class RepeatedLogFilter {
public:
    using Writer = std::function<void(int level, const std::string& text)>;
    explicit RepeatedLogFilter(Writer writer = {},
                               std::chrono::steady_clock::duration interval = std::chrono::minutes(1));
    RepeatedLogFilter(const RepeatedLogFilter&) = delete;
    RepeatedLogFilter& operator=(const RepeatedLogFilter&) = delete;

    void Log(int level, const std::string& text,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Writes the count of repeats not written yet; the next text is written anew.
    void Flush();

private:
    void Write(int level, const std::string& text);
    void WriteRepeats();

    std::mutex mutex_;
    Writer writer_;
    std::chrono::steady_clock::duration interval_;
    bool inRun_ = false;
    int level_ = 0;
    std::string text_;
    uint64_t repeats_ = 0;
    std::chrono::steady_clock::time_point written_{};
};

// printf-style formatting into a string. Peer text must be passed as an argument ("%s"),
// never as the format. The result is cut after maxLength bytes (no overflow, no error).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args, size_t maxLength = 65536);

// Text that came from a peer (an AE title, a UID, an element value) made fit for a log line:
// control characters written as "\n", "\r", "\t" or "\xNN" (so the text never breaks the line),
// and cut after `limit` bytes, never inside a UTF-8 character, with " ... (<n> bytes)" appended.
inline constexpr size_t kPeerTextLimit = 256;
std::string PeerText(std::string_view text, size_t limit = kPeerTextLimit);

// The layout of the router's log file: the pattern layout, with two guards for records that carry
// peer text. A record above DEBUG never spans lines: its line breaks are folded into "; " (one at
// the end, or before a closing parenthesis, is dropped) and other control characters are written
// as "\xNN". A record is cut after kLogRecordLimit bytes (DEBUG and TRACE, whose dumps span lines
// on purpose: kLogDumpLimit).
inline constexpr size_t kLogRecordLimit = 8192;
// The line layout of both programs' log files: date and time, the level right-aligned in six
// characters, two blanks, the message.
inline constexpr const char* kLogPattern = "%D{%y%m%d:%H%M%S} %6p  %m%n";
inline constexpr size_t kLogDumpLimit = 65536;
class RouterLogLayout : public dcmtk::log4cplus::PatternLayout {
public:
    explicit RouterLogLayout(const dcmtk::log4cplus::tstring& pattern) : PatternLayout(pattern) {}
    void formatAndAppend(dcmtk::log4cplus::tostream& output,
                         const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override;
    // The message as the layout writes it for the level; false when it needs no change.
    static bool FitMessage(int level, const std::string& message, std::string& fitted);
};

// The text of the exception in flight, for the log line of a catch-all: what() of a standard
// exception, else "unknown exception". Call it only inside a catch block.
std::string CurrentExceptionText();

// Scope guard that every thread of the system places at the start of its body: when the body
// ends, normally or by an exception, the logging library's per-thread clean-up runs.
class LogThreadCleanup {
public:
    LogThreadCleanup() = default;
    ~LogThreadCleanup();
    LogThreadCleanup(const LogThreadCleanup&) = delete;
    LogThreadCleanup& operator=(const LogThreadCleanup&) = delete;
};
