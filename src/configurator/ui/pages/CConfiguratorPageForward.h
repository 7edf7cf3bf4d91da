#pragma once
// "Forward rules": switches forwarding on and off, opens the forwarding settings, and adds, edits,
// enables, disables and deletes the forward rules of the configuration. The list shows the rules
// only while forwarding is on (switched off, they stay in the configuration); its check boxes set
// a rule's status at once. Rules are edited in the rule dialog on a copy, so Cancel keeps the rule
// and its conditions as they were.

#include <memory>

#include "configurator/ui/pages/CConfiguratorPage.h"

class CReportListCtrl;
class QCheckBox;
class QMenu;
class QPoint;
class QPushButton;
class QTableWidgetItem;

namespace Dicom {
class Rule;
}

class CConfiguratorPageForward : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageForward(PageServices services, QWidget* parent = nullptr);

    void OnEnable();
    void FillRuleList();
    void UpdateControls();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnSettings();
    // The list's menu for a right click at globalPos: null unless forwarding is switched on and
    // the point lies inside the list; Edit and Delete greyed without a selected row.
    std::unique_ptr<QMenu> MakeContextMenu(const QPoint& globalPos);
    void OnContextMenu(const QPoint& globalPos);

protected:
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    // A row's check box changed: the rule it shows gets status 1 or 0.
    void OnItemChanged(QTableWidgetItem* item);
    // The rule in the one selected row, or null (none selected, or gone from the list).
    Dicom::Rule* SelectedRule() const;

    QCheckBox* enable_;
    CReportListCtrl* list_;
    QPushButton* settings_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};
