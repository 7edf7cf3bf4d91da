/*
 * Loads and examines plug-in libraries and hands datasets to their handlers. Plugin checks the
 * path is trusted, opens the library, resolves its six exports and checks the major version.
 * Manager::getPlugins builds short-lived Plugin objects to list a folder, while loadPlugin keeps
 * one per path in a map and calls its registerPlugin, through which handlers reach the
 * HandlerRegistry. The registry offers each dataset to its handlers; Manager deletes it, which
 * releases and deletes every handler, before the libraries close.
 */
#include "Dicom/plugin/DcmPlugin.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "common/RouterLog.h"
#include "platform/TrustedPath.h"

namespace DcmPlugin {

HandlerRegistry::~HandlerRegistry()
{
    // release and delete have separate guards, so a throwing release still deletes its handler and
    // the loop goes on with the next one.
    for (DatasetHandler* handler : handlers_) {
        try {
            handler->release();
        } catch (...) {
            OFLOG_ERROR(RouterLogger(), "Exception while releasing a dataset handler");
        }
        try {
            delete handler;
        } catch (...) {
            OFLOG_ERROR(RouterLogger(), "Exception while deleting a dataset handler");
        }
    }
    handlers_.clear();
}

bool HandlerRegistry::handleDataset(int associationId, T_ASC_Association* association, DcmDataset* dataset)
{
    for (DatasetHandler* handler : handlers_) {
        const DatasetInfo info{associationId, association, dataset};
        if (handler->canHandle(&info)) {
            uint64_t out = 0;
            // The result and the out value are dropped.
            handler->handle(&info, &out);
        }
    }
    return true;
}

Plugin::Plugin(const std::filesystem::path& path)
{
    std::string reason;
    // The trust check comes before opening, so an untrusted library is never loaded and none of
    // its code runs.
    if (!Platform::IsTrustedCodePath(path, reason)) {
        OFLOG_WARN(RouterLogger(), "Plugin '" << path.string() << "' skipped: " << reason);
        throw std::runtime_error("untrusted plugin location");
    }

    std::string error;
    Platform::LibraryHandle library = Platform::OpenLibrary(path, error);
    if (!library)
        throw std::runtime_error(error);

    getEngineVersionFn_ = reinterpret_cast<GetEngineVersionFn>(Platform::FindSymbol(library, "getEngineVersion"));
    getNameFn_ = reinterpret_cast<GetNameFn>(Platform::FindSymbol(library, "getName"));
    getVersionFn_ = reinterpret_cast<GetVersionFn>(Platform::FindSymbol(library, "getVersion"));
    hasConfigDialogFn_ = reinterpret_cast<HasConfigDialogFn>(Platform::FindSymbol(library, "hasConfigDialog"));
    showConfigDialogFn_ = reinterpret_cast<ShowConfigDialogFn>(Platform::FindSymbol(library, "showConfigDialog"));
    registerPluginFn_ = reinterpret_cast<RegisterPluginFn>(Platform::FindSymbol(library, "registerPlugin"));
    // A single missing export rejects the whole library.
    if (!getEngineVersionFn_ || !getNameFn_ || !getVersionFn_ || !hasConfigDialogFn_ || !showConfigDialogFn_ ||
        !registerPluginFn_) {
        OFLOG_WARN(RouterLogger(), "Plugin '" << path.string() << "' does not export all plugin functionalities");
        throw std::runtime_error("invalid plugin");
    }

    // The major version is bits 8 to 15: e.g. 0x0301 gives 3, and the low byte is ignored.
    const unsigned major = (getEngineVersionFn_() >> 8) & 0xff;
    if (major != kEngineMajorVersion) {
        OFLOG_WARN(RouterLogger(), "Unsupported plugin version '" << major << "' (only version '" << kEngineMajorVersion
                                                                  << "' is supported)");
        throw std::runtime_error("invalid plugin");
    }
    // The library handle is kept only once every check has passed.
    module_ = std::move(library);
}

std::string Plugin::getName() const
{
    const char* name = getNameFn_();
    // A null name from the plug-in becomes an empty string.
    return name != nullptr ? name : "";
}

std::string Plugin::getVersion() const
{
    const char* version = getVersionFn_();
    return version != nullptr ? version : "";
}

Manager::Manager(DcmConfiguration* configuration)
    : configuration_(configuration), registry_(new HandlerRegistry(configuration))
{
}

Manager::~Manager()
{
    // Handlers live in the libraries' code: they go first, while every library is still open.
    try {
        // Exceptions are swallowed so the destructor never throws.
        delete registry_;
    } catch (...) {
    }
    registry_ = nullptr;
    try {
        // Clearing the map drops the last copy of each Plugin, which closes its library.
        plugins_.clear();
    } catch (...) {
    }
}

void Manager::getPlugins(const std::string& folder, std::list<PluginFile>& list)
{
    list.clear();
    try {
        OFLOG_DEBUG(RouterLogger(), "Find all valid plugins in " << folder);

        std::vector<std::filesystem::path> candidates;
        std::error_code ec;
        // The error_code overloads make an unreadable folder or a failed step end the scan with
        // what was found so far; an entry whose type cannot be read counts as not a regular file.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && it->path().extension() == ".so")
                candidates.push_back(it->path());
        }
        // Sorting by path gives the name order the list promises.
        std::sort(candidates.begin(), candidates.end());

        for (const auto& path : candidates) {
            OFLOG_DEBUG(RouterLogger(), "Check file '" << path.string() << "'");
            try {
                // The library is open only for this iteration and closes when plugin leaves scope.
                const Plugin plugin(path);
                PluginFile file;
                file.path = path;
                file.name = plugin.getName();
                file.version = plugin.getVersion();
                file.hasConfigDialog = plugin.hasConfigDialog();
                list.push_back(std::move(file));
                OFLOG_DEBUG(RouterLogger(), "File '" << path.string() << "' is a valid Quendra plugin");
            } catch (const std::exception& e) {
                OFLOG_DEBUG(RouterLogger(),
                            "DLL '" << path.string() << "' is not a valid Quendra plugin: " << e.what());
            } catch (...) {
                OFLOG_DEBUG(RouterLogger(),
                            "DLL '" << path.string() << "' is not a valid Quendra plugin: unknown exception");
            }
        }
        OFLOG_DEBUG(RouterLogger(), "Found " << list.size() << " plugin(s)");
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "Exception while searching plugins in " << folder);
    }
}

bool Manager::loadPlugin(const std::string& path)
{
    OFLOG_DEBUG(RouterLogger(), "Load plugin " << path);
    // A path already in the map returns true without calling registerPlugin again.
    if (plugins_.count(path) != 0) {
        OFLOG_DEBUG(RouterLogger(), "Plugin " << path << " already registered");
        return true;
    }
    OFLOG_TRACE(RouterLogger(), "Register new plugin " << path);
    try {
        // If the constructor throws, the map is unchanged; registerPlugin runs only after
        // insertion, so a plug-in whose registerPlugin throws stays loaded.
        const auto inserted = plugins_.emplace(path, Plugin(path));
        inserted.first->second.registerPlugin(this);
        return true;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), "Failed to load plugin: " << e.what());
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), "Failed to load plugin: unknown exception");
    }
    return false;
}

} // namespace DcmPlugin
