#include "DcmService.h"

#include "RouterLog.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdlib>

DcmService::DcmService(const std::string& productName, const std::string& productVersion,
                       const std::string& fileVersion)
    : m_router(std::make_unique<VedAzoriv>(productName, productVersion, fileVersion))
{
}

DcmService::~DcmService()
{
    if (m_thread.joinable())
        m_thread.join();
    m_router.reset();
}

void DcmService::Start()
{
    if (m_thread.joinable())
        std::abort();
    // Marked running before the thread exists, so a poll right after Start never sees a router
    // that has "already ended".
    m_running = 1;
    try {
        m_thread = std::thread([this] { RouterThread(); });
    } catch (...) {
        m_running = 0;
        throw;
    }
}

void DcmService::Stop()
{
    m_router->RequestStop();
}

bool DcmService::Kill()
{
    return IsStopped();
}

void DcmService::RouterThread()
{
    LogThreadCleanup cleanup;
    m_running = 1;
    try {
        m_succeeded = m_router->Run() ? 1 : 0;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), "Router thread ended by an exception: " << e.what());
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "Router thread ended by an unknown exception");
    }
    m_running = 0;
}
