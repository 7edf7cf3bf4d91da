#pragma once
// The small logging interface of the configuration program: one object, created by the
// configuration sheet from the log settings it has just read, handed to the pages that log.
//
//     std::string error;
//     std::unique_ptr<Dicom::DcmLog> log = Telvane::InitLogging(&configuration, error);
//     log->debug("Configuration loaded");
//
// Levels are the logging library's numbers: 0 TRACE, 10000 DEBUG, 20000 INFO, 30000 WARN,
// 40000 ERROR, 50000 FATAL, 60000 OFF.

#include <string>

namespace Dicom {

class DcmLog {
public:
    virtual ~DcmLog() = default;
    // Sets the level of the named logger; an empty name sets the root logger's level.
    virtual void setLevel(int level, const std::string logger) = 0;
    // One record at the operation's level, written when the logger is enabled for it.
    virtual void trace(const std::string message) = 0;
    virtual void debug(const std::string message) = 0;
    virtual void info(const std::string message) = 0;
    virtual void warning(const std::string message) = 0;
    virtual void error(const std::string message) = 0;
    virtual void fatal(const std::string message) = 0;
};

} // namespace Dicom
