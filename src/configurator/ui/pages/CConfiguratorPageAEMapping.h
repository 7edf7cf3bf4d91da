#pragma once
// The page "AE title mapping": switches the mapping of incoming calling AE titles on and off and
// lists, adds, edits and deletes its entries (through CMappingDlg). The entries live in the
// configuration; switched off, the list is empty but the entries stay. The rules are those of
// pages/ConfiguratorPageAEMappingLogic.h.

#include <memory>

#include "configurator/ui/pages/CConfiguratorPage.h"

class CMappingListCtrl;
class QCheckBox;
class QMenu;
class QPoint;
class QPushButton;

class CConfiguratorPageAEMapping : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageAEMapping(PageServices services, QWidget* parent = nullptr);

    // The list's menu for a right click at globalPos: null unless the point lies inside the list.
    std::unique_ptr<QMenu> MakeContextMenu(const QPoint& globalPos);

    void OnEnable();
    void OnAdd();
    void OnEdit();
    void OnDelete();

protected:
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void OnContextMenu(const QPoint& globalPos);
    void RefreshList();
    void UpdateButtons();
    // The incoming title of the row that holds the selection mark, when exactly one row is
    // selected; empty otherwise.
    QString SelectedIncoming() const;

    QCheckBox* enable_ = nullptr;
    CMappingListCtrl* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};
