/*
 * Runs the router's server loop on a thread of its own. Start marks the service running and
 * launches RouterThread, which stores the loop's result in succeeded_ and clears running_ when the
 * loop returns or throws. Stop only forwards a stop request, and the destructor joins the thread
 * before deleting the router that thread uses.
 */
#include "router/service/DcmService.h"

#include "common/RouterLog.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdlib>

DcmService::DcmService(const std::string& productName, const std::string& productVersion,
                       const std::string& fileVersion)
    : router_(std::make_unique<VedAzoriv>(productName, productVersion, fileVersion))
{
}

DcmService::~DcmService()
{
    if (thread_.joinable())
        thread_.join();
    // Reset only after the join, because the router thread calls into the router until it ends.
    router_.reset();
}

void DcmService::Start()
{
    if (thread_.joinable())
        std::abort();
    // Marked running before the thread exists, so a poll right after Start never sees a router
    // that has "already ended".
    running_ = 1;
    try {
        thread_ = std::thread([this] { RouterThread(); });
    } catch (...) {
        running_ = 0;
        throw;
    }
}

void DcmService::Stop()
{
    router_->RequestStop();
}

bool DcmService::Kill()
{
    return IsStopped();
}

void DcmService::RouterThread()
{
    LogThreadCleanup cleanup;
    running_ = 1;
    try {
        succeeded_ = router_->Run() ? 1 : 0;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), "Router thread ended by an exception: " << e.what());
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "Router thread ended by an unknown exception");
    }
    running_ = 0;
}
