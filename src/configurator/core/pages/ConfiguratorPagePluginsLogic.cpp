/*
 * Asks the plug-in manager for the files of a folder and turns them into page rows, loading each
 * plug-in briefly to ask whether it has a dialog. The two log lines go to the given log, or to the
 * router logger when it is null. ShowPluginOptions loads a plug-in again by its row's path to run
 * that dialog.
 */
#include "configurator/core/pages/ConfiguratorPagePluginsLogic.h"

#include <exception>
#include <list>

#include "common/RouterLog.h"
#include "Dicom/log/DcmLog.h"
#include "Dicom/plugin/DcmPlugin.h"

namespace Telvane {

std::vector<PluginRow> ListPluginRows(const std::string& folder, Dicom::DcmLog* log)
{
    std::list<DcmPlugin::PluginFile> files;
    DcmPlugin::Manager::getPlugins(folder, files);
    std::vector<PluginRow> rows;
    if (files.empty()) {
        const std::string message = "No plugins found in " + folder;
        if (log != nullptr)
            log->debug(message);
        else
            OFLOG_DEBUG(RouterLogger(), message);
        return rows;
    }
    for (const DcmPlugin::PluginFile& file : files) {
        try {
            // The plug-in object lives only for this iteration, so the library is loaded for the
            // question and released at the end of the scope.
            const DcmPlugin::Plugin plugin(file.path);
            PluginRow row;
            row.hasConfigDialog = plugin.hasConfigDialog();
            row.name = file.name;
            row.version = file.version;
            row.path = file.path.string();
            rows.push_back(std::move(row));
        } catch (const std::exception& e) {
            const std::string message = "Failed to load plugin " + file.path.string() + " (ignored): " + e.what();
            if (log != nullptr)
                log->error(message);
            else
                OFLOG_ERROR(RouterLogger(), message);
        }
    }
    return rows;
}

bool HasConfigurableSelection(const std::vector<bool>& selected)
{
    // An empty selection, or several selected rows, gives false even when every row has a dialog.
    return selected.size() == 1 && selected.front();
}

bool ShowPluginOptions(const std::string& path, DcmConfiguration* configuration)
{
    if (configuration == nullptr)
        return false;
    try {
        const DcmPlugin::Plugin plugin(path);
        if (!plugin.hasConfigDialog())
            return false;
        plugin.showConfigDialog(configuration);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Telvane
