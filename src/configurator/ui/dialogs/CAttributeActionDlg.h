#pragma once
// "Attribute Action": edits one action of an attribute rule. The general fields (type,
// description, target tag, and the sequence and item the tag lies in) sit above the form of the
// chosen type. For a new action the rule dialog takes a new object from CreateAction after OK;
// an existing action is written by OK itself, after every check passed (Cancel leaves it alone).
// The type of an existing action cannot be changed.

#include <memory>
#include <vector>

#include <QDialog>

#include "configurator/core/dialogs/AttributeActionDlgLogic.h"
#include "configurator/ui/dialogs/TagAddressBlock.h"

class CAttributeActionForm;
class CEditEx;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

class CAttributeActionDlg : public QDialog {
    Q_OBJECT
public:
    // action: the action to edit (not owned; it must outlive the dialog), or null for a new one.
    explicit CAttributeActionDlg(Prompter& prompter, Dicom::DcmAttributeAction* action = nullptr,
                                 QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; QDialog::Accepted after a successful OK.
    int DoModal();
    // A new action of the chosen type holding the values of the last OK (null when the factory
    // gives none); ownership goes to the caller.
    std::unique_ptr<Dicom::DcmAttributeAction> CreateAction() const;
    // Writes the values of the last OK into the action.
    void StoreAction(Dicom::DcmAttributeAction& action) const;
    const Telvane::AttributeActionValues& Values() const { return values_; }

    void OnTypeChanged();
    void OnOK();

private:
    void OnInitDialog();
    // The values of the fields and of the forms, as OK reads them.
    Telvane::AttributeActionValues ReadValues() const;
    CAttributeActionForm* FormOf(int type) const;

    Prompter& prompter_;
    Dicom::DcmAttributeAction* action_;
    Telvane::AttributeActionValues values_;

    QComboBox* type_;
    CEditEx* description_;
    std::unique_ptr<TagAddressBlock> target_;
    // The forms, indexed by type id (null for the types without one); owned by the stack, which
    // shows the type's form or an empty page.
    std::vector<CAttributeActionForm*> forms_;
    QStackedWidget* stack_;
    QWidget* emptyPage_;
};
