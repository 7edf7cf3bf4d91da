#pragma once
// "Attribute Condition": edits one condition of an attribute rule: its type, description,
// whether it holds when its test succeeds ("Condition is true"), wildcard or regular-expression
// matching with the pattern, and for the tag types the tag with its sequence and item. For a new
// condition the rule dialog takes a new object from CreateCondition after OK; an existing
// condition is written by OK itself, after every check passed (Cancel leaves it alone). The type
// of an existing condition cannot be changed.

#include <memory>

#include <QDialog>

#include "configurator/core/dialogs/AttributeConditionDlgLogic.h"
#include "configurator/ui/dialogs/TagAddressBlock.h"

class CEditEx;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CAttributeConditionDlg : public QDialog {
    Q_OBJECT
public:
    // condition: the condition to edit (not owned; it must outlive the dialog), or null for a
    // new one.
    explicit CAttributeConditionDlg(Prompter& prompter, Dicom::DcmAttributeCondition* condition = nullptr,
                                    QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; QDialog::Accepted after a successful OK.
    int DoModal();
    // A new condition of the chosen type holding the values of the last OK (null when the
    // factory gives none); ownership goes to the caller.
    std::unique_ptr<Dicom::DcmAttributeCondition> CreateCondition() const;
    // Writes the values of the last OK into the condition.
    void StoreCondition(Dicom::DcmAttributeCondition& condition) const;
    const Telvane::AttributeConditionValues& Values() const { return values_; }

    void UpdateControls();
    void OnTest();
    void OnOK();

private:
    void OnInitDialog();
    void ShowValues(const Telvane::AttributeConditionValues& values);
    // The values of the fields, as OK reads them.
    Telvane::AttributeConditionValues ReadValues() const;

    Prompter& prompter_;
    Dicom::DcmAttributeCondition* condition_;
    Telvane::AttributeConditionValues values_;

    QComboBox* type_;
    CEditEx* description_;
    QCheckBox* isTrue_;
    QCheckBox* isRegex_;
    CEditEx* pattern_;
    QPushButton* test_;
    std::unique_ptr<TagAddressBlock> target_;
    QPushButton* ok_;
};
