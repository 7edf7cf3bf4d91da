#pragma once
// The one process-wide logger "router" and a safe printf-style formatter for log texts.

#include <cstdarg>
#include <string>

#include <dcmtk/oflog/oflog.h>

// The logger named "router"; every part of the router logs through it. Thread-safe.
OFLogger& RouterLogger();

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
