#pragma once
// The page "DICOM Modalities": the configured DICOM peers in a sortable list, with Add, Edit and
// Delete (through "Add/Edit a modality"), a ping of a peer's host and a DICOM echo to a peer.
// It works on the configuration's entities directly: every change is made in memory at once and
// keeps the access list and the forward rules in step; only the sheet's save writes router.xml.
// The list is rebuilt on every activation, so changes made on other pages show.

#include <memory>

#include "configurator/ui/pages/CConfiguratorPage.h"

class CEntityListCtrl;
class QMenu;
class QPushButton;
struct DcmEntity;

class CConfiguratorPageEntities : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageEntities(PageServices services, QWidget* parent = nullptr);

    CEntityListCtrl& List() const { return *list_; }

    // Fills the list from the configuration (rows in list order, then sorted by the header's
    // column and direction) and disables Edit and Delete.
    void Rebuild();

    // The page's commands. Those on the selection act only when exactly one row is selected;
    // none acts without a configuration.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnPing();
    void OnEcho();

    // The context menu as it would show now: Add, Edit, Delete, a separator, Network Ping and
    // DICOM Echo, the four on the selection greyed while no row is selected. Its actions run
    // the commands above.
    std::unique_ptr<QMenu> BuildContextMenu();

protected:
    void OnSetActive() override;

private:
    void UpdateButtons();
    void ShowContextMenu(const QPoint& position);

    CEntityListCtrl* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};
