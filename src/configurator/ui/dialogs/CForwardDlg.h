#pragma once
// "Add/Edit Forward Rules": edits one forward rule (its own copy, in `rule`) with its list of
// conditions. The destination is shown by the entity's alias, kept by the entity (its place in
// the list) and stored as its AE title; conditions are added, edited and deleted in the copy, so
// Cancel discards every change. The conditions show only under "With conditions", and a rule of
// another type is stored without them. OK checks the fields in order and writes them into
// `rule`; the page then adds the rule or assigns it to the one in the list.

#include <memory>

#include <QDialog>

#include "Dicom/config/DcmForwardRule.h"

class CReportListCtrl;
class DcmEntities;
class Prompter;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;

class CForwardDlg : public QDialog {
    Q_OBJECT
public:
    // entities: the configuration's entities, the destinations to choose from (not owned; they
    // outlive the dialog).
    CForwardDlg(Prompter& prompter, const DcmEntities& entities, QWidget* parent = nullptr);

    // Loads `rule` into the controls and shows the dialog modally through the prompter;
    // QDialog::Accepted after a successful OK.
    int DoModal();

    // The rule being edited: a new rule until the caller assigns one before DoModal.
    Dicom::Rule rule;

    void UpdateControls();
    void FillConditionList();
    // The type changed: the conditions shown under "With conditions", none under another type.
    void OnTypeChanged();
    void OnAddCondition();
    void OnEditCondition();
    void OnDeleteCondition();
    void OnOK();
    // The condition list's menu for a right click at globalPos: null unless the type shows
    // "With conditions" and the point lies inside the list; Edit and Delete greyed without a
    // selected condition.
    std::unique_ptr<QMenu> MakeContextMenu(const QPoint& globalPos);
    void OnContextMenu(const QPoint& globalPos);

private:
    void OnInitDialog();
    // The index of the condition in the one selected row, or -1.
    int SelectedConditionIndex() const;

    Prompter& prompter_;
    const DcmEntities& entities_;

    QCheckBox* enabled_;
    QLineEdit* description_;
    QComboBox* type_;
    QComboBox* destination_;
    CReportListCtrl* conditions_;
    QComboBox* logic_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};
