#pragma once
// The one process-wide logger "router", the levels of the report operations, writing one record at
// such a level, and a safe printf-style formatter for log texts.

#include <cstdarg>
#include <cstddef>
#include <string>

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

// printf-style formatting into a string. Peer text must be passed as an argument ("%s"),
// never as the format. The result is cut after maxLength bytes (no overflow, no error).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args, size_t maxLength = 65536);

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
