#pragma once
// The "Attributes" page: switches the router's attribute rules on and off and keeps the list of
// rules (add, edit and delete through the rule dialog; "Test rules" opens the rule test dialog
// on the sheet's configuration). The page keeps no copy of the rules: each row carries the
// address of its rule, which the configuration's rule list owns. While the rules are switched
// off the list is empty and disabled, but the configuration keeps (and saves) its rules.

#include <memory>

#include "configurator/ui/pages/CConfiguratorPage.h"

class CReportListCtrl;
class QCheckBox;
class QContextMenuEvent;
class QMenu;
class QPoint;
class QPushButton;

namespace Dicom {
class DcmAttribute;
}

class CConfiguratorPageAttributes : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageAttributes(PageServices services, QWidget* parent = nullptr);

    // The commands; each does nothing without a configuration.
    void OnEnable();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnTestRules();
    void FillRuleList();
    void UpdateControls();
    // The rule list's context menu for a point (global coordinates): only while the rules are
    // enabled and the point lies on the list, else null. Its items run the commands.
    std::unique_ptr<QMenu> ContextMenuAt(const QPoint& globalPos);

protected:
    void OnSetActive() override;
    bool OnKillActive() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The rule of the one selected row when it is still in the configuration's list; else null.
    Dicom::DcmAttribute* SelectedRule() const;
    void Refresh();

    QCheckBox* enable_;
    CReportListCtrl* rules_;
    QPushButton* test_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};
