/*
 * Hands out the router's SCP: the replacement factory's result when one is set, otherwise a new
 * VedAzorivScp. Also keeps the process-wide console flag as an atomic.
 */
#include "router/routing/RouterScpFactory.h"

#include "router/routing/VedAzorivScp.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex factoryMutex;
RouterScpFactory replacement;
std::atomic<bool> console{false};

} // namespace

std::unique_ptr<DcmBaseSCP> CreateRouterScp(const std::string& productName, const std::string& productVersion,
                                            const std::string& fileVersion)
{
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // The replacement runs while the lock is held, so a concurrent SetRouterScpFactory waits
        // until it returns.
        if (replacement)
            return replacement(productName, productVersion, fileVersion);
    }
    return std::make_unique<VedAzorivScp>(productName, productVersion, fileVersion);
}

void SetRouterScpFactory(RouterScpFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    replacement = std::move(factory);
}

void SetRouterConsole(bool inConsole)
{
    console = inConsole;
}

bool RouterConsole()
{
    return console;
}
