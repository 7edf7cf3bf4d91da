#pragma once
// "Add/Edit Forward Rule Condition": edits one condition of a forward rule. The type chooses what
// the two value rows hold (an AE title pattern, an hour window, a weekday window, a tag and a
// compare pattern); OK checks the values of the type and keeps the dialog open on the first
// failure. GetCondition writes the values of the last OK into a condition. The tag fields take
// Telvane::IsValidConditionTag texts.

#include <QDialog>

#include "configurator/core/dialogs/ForwardConditionDlgLogic.h"

namespace Dicom {
class Condition;
}

class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CForwardConditionDlg : public QDialog {
    Q_OBJECT
public:
    // condition: the condition to edit, read when the dialog opens (not owned, not written by
    // the dialog), or null for a new one.
    explicit CForwardConditionDlg(Prompter& prompter, const Dicom::Condition* condition = nullptr,
                                  QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; QDialog::Accepted after a successful OK.
    int DoModal();
    // The values of the last OK into the condition: its type, the fields of that type and the
    // "Condition is true" check.
    void GetCondition(Dicom::Condition& condition) const;

    void OnTypeChanged();
    void OnOK();

private:
    void OnInitDialog();
    // Controls into the values, and back.
    void ReadControls();
    void WriteControls();

    Prompter& prompter_;
    const Dicom::Condition* condition_;
    Telvane::ForwardConditionValues values_;

    QComboBox* type_;
    QCheckBox* isTrue_;
    QLabel* firstLabel_;
    QLineEdit* first_;
    QComboBox* firstDay_;
    QLabel* secondLabel_;
    QLineEdit* second_;
    QComboBox* secondDay_;
};
