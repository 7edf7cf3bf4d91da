/*
 * Builds the plugin rows for the configuration program and opens a plugin's options dialog. Each
 * plugin file found in a folder is loaded once to ask whether it has a config dialog. A file that
 * fails to load is logged and left out, so the rest of the list is still built.
 */
#include "PluginList.h"

#include <exception>
#include <list>

#include "RouterLog.h"
#include "plugin/DcmPlugin.h"

namespace telvane {

std::vector<PluginRow> ListPluginRows(const std::string& folder)
{
    std::list<DcmPlugin::PluginFile> files;
    DcmPlugin::Manager::getPlugins(folder, files);
    std::vector<PluginRow> rows;
    if (files.empty()) {
        OFLOG_DEBUG(RouterLogger(), "No plugins found in " << folder);
        return rows;
    }
    for (const DcmPlugin::PluginFile& file : files) {
        try {
            // The plugin is loaded only for this query and released at the end of the iteration.
            const DcmPlugin::Plugin plugin(file.path);
            PluginRow row;
            row.hasConfigDialog = plugin.hasConfigDialog();
            row.name = file.name;
            row.version = file.version;
            row.path = file.path.string();
            rows.push_back(std::move(row));
        } catch (const std::exception& e) {
            OFLOG_ERROR(RouterLogger(), "Failed to load plugin " << file.path.string() << " (ignored): " << e.what());
        }
    }
    return rows;
}

bool HasConfigurableSelection(const std::vector<bool>& selected)
{
    // Only one selection with one entry that is true counts. {true} gives true, while {true,
    // false} and {} give false.
    return selected.size() == 1 && selected.front();
}

bool ShowPluginOptions(const std::string& path, DcmConfiguration* configuration)
{
    if (configuration == nullptr)
        return false;
    // The plugin is loaded again by path. Any exception, from loading or from the dialog, becomes
    // false.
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

} // namespace telvane
