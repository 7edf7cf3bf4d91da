#pragma once
// "Add/Edit a attribute rule": edits one attribute rule in place. The condition and action lists
// change the rule at once (Add, Edit, Delete, and Up and Down for the actions, whose order
// matters); Cancel does not undo them. The name, the description and the logic (AND or OR) of
// the condition list are written back only by OK.

#include <memory>

#include <QDialog>

class CEditEx;
class CReportListCtrl;
class Prompter;
class QComboBox;
class QMenu;
class QPushButton;

namespace Dicom {
class DcmAttribute;
class DcmAttributeAction;
class DcmAttributeCondition;
} // namespace Dicom

class CAttributesDlg : public QDialog {
    Q_OBJECT
public:
    // rule: the rule to edit (not owned; it must outlive the dialog). With null the list
    // commands do nothing.
    explicit CAttributesDlg(Prompter& prompter, Dicom::DcmAttribute* rule, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; QDialog::Accepted after a successful OK.
    int DoModal();

    void OnAddAction();
    void OnEditAction();
    void OnDeleteAction();
    void OnActionUp();
    void OnActionDown();
    void OnAddCondition();
    void OnEditCondition();
    void OnDeleteCondition();
    void OnOK();
    void FillLists();
    void UpdateButtons();
    // The context menu for a point (global coordinates): the action list's menu over the action
    // list, the condition list's over the condition list, else null. Its items run the commands.
    std::unique_ptr<QMenu> ContextMenuAt(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnInitDialog();
    // The object of the one selected row, when it is still in the rule's list; else null.
    Dicom::DcmAttributeAction* SelectedAction() const;
    Dicom::DcmAttributeCondition* SelectedCondition() const;
    void Refresh();

    Prompter& prompter_;
    Dicom::DcmAttribute* rule_;

    CEditEx* name_;
    CEditEx* description_;
    CReportListCtrl* actions_;
    CReportListCtrl* conditions_;
    QComboBox* logic_;
    QPushButton* addAction_;
    QPushButton* editAction_;
    QPushButton* deleteAction_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* addCondition_;
    QPushButton* editCondition_;
    QPushButton* deleteCondition_;
};
