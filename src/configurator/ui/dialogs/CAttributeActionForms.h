#pragma once
// The type forms of the attribute action dialog: one per action type with options of its own,
// shown one at a time below the general fields. Each form fills its fields from an action of its
// type and reads them into the dialog's values at OK. The forms and their controls are named from
// ControlNames::Action.

#include <cstdint>
#include <memory>

#include <QWidget>

#include "configurator/core/dialogs/AttributeActionDlgLogic.h"
#include "configurator/ui/dialogs/TagAddressBlock.h"
#include "gui/ControlName.h"

class CEditEx;
class Prompter;
class QCheckBox;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;

namespace Dicom {
class DcmAttributeAction;
}

class CAttributeActionForm : public QWidget {
    Q_OBJECT
public:
    // Fills the fields from the form values of an action (Telvane::ActionFormValuesOf).
    virtual void Fill(const Telvane::AttributeActionValues& values) = 0;
    virtual void Read(Telvane::AttributeActionValues& values) const = 0;

protected:
    CAttributeActionForm(ControlName resourceId, QWidget* parent);
    // A group box across the form with a grid: labels in column 0, fields in column 1, buttons
    // in column 2.
    QGridLayout* AddGroup(const QString& title);
};

// A form with one value field (any character): "Add tag", "Prefix" and "Suffix".
class CAttributeActionValueForm : public CAttributeActionForm {
    Q_OBJECT
public:
    CEditEx* Value() const { return value_; }

protected:
    CAttributeActionValueForm(ControlName resourceId, const QString& title, ControlName editId, QWidget* parent);

private:
    CEditEx* value_;
};

class CAttributeActionAddDlg : public CAttributeActionValueForm {
    Q_OBJECT
public:
    explicit CAttributeActionAddDlg(QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
};

class CAttributeActionPrefixDlg : public CAttributeActionValueForm {
    Q_OBJECT
public:
    explicit CAttributeActionPrefixDlg(QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
};

class CAttributeActionSuffixDlg : public CAttributeActionValueForm {
    Q_OBJECT
public:
    explicit CAttributeActionSuffixDlg(QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
};

// Replace from string: the value (or the format of the expression), "Use regular expression"
// and the expression with its "Test" button (both enabled only with the box checked).
class CAttributeActionReplaceStringDlg : public CAttributeActionForm {
    Q_OBJECT
public:
    CAttributeActionReplaceStringDlg(Prompter& prompter, QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
    void UpdateControls();
    void OnTest();

private:
    Prompter& prompter_;
    CEditEx* value_;
    QCheckBox* useExpression_;
    CEditEx* expression_;
    QPushButton* test_;
};

// Replace from tag: the target expression, the source tag (and its sequence and item) with
// their name labels, the source expression and its format.
class CAttributeActionReplaceTagDlg : public CAttributeActionForm {
    Q_OBJECT
public:
    CAttributeActionReplaceTagDlg(Prompter& prompter, QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
    void UpdateControls();
    void OnTestReplaceExpression();
    void OnTestSourceExpression();

private:
    Prompter& prompter_;
    QCheckBox* useReplaceExpression_;
    CEditEx* replaceExpression_;
    std::unique_ptr<TagAddressBlock> source_;
    QCheckBox* useSourceExpression_;
    CEditEx* sourceExpression_;
    CEditEx* format_;
};

// Clear tag: "Clear all", or a start and a count (0 to 99999, at first 0 and 3).
class CAttributeActionClearDlg : public CAttributeActionForm {
    Q_OBJECT
public:
    explicit CAttributeActionClearDlg(QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;
    void UpdateControls();

private:
    QCheckBox* all_;
    CEditEx* start_;
    CEditEx* count_;
};

// Leading zeros: the length (1 to 32, at first 8).
class CAttributeActionZerosDlg : public CAttributeActionForm {
    Q_OBJECT
public:
    explicit CAttributeActionZerosDlg(QWidget* parent);
    void Fill(const Telvane::AttributeActionValues& values) override;
    void Read(Telvane::AttributeActionValues& values) const override;

private:
    CEditEx* length_;
};

// Shared by the dialog and its forms (the tag fields, the item field and the name labels come
// from DialogParts.h).
namespace ActionForm {
// Shows value in a decimal field, or empties the field when the value is outside its range (a
// stored number that the field cannot show is not turned into another one).
void ShowNumber(CEditEx& edit, std::uint64_t value);
// The width of the label column of the dialog and its forms, so that the fields line up.
int LabelColumnWidth(const QWidget& widget);
// A group box appended to into, with a grid whose label column has that width.
QGridLayout* AddGroupBox(const QString& title, QWidget* parent, QBoxLayout* into);
} // namespace ActionForm
