// Test plug-ins, one source built several times with different definitions:
//   FIXTURE_NAME           name used in the event lines and returned by getName
//   FIXTURE_ENGINE         the value of getEngineVersion (default 0x0301)
//   FIXTURE_NO_REGISTER    leave out the export registerPlugin
//   FIXTURE_REGISTER_THROWS register one handler, then throw from registerPlugin
// The plug-in registers two handlers, "h1" (never takes a dataset) and "h2" (takes every
// dataset; throws when the association number is negative). Events go, one per line, to the file
// named by QUENDRA_PLUGIN_TEST_LOG: "<name> <handler> handle <association>", "<name> <handler>
// release", "<name> <handler> delete" and "<name> unload" when the library is unloaded.

#include "Dicom/plugin/DcmPlugin.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#ifndef FIXTURE_ENGINE
#define FIXTURE_ENGINE 0x0301
#endif

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Event(const std::string& text)
{
    static std::mutex mutex;
    if (const char* file = std::getenv("QUENDRA_PLUGIN_TEST_LOG"); file != nullptr && *file != '\0') {
        std::lock_guard<std::mutex> lock(mutex);
        std::ofstream(file, std::ios::app) << FIXTURE_NAME << ' ' << text << '\n';
    }
}

class Handler : public DcmPlugin::DatasetHandler {
public:
    Handler(std::string name, bool takes) : name(std::move(name)), takes(takes) {}
    ~Handler() override { Event(name + " delete"); }
    void release() override { Event(name + " release"); }
    bool canHandle(const DcmPlugin::DatasetInfo*) override { return takes; }
    bool handle(const DcmPlugin::DatasetInfo* info, uint64_t*) override
    {
        if (info->associationId < 0)
            throw std::runtime_error("handler failed");
        Event(name + " handle " + std::to_string(info->associationId));
        return true;
    }

private:
    std::string name;
    bool takes;
};

__attribute__((destructor)) void Unloaded()
{
    Event("unload");
}

} // namespace

PLUGIN_EXPORT uint16_t getEngineVersion()
{
    return FIXTURE_ENGINE;
}
PLUGIN_EXPORT const char* getName()
{
    return FIXTURE_NAME;
}
PLUGIN_EXPORT const char* getVersion()
{
    return "2.5";
}
PLUGIN_EXPORT bool hasConfigDialog()
{
    return true;
}
PLUGIN_EXPORT bool showConfigDialog(DcmConfiguration*)
{
    return true;
}

#ifndef FIXTURE_NO_REGISTER
PLUGIN_EXPORT void registerPlugin(DcmPlugin::Manager* manager)
{
    DcmPlugin::HandlerRegistry* registry = manager->getHandlerRegistry();
    registry->registerHandler(new Handler("h1", false));
#ifdef FIXTURE_REGISTER_THROWS
    throw std::runtime_error("registration failed");
#endif
    registry->registerHandler(new Handler("h2", true));
}
#endif
