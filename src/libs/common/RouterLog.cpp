/*
 * Routes the router's log records to the process-wide DCMTK logger and bounds their text.
 * LogAtLevel maps the six report levels onto the logging macros; RepeatedLogFilter sits in front
 * of it and, under its mutex, folds runs of one text into a count. FormatText, FormatTextV and
 * PeerText build texts of bounded length, and RouterLogLayout runs FitMessage on each event as it
 * is written, rebuilding the event only when its message must change.
 */
#include "common/RouterLog.h"

#include <dcmtk/oflog/config.h>
#include <dcmtk/oflog/logmacro.h>
#include <dcmtk/oflog/spi/logevent.h>
#include <dcmtk/oflog/thread/threads.h>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

OFLogger& RouterLogger()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static OFLogger logger = OFLog::getLogger("router");
    return logger;
}

bool IsReportLevelEnabled(int level)
{
    switch (level) {
    case LogLevels::kTrace:
    case LogLevels::kDebug:
    case LogLevels::kInfo:
    case LogLevels::kWarn:
    case LogLevels::kError:
    // Only these six values reach the logger; any other number, even one such as 15000 between two
    // levels, is reported as disabled.
    case LogLevels::kFatal: return RouterLogger().isEnabledFor(static_cast<OFLogger::LogLevel>(level));
    default: return false;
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

RepeatedLogFilter::RepeatedLogFilter(Writer writer, std::chrono::steady_clock::duration interval)
    : writer_(std::move(writer)), interval_(interval)
{
}

void RepeatedLogFilter::Write(int level, const std::string& text)
{
    if (writer_)
        writer_(level, text);
    else
        LogAtLevel(level, text);
}

void RepeatedLogFilter::WriteRepeats()
{
    if (repeats_ == 0)
        return;
    // Three repeats of "link down" give "link down (repeated 3 times)"; a single repeat says
    // "time)".
    Write(level_, text_ + " (repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time)" : " times)"));
    // Cleared so that repeats already written are not counted again in the next summary.
    repeats_ = 0;
}

void RepeatedLogFilter::Log(int level, const std::string& text, std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeat needs both the level and the text of the current run; the same text at another
    // level starts a new run.
    if (inRun_ && level == level_ && text == text_) {
        ++repeats_;
        // Checked only when a repeat arrives, so without one the count waits for Flush or another
        // text; written_ then moves on and the next summary counts only later repeats.
        if (now - written_ >= interval_) {
            WriteRepeats();
            written_ = now;
        }
        return;
    }
    // Repeats still owed for the previous run are written before the new text, keeping the log in
    // order.
    WriteRepeats();
    inRun_ = true;
    level_ = level;
    text_ = text;
    written_ = now;
    Write(level, text);
}

void RepeatedLogFilter::Flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    WriteRepeats();
    // Ending the run makes the next text, even the same one, be written in full.
    inRun_ = false;
    text_.clear();
}

std::string FormatTextV(const char* format, va_list args, size_t maxLength)
{
    if (format == nullptr)
        return {};
    char small[512];
    va_list copy;
    va_copy(copy, args);
    // The first pass uses a copy, so args is still unread for the second vsnprintf.
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    // The text fit the stack buffer, so no second pass is needed; maxLength still caps the length.
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed) > maxLength ? maxLength : needed);
    const size_t length = static_cast<size_t>(needed) > maxLength ? maxLength : static_cast<size_t>(needed);
    // Only length + 1 bytes are allocated and vsnprintf truncates to them, so maxLength bounds the
    // memory whatever the format expands to.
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

namespace {

// The length of text cut after at most `limit` bytes, not inside a UTF-8 sequence.
size_t Utf8Cut(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    // text[cut] is the first byte dropped; stepping back over continuation bytes (10xxxxxx) puts
    // the cut before the lead byte, so a limit inside a three-byte character keeps none of it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
        char hex[8];
        // Other control bytes, 0x7F included, appear as for example \x1B.
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    }
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string CutNote(size_t length)
{
    return " ... (" + std::to_string(length) + " bytes)";
}

} // namespace

std::string PeerText(std::string_view text, size_t limit)
{
    const size_t keep = Utf8Cut(text, limit);
    std::string out;
    out.reserve(keep + 16);
    for (size_t i = 0; i < keep; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    // The note gives the original length, not the number of bytes kept.
    if (keep < text.size())
        out += CutNote(text.size());
    return out;
}

bool RouterLogLayout::FitMessage(int level, const std::string& message, std::string& fitted)
{
    // Below INFO means DEBUG and TRACE: their messages are only cut, never folded or escaped.
    const bool dump = level < LogLevels::kInfo;
    const size_t limit = dump ? kLogDumpLimit : kLogRecordLimit;
    bool change = message.size() > limit;
    // At the other levels a message within the limit still changes when it holds a control
    // character other than tab.
    if (!dump && !change)
        for (const char c : message)
            if (c != '\t' && IsControl(static_cast<unsigned char>(c))) {
                change = true;
                break;
            }
    // False lets the caller write the original event as it is, with no copy.
    if (!change)
        return false;

    const std::string_view text(message.data(), Utf8Cut(message, limit));
    fitted.clear();
    fitted.reserve(text.size() + 32);
    if (dump) {
        fitted.assign(text);
    } else {
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '\r' || c == '\n') {
                size_t end = i;
                // A run of mixed CR and LF counts as one break.
                while (end < text.size() && (text[end] == '\r' || text[end] == '\n'))
                    ++end;
                // A break at the end, or before a closing parenthesis, is dropped; others
                // separate what they separated.
                while (!fitted.empty() && fitted.back() == ' ')
                    fitted.pop_back();
                if (end < text.size() && text[end] != ')')
                    fitted += "; ";
                i = end;
                // Blanks after a break are skipped as well, so "a \r\n  b" becomes "a; b".
                while (i < text.size() && text[i] == ' ')
                    ++i;
                continue;
            }
            if (c != '\t' && IsControl(c))
                AppendEscaped(fitted, c);
            else
                fitted += static_cast<char>(c);
            ++i;
        }
    }
    if (text.size() < message.size())
        fitted += CutNote(message.size());
    return true;
}

void RouterLogLayout::formatAndAppend(dcmtk::log4cplus::tostream& output,
                                      const dcmtk::log4cplus::spi::InternalLoggingEvent& event)
{
    const dcmtk::log4cplus::tstring& message = event.getMessage();
    std::string fitted;
    // The message is copied into a std::string on every event, whether or not it changes.
    if (!FitMessage(event.getLogLevel(), std::string(message.c_str(), message.size()), fitted)) {
        PatternLayout::formatAndAppend(output, event);
        return;
    }
    // The event passed in is const, so a new one is built that keeps every other field and carries
    // the fitted message.
    dcmtk::log4cplus::spi::InternalLoggingEvent copy(
        event.getLoggerName(), event.getLogLevel(), event.getNDC(), event.getMDCCopy(),
        dcmtk::log4cplus::tstring(fitted.c_str(), fitted.size()), event.getThread(), event.getTimestamp(),
        event.getFile(), event.getLine());
    copy.setFunction(event.getFunction());
    PatternLayout::formatAndAppend(output, copy);
}

std::string CurrentExceptionText()
{
    try {
        // Rethrows the exception being handled so it can be matched by type; with none active,
        // this calls std::terminate.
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
