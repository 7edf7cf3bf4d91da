/*
 * Implements DcmLog on the toolkit's log4cplus. The constructor takes over the logger "router",
 * addFileAppender attaches a rolling file appender with the router's log layout, and every level
 * method goes through Write, which checks the logger's level before making a record. setLevel
 * changes any named logger or the root.
 */
#include "Dicom/log/DcmLog4Cplus.h"

#include <dcmtk/oflog/fileap.h>
#include <dcmtk/oflog/layout.h>

#include "common/RouterLog.h"

namespace Dicom {

using namespace dcmtk::log4cplus;

std::unique_ptr<DcmLog4Cplus> DcmLog4Cplus::create(const std::filesystem::path& path, int logmode, int logmaxsize,
                                                   int logmaxcount)
{
    auto log = std::make_unique<DcmLog4Cplus>();
    log->addFileAppender(path, logmode, logmaxsize, logmaxcount);
    return log;
}

DcmLog4Cplus::DcmLog4Cplus() : logger_(Logger::getInstance("router"))
{
    // Appenders added elsewhere are dropped and nothing is written until setLevel raises the
    // level.
    logger_.removeAllAppenders();
    logger_.setLogLevel(OFF_LOG_LEVEL);
}

void DcmLog4Cplus::addFileAppender(const std::filesystem::path& path, int daily, long maxSize, int maxCount)
{
    SharedAppenderPtr appender;
    if (daily != 0)
        appender = SharedAppenderPtr(new DailyRollingFileAppender(path.c_str(), DAILY, true, maxCount));
    else
        appender = SharedAppenderPtr(new RollingFileAppender(path.c_str(), maxSize, maxCount, true));
    appender->setLayout(OFunique_ptr<Layout>(new RouterLogLayout(kLogPattern)));
    logger_.addAppender(appender);
}

void DcmLog4Cplus::setLevel(int level, const std::string logger)
{
    Logger target = logger.empty() ? Logger::getRoot() : Logger::getInstance(logger.c_str());
    // The integer levels are the library's own values, so they cast straight to LogLevel.
    target.setLogLevel(static_cast<LogLevel>(level));
}

void DcmLog4Cplus::Write(int level, const std::string& message)
{
    // The file and line recorded are this file's, not the caller's.
    if (logger_.isEnabledFor(static_cast<LogLevel>(level)))
        logger_.forcedLog(static_cast<LogLevel>(level), message.c_str(), __FILE__, __LINE__);
}

void DcmLog4Cplus::trace(const std::string message)
{
    Write(TRACE_LOG_LEVEL, message);
}

void DcmLog4Cplus::debug(const std::string message)
{
    Write(DEBUG_LOG_LEVEL, message);
}

void DcmLog4Cplus::info(const std::string message)
{
    Write(INFO_LOG_LEVEL, message);
}

void DcmLog4Cplus::warning(const std::string message)
{
    Write(WARN_LOG_LEVEL, message);
}

void DcmLog4Cplus::error(const std::string message)
{
    Write(ERROR_LOG_LEVEL, message);
}

void DcmLog4Cplus::fatal(const std::string message)
{
    Write(FATAL_LOG_LEVEL, message);
}

} // namespace Dicom
