#include "RouterLog.h"

#include <dcmtk/oflog/config.h>
#include <dcmtk/oflog/logmacro.h>
#include <dcmtk/oflog/thread/threads.h>

#include <cstdio>
#include <exception>
#include <vector>

OFLogger& RouterLogger()
{
    static OFLogger logger = OFLog::getLogger("router");
    return logger;
}

bool IsReportLevelEnabled(int level)
{
    switch (level) {
    case LogLevels::kTrace: case LogLevels::kDebug: case LogLevels::kInfo:
    case LogLevels::kWarn: case LogLevels::kError: case LogLevels::kFatal:
        return RouterLogger().isEnabledFor(static_cast<OFLogger::LogLevel>(level));
    default:
        return false;
    }
}

void LogAtLevel(int level, const std::string& text, const char* sourceFile, int sourceLine)
{
    OFLogger& logger = RouterLogger();
    switch (level) {
    case LogLevels::kTrace: OFLOG_TRACE(logger, text); break;
    case LogLevels::kDebug: OFLOG_DEBUG(logger, text); break;
    case LogLevels::kInfo: OFLOG_INFO(logger, text); break;
    case LogLevels::kWarn: OFLOG_WARN(logger, text); break;
    case LogLevels::kError: OFLOG_ERROR(logger, text); break;
    case LogLevels::kFatal:
        if (sourceFile != nullptr)
            OFLOG_FATAL(logger, sourceFile << "(" << sourceLine << "): " << text);
        else
            OFLOG_FATAL(logger, text);
        break;
    default: break;
    }
}

std::string FormatTextV(const char* format, va_list args, size_t maxLength)
{
    if (format == nullptr)
        return {};
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed) > maxLength ? maxLength : needed);
    const size_t length = static_cast<size_t>(needed) > maxLength ? maxLength : static_cast<size_t>(needed);
    std::vector<char> buffer(length + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), length);
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

LogThreadCleanup::~LogThreadCleanup()
{
    dcmtk::log4cplus::threadCleanup();
}
