/*
 * Collects what a dcmtk log4cplus logger emits into memory so tests can check levels and texts.
 * The constructor attaches a capturing appender and sets the logger's level; the destructor
 * detaches it and puts the saved level back. The appender stores each event under a mutex, and
 * every query works on a copy taken by Records.
 */
#include "support/LogCapture.h"

#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/spi/logevent.h>

namespace TestSupport {

namespace {

class CaptureAppender : public dcmtk::log4cplus::Appender {
public:
    // log4cplus expects each concrete appender to call destructorImpl from its own destructor,
    // while the derived part still exists.
    ~CaptureAppender() override { destructorImpl(); }
    // Nothing to release; the records stay readable after close.
    void close() override {}

    std::vector<LogRecord> Records() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy, so callers can scan it without holding the lock while other threads keep
        // logging.
        return records_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the level and the raw message are kept; no layout is applied.
        records_.push_back({static_cast<int>(event.getLogLevel()), event.getMessage().c_str()});
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

} // namespace

struct LogCapture::Impl {
    dcmtk::log4cplus::Logger logger;
    dcmtk::log4cplus::SharedAppenderPtr appender;
    // Not owning: the shared pointer in appender owns this object, so it stays valid until Impl is
    // deleted.
    CaptureAppender* capture = nullptr;
    dcmtk::log4cplus::LogLevel oldLevel = 0;
};

LogCapture::LogCapture(const std::string& loggerName, int level) : impl_(new Impl)
{
    impl_->logger = dcmtk::log4cplus::Logger::getInstance(loggerName.c_str());
    impl_->capture = new CaptureAppender;
    impl_->capture->setName("test-capture");
    impl_->appender = dcmtk::log4cplus::SharedAppenderPtr(impl_->capture);
    // Saved before the change so the destructor can restore it.
    impl_->oldLevel = impl_->logger.getLogLevel();
    impl_->logger.setLogLevel(level);
    impl_->logger.addAppender(impl_->appender);
}

LogCapture::~LogCapture()
{
    // Detached first, so nothing more is recorded once the level goes back.
    impl_->logger.removeAppender(impl_->appender);
    impl_->logger.setLogLevel(impl_->oldLevel);
    delete impl_;
}

std::vector<LogRecord> LogCapture::Records() const
{
    return impl_->capture->Records();
}

bool LogCapture::Has(int level, const std::string& message) const
{
    for (const auto& r : Records())
        if (r.level == level && r.message == message)
            return true;
    return false;
}

bool LogCapture::Contains(int level, const std::string& part) const
{
    // An empty part matches any record at that level.
    for (const auto& r : Records())
        if (r.level == level && r.message.find(part) != std::string::npos)
            return true;
    return false;
}

std::string LogCapture::Dump() const
{
    std::string out;
    for (const auto& r : Records())
        out += std::to_string(r.level) + " " + r.message + "\n";
    return out;
}

void LogCapture::Clear()
{
    impl_->capture->Clear();
}

} // namespace TestSupport
