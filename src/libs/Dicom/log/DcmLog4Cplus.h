#pragma once
// The configuration program's log on the toolkit's logging library: records go to the logger
// "router", which is also the logger of the code shared with the router, so both land in the
// same file ("config.log" in the data folder's log folder).
//
//     auto log = Dicom::DcmLog4Cplus::create(GetConfiguratorLogFile(), cfg.logmode,
//                                            cfg.logmaxsize, cfg.logmaxcount);
//     log->setLevel(cfg.loglevel, "router");

#include <filesystem>
#include <memory>
#include <string>

#include <dcmtk/oflog/oflog.h>

#include "Dicom/log/DcmLog.h"

namespace Dicom {

class DcmLog4Cplus : public DcmLog {
public:
    // A log writing into `path` (whose folder must exist): rolling daily when logmode is not 0,
    // else by size at logmaxsize bytes; logmaxcount rolled-over files are kept. The logger
    // "router" writes nothing until setLevel is called for it.
    static std::unique_ptr<DcmLog4Cplus> create(const std::filesystem::path& path, int logmode, int logmaxsize,
                                                int logmaxcount);

    // Takes the logger "router" over: removes all its appenders and sets its level to OFF.
    DcmLog4Cplus();
    // The appender stays with the logger until the process ends.
    ~DcmLog4Cplus() override = default;
    DcmLog4Cplus(const DcmLog4Cplus&) = delete;
    DcmLog4Cplus& operator=(const DcmLog4Cplus&) = delete;

    // Adds a file appender with the log line layout to the logger "router". Both kinds append to
    // an existing file; the library does the rolling (and raises a maximum size below its own
    // minimum of 200 KiB to that minimum).
    void addFileAppender(const std::filesystem::path& path, int daily, long maxSize, int maxCount);

    void setLevel(int level, const std::string logger) override;
    void trace(const std::string message) override;
    void debug(const std::string message) override;
    void info(const std::string message) override;
    void warning(const std::string message) override;
    void error(const std::string message) override;
    void fatal(const std::string message) override;

private:
    void Write(int level, const std::string& message);

    dcmtk::log4cplus::Logger logger_;
};

} // namespace Dicom
