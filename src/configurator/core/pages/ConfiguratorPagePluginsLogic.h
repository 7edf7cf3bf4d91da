#pragma once
// What the "Plugins" page shows and does, without widgets: the rows of the plug-ins found in a
// folder, when "Options" may be used, and running a plug-in's own configuration dialog. Plug-ins
// are loaded only for the moment of a query or a dialog and unloaded again.

#include <string>
#include <vector>

class DcmConfiguration;
namespace Dicom {
class DcmLog;
}

namespace Telvane {

struct PluginRow {
    std::string name;    // from the plug-in (UTF-8)
    std::string version; // from the plug-in (UTF-8)
    std::string path;    // full path of the library
    bool hasConfigDialog = false;
};

// The valid plug-ins of `folder` in the plug-in manager's order (invalid and untrusted files are
// reported by the manager and left out). Each is loaded once more to ask whether it has a
// dialog; a failure there logs ERROR "Failed to load plugin <path> (ignored): <reason>" and
// leaves the file out. No plug-in at all: DEBUG "No plugins found in <folder>". These two lines
// go to `log`, or straight to the "router" logger when it is null (where config.log's appender
// sits as well); the manager's own lines always go to that logger.
std::vector<PluginRow> ListPluginRows(const std::string& folder, Dicom::DcmLog* log);

// "Options" applies: exactly one row is selected and its plug-in has a dialog. `selected` holds
// the hasConfigDialog flag of each selected row.
bool HasConfigurableSelection(const std::vector<bool>& selected);

// Loads the plug-in at `path`, calls its showConfigDialog with the configuration when it says it
// has a dialog, and unloads it. Nothing without a configuration. Every failure (a library that no
// longer loads, an exception out of the plug-in) is swallowed: false, nothing shown or logged.
bool ShowPluginOptions(const std::string& path, DcmConfiguration* configuration);

} // namespace Telvane
