#pragma once
// Captures the records of a logger (by default "router") for assertions on level and text.

#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/oflog/oflog.h>

#include "common/RouterLog.h"

namespace TestSupport {

struct LogRecord {
    int level;           // 0 TRACE .. 50000 FATAL
    std::string message; // the text as logged, without layout
};

// Attaches an appender to the logger for its lifetime and lowers the logger's level to TRACE
// (the old level comes back on destruction).
class LogCapture {
public:
    explicit LogCapture(const std::string& loggerName = "router", int level = 0);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    // True when a record with exactly this level and text was logged.
    bool Has(int level, const std::string& message) const;
    // True when a record at this level contains the text.
    bool Contains(int level, const std::string& part) const;
    // All messages joined with newlines (for failure output).
    std::string Dump() const;
    void Clear();

private:
    struct Impl;
    Impl* impl_;
};

// The report levels kTrace .. kFatal.
using enum LogLevels::Level;

} // namespace TestSupport
