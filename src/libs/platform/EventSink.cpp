/*
 * Implements the event sinks: syslog, a stdio stream, an in-memory list, and a tee that forwards
 * each record to two others. The stream and memory sinks serialize writes with their own mutex.
 * The syslog sink uses the process-wide state set up by openlog in its constructor.
 */
#include "platform/EventSink.h"

#include <syslog.h>

namespace Platform {

SyslogEventSink::SyslogEventSink(std::string source) : ident_(std::move(source))
{
    // openlog keeps the pointer it is given, so it gets the member's buffer and not the moved-from
    // parameter.
    openlog(ident_.c_str(), LOG_PID, LOG_DAEMON);
}

SyslogEventSink::~SyslogEventSink()
{
    closelog();
}

void SyslogEventSink::Write(EventType type, uint32_t id, const std::string& text)
{
    const int priority = type == EventType::Error ? LOG_ERR : type == EventType::Warning ? LOG_WARNING : LOG_INFO;
    // The text is passed as an argument, not as the format, so a '%' in it prints as is. For
    // example, id 0x1F ends the line with "(event 0x0000001F)".
    syslog(LOG_DAEMON | priority, "%s (event 0x%08X)", text.c_str(), id);
}

StreamEventSink::StreamEventSink(std::string source, std::FILE* stream) : source_(std::move(source)), stream_(stream)
{
}

void StreamEventSink::Write(EventType, uint32_t, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stream_, "%s: %s\n", source_.c_str(), text.c_str());
    std::fflush(stream_);
}

void MemoryEventSink::Write(EventType type, uint32_t id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({type, id, text});
}

std::vector<MemoryEventSink::Event> MemoryEventSink::Events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

TeeEventSink::TeeEventSink(std::shared_ptr<EventSink> first, std::shared_ptr<EventSink> second)
    : first_(std::move(first)), second_(std::move(second))
{
}

void TeeEventSink::Write(EventType type, uint32_t id, const std::string& text)
{
    // A null sink is skipped, and the first sink gets each record before the second.
    if (first_)
        first_->Write(type, id, text);
    if (second_)
        second_->Write(type, id, text);
}

} // namespace Platform
