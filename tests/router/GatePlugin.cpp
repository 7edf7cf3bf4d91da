// A test plug-in that holds the router at two points of its life, so that a test can look at the
// status block there: registerPlugin (during start-up) waits while the file named by
// QUENDRA_TEST_START_GATE exists, and the release of its handler (during shut-down) waits while
// the file named by QUENDRA_TEST_STOP_GATE exists. Neither waits longer than 20 s.

#include "Dicom/plugin/DcmPlugin.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void WaitWhileExists(const char* variable)
{
    const char* file = std::getenv(variable);
    if (file == nullptr || *file == '\0')
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::filesystem::exists(file, ec) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class GateHandler : public DcmPlugin::DatasetHandler {
public:
    void release() override { WaitWhileExists("QUENDRA_TEST_STOP_GATE"); }
    bool canHandle(const DcmPlugin::DatasetInfo*) override { return false; }
    bool handle(const DcmPlugin::DatasetInfo*, uint64_t*) override { return true; }
};

} // namespace

PLUGIN_EXPORT uint16_t getEngineVersion()
{
    return 0x0300;
}
PLUGIN_EXPORT const char* getName()
{
    return "gate";
}
PLUGIN_EXPORT const char* getVersion()
{
    return "1.0";
}
PLUGIN_EXPORT bool hasConfigDialog()
{
    return false;
}
PLUGIN_EXPORT bool showConfigDialog(DcmConfiguration*)
{
    return false;
}

PLUGIN_EXPORT void registerPlugin(DcmPlugin::Manager* manager)
{
    WaitWhileExists("QUENDRA_TEST_START_GATE");
    manager->getHandlerRegistry()->registerHandler(new GateHandler);
}
