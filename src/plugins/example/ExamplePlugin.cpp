// An example plug-in for the router: counts the datasets it is offered and logs each one.
//
// It registers one handler that takes every dataset. For each it writes a DEBUG line to the
// router's log and, when the environment variable QUENDRA_EXAMPLE_PLUGIN_LOG names a file,
// appends one line "<association number> <SOP Instance UID>" to that file. It never changes a
// dataset. At shutdown it logs how many datasets it saw.

#include "Dicom/plugin/DcmPlugin.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/oflog/oflog.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

OFLogger& Log()
{
    static OFLogger logger = OFLog::getLogger("router");
    return logger;
}

class CountingHandler : public DcmPlugin::DatasetHandler {
public:
    void release() override { OFLOG_INFO(Log(), "Example plugin: " << count_.load() << " dataset(s) seen"); }

    bool canHandle(const DcmPlugin::DatasetInfo* info) override { return info != nullptr && info->dataset != nullptr; }

    bool handle(const DcmPlugin::DatasetInfo* info, uint64_t* out) override
    {
        const uint64_t number = ++count_;
        OFString uid;
        info->dataset->findAndGetOFString(DCM_SOPInstanceUID, uid);
        OFLOG_DEBUG(Log(), "Example plugin: dataset " << number << " (association " << info->associationId << ", UID "
                                                      << uid << ")");
        if (const char* file = std::getenv("QUENDRA_EXAMPLE_PLUGIN_LOG"); file != nullptr && *file != '\0') {
            std::lock_guard<std::mutex> lock(fileMutex_);
            std::ofstream(file, std::ios::app) << info->associationId << ' ' << uid << '\n';
        }
        if (out != nullptr)
            *out = number;
        return true;
    }

private:
    std::atomic<uint64_t> count_{0};
    std::mutex fileMutex_;
};

} // namespace

PLUGIN_EXPORT uint16_t getEngineVersion()
{
    return 0x0300;
}
PLUGIN_EXPORT const char* getName()
{
    return "Example dataset counter";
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
    if (manager != nullptr && manager->getHandlerRegistry() != nullptr)
        manager->getHandlerRegistry()->registerHandler(new CountingHandler);
}
