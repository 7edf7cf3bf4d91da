#pragma once
// Page "Plugins": the valid plug-ins of the folder "plugins" beside the program, with name,
// version and file, and "Options" (or a double click) to open a plug-in's own configuration
// dialog on the sheet's configuration. The list is built once, when the page is first shown; the
// page edits nothing itself.

#include <filesystem>

#include "configurator/ui/pages/CConfiguratorPage.h"

class QPushButton;
class QTreeWidget;
namespace Dicom {
class DcmLog;
}

class CConfiguratorPagePlugins : public CConfiguratorPage {
    Q_OBJECT
public:
    // log: the program's log (not owned; may be null: the lines then go to the "router" logger).
    CConfiguratorPagePlugins(PageServices services, Dicom::DcmLog* log, QWidget* parent = nullptr);

    // The folder listed (default: GetPluginsFolder()); set before the page is first shown.
    void SetPluginsFolder(const std::filesystem::path& folder) { folder_ = folder; }

    // Fills the list from the folder (once; later calls do nothing).
    void FillPluginList();
    // "Options" applies to the selection: exactly one row, whose plug-in has a dialog.
    bool HasConfigurableSelection() const;
    // Runs the selected plug-in's dialog on the configuration (nothing when it does not apply).
    void ShowPluginOptions();

protected:
    void OnSetActive() override;

private:
    void EnableOptions();

    Dicom::DcmLog* log_;
    std::filesystem::path folder_;
    bool filled_ = false;
    QTreeWidget* list_ = nullptr;
    QPushButton* options_ = nullptr;
};
