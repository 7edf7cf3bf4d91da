#pragma once
// The service's event log: records with a type, a message identifier and a text.
// The service writes through one sink; syslog is the real one, tests put their own in its place.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

enum class EventType { Information, Warning, Error };

class EventSink {
public:
    virtual ~EventSink() = default;
    // Writes one record. Must not fail the caller (a missing log daemon is no error). Thread-safe.
    virtual void Write(EventType type, uint32_t id, const std::string& text) = 0;
};

// syslog(3), facility LOG_DAEMON, with the event source name as ident; information and warning
// records at LOG_INFO and LOG_WARNING, errors at LOG_ERR.
class SyslogEventSink : public EventSink {
public:
    explicit SyslogEventSink(std::string source);
    ~SyslogEventSink() override;
    void Write(EventType type, uint32_t id, const std::string& text) override;

private:
    std::string ident_; // syslog keeps a pointer to it
};

// Writes "<source>: <text>" lines to a stdio stream (the console echo), then flushes.
class StreamEventSink : public EventSink {
public:
    StreamEventSink(std::string source, std::FILE* stream);
    void Write(EventType type, uint32_t id, const std::string& text) override;

private:
    std::string source_;
    std::FILE* stream_;
    std::mutex mutex_;
};

// Keeps every record in memory (for tests).
class MemoryEventSink : public EventSink {
public:
    struct Event {
        EventType type;
        uint32_t id;
        std::string text;
    };
    void Write(EventType type, uint32_t id, const std::string& text) override;
    std::vector<Event> Events() const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Passes every record on to two sinks (both shared with the caller).
class TeeEventSink : public EventSink {
public:
    TeeEventSink(std::shared_ptr<EventSink> first, std::shared_ptr<EventSink> second);
    void Write(EventType type, uint32_t id, const std::string& text) override;

private:
    std::shared_ptr<EventSink> first_, second_;
};

} // namespace Platform
