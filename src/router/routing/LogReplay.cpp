/*
 * A capturing appender is attached to the given logger at construction. It copies every event it
 * is handed into a vector guarded by a mutex. Stop detaches it. Replay detaches it first, then
 * passes each kept event that the logger's current level allows to the logger's remaining
 * appenders.
 */
#include "router/routing/LogReplay.h"

#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <mutex>
#include <vector>

namespace {

class KeepingAppender : public dcmtk::log4cplus::Appender {
public:
    ~KeepingAppender() override { destructorImpl(); }
    void close() override {}

    // Moves the kept events out under the lock, in arrival order.
    std::vector<dcmtk::log4cplus::spi::InternalLoggingEvent> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(records_);
    }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(event);
    }

private:
    std::mutex mutex_;
    std::vector<dcmtk::log4cplus::spi::InternalLoggingEvent> records_;
};

} // namespace

struct LogReplay::Impl {
    dcmtk::log4cplus::Logger logger;
    // This is a plain view of the appender that `appender` owns, kept so that Replay can reach
    // Take, which the shared pointer's base type does not offer.
    KeepingAppender* keeper = nullptr;
    dcmtk::log4cplus::SharedAppenderPtr appender;
    // Makes removeAppender run once, whichever of Stop, Replay or the destructor comes first.
    bool attached = false;
};

LogReplay::LogReplay(OFLogger& logger) : impl_(std::make_unique<Impl>())
{
    impl_->logger = logger;
    impl_->keeper = new KeepingAppender;
    impl_->keeper->setName("startup-replay");
    impl_->appender = dcmtk::log4cplus::SharedAppenderPtr(impl_->keeper);
    impl_->logger.addAppender(impl_->appender);
    impl_->attached = true;
}

LogReplay::~LogReplay()
{
    Stop();
}

void LogReplay::Stop()
{
    if (impl_->attached) {
        impl_->logger.removeAppender(impl_->appender);
        impl_->attached = false;
    }
}

void LogReplay::Replay()
{
    // Detaching comes first because callAppenders also reaches the keeping appender while it is
    // attached, and every replayed event would be stored again.
    Stop();
    // The level is checked at replay time, so a DEBUG event kept earlier is dropped once the
    // logger has been set to INFO.
    for (const auto& event : impl_->keeper->Take())
        if (impl_->logger.isEnabledFor(event.getLogLevel()))
            impl_->logger.callAppenders(event);
}
