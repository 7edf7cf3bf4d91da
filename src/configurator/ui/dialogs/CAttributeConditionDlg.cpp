/*
 * A modal dialog that edits one attribute condition. The constructor builds the widgets and wires
 * OK, Cancel and Test, then fills the fields through OnInitDialog from the existing condition or
 * from defaults. The type combo and sequence box are connected to UpdateControls only after that,
 * and UpdateControls lets Telvane::ConditionFieldStates decide which fields and whether OK are
 * enabled. OK reads the fields into values_ and passes them to AcceptCheckedValues with the check
 * and store functions. CreateCondition and StoreCondition later reuse those same values_.
 */
#include "configurator/ui/dialogs/CAttributeConditionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CAttributeActionForms.h"
#include "configurator/ui/dialogs/TagAddressBlock.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/dialogs/CRegexTestDlg.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/core/controls/TagText.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

using namespace ActionForm;
using Condition = Dicom::DcmAttributeCondition;

CAttributeConditionDlg::CAttributeConditionDlg(Prompter& prompter, Condition* condition, QWidget* parent)
    : QDialog(parent), prompter_(prompter), condition_(condition)
{
    setWindowTitle(QStringLiteral("Attribute Condition"));
    auto* layout = new QVBoxLayout(this);

    // A group box with an empty title supplies the shared label column width, so this grid lines
    // up with the action forms.
    QGridLayout* grid = AddGroupBox(QString(), this, layout);
    type_ = new QComboBox(this);
    SetControlName(*type_, ControlNames::Condition::kType);
    description_ = NamedEdit(ControlNames::Condition::kDescription, this);
    isTrue_ = NamedCheck(QStringLiteral("Condition is true"), ControlNames::Condition::kIsTrue, this);
    isRegex_ = NamedCheck(QStringLiteral("Use regular expression (not wildcard matching)"),
                          ControlNames::Condition::kIsRegex, this);
    pattern_ = NamedEdit(ControlNames::Condition::kPattern, this);
    test_ = CommandButton(QStringLiteral("Test"), ControlNames::Condition::kTest, this);
    // No control names are given, so the tag block's fields carry none here; only the slot names
    // for its guarded handlers.
    target_ =
        std::make_unique<TagAddressBlock>(*this, QStringLiteral("In sequence"),
                                          TagAddressBlock::SlotNames{"CAttributeConditionDlg::OnTagChanged",
                                                                     "CAttributeConditionDlg::OnSequenceTagChanged"});

    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(pattern_, 1);
    patternRow->addWidget(test_);
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    grid->addWidget(type_, 0, 1);
    grid->addWidget(NamedLabel(QStringLiteral("Description"), ControlNames::Condition::kDescriptionLabel, this), 1, 0);
    grid->addWidget(description_, 1, 1);
    grid->addWidget(isTrue_, 2, 0, 1, 2);
    grid->addWidget(isRegex_, 3, 0, 1, 2);
    grid->addWidget(
        NamedLabel(QStringLiteral("Pattern (for comparison)"), ControlNames::Condition::kPatternLabel, this), 4, 0);
    grid->addLayout(patternRow, 4, 1);
    // The tag rows start at row 5, below the pattern row, in the same grid.
    target_->AddTo(*grid, 5, QStringLiteral("Attribute tag (gggg,eeee)"));

    const OkCancelRow buttons =
        AddOkCancelRow(*layout, *this, QStringLiteral("Ok"), QStringLiteral("Cancel"), RowPlace::Centre);
    ok_ = buttons.ok;
    QPushButton* cancel = buttons.cancel;

    connect(ok_, &QPushButton::clicked, this, GuardedSlot("CAttributeConditionDlg::OnOK", [this] { OnOK(); }));
    // Cancel rejects directly: no check runs and the condition is left untouched.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(test_, &QPushButton::clicked, this, GuardedSlot("CAttributeConditionDlg::OnTest", [this] { OnTest(); }));

    // Runs before the type and sequence connections, so the combo's index changes during filling
    // do not call UpdateControls. Adding the first item to an empty combo already changes its
    // index. OnInitDialog calls UpdateControls once at its end instead.
    OnInitDialog();

    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CAttributeConditionDlg::UpdateControls", [this] { UpdateControls(); }));
    connect(&target_->SequenceBox(), &QCheckBox::toggled, this,
            GuardedSlot("CAttributeConditionDlg::UpdateControls", [this] { UpdateControls(); }));
}

void CAttributeConditionDlg::OnInitDialog()
{
    // Items are added in type order, so a combo index equals a condition type number. ShowValues
    // and ReadValues rely on this.
    for (int type = 0; type < Telvane::kConditionTypeCount; ++type)
        type_->addItem(QString::fromStdString(Telvane::ConditionTypeName(type)));
    description_->setMaxLength(Telvane::kConditionDescriptionLimit);
    pattern_->setMaxLength(Telvane::kConditionPatternLimit);

    if (condition_) {
        // An existing condition's type is locked; only its other fields can be edited.
        type_->setEnabled(false);
        ShowValues(Telvane::ConditionValuesOf(*condition_));
    } else {
        ShowValues(Telvane::AttributeConditionValues());
    }
    UpdateControls();
}

void CAttributeConditionDlg::ShowValues(const Telvane::AttributeConditionValues& values)
{
    // A type outside 0 to kConditionTypeCount-1 leaves the combo with no selection (index -1)
    // rather than a wrong type.
    type_->setCurrentIndex(values.type >= 0 && values.type < Telvane::kConditionTypeCount ? values.type : -1);
    description_->setText(QString::fromStdString(values.description));
    isTrue_->setChecked(values.isTrue);
    isRegex_->setChecked(values.isRegex);
    pattern_->setText(QString::fromStdString(values.pattern));
    // A new condition and the AE-title types leave the tag fields empty.
    if (values.type == Condition::Exists || values.type == Condition::Compare)
        target_->ShowTag(values.tagGroup, values.tagElement);
    // The sequence box is always set. The sequence tag is shown only for a condition in a
    // sequence, while the item is shown in every case.
    target_->ShowInSequence(values.inSequence);
    if (values.inSequence)
        target_->ShowSequenceTag(values.seqGroup, values.seqElement);
    target_->ShowItem(values.item);
}

void CAttributeConditionDlg::UpdateControls()
{
    const Telvane::ConditionControlStates states =
        Telvane::ConditionFieldStates(type_->currentIndex(), target_->SequenceBox().isChecked());
    description_->setEnabled(states.description);
    isTrue_->setEnabled(states.isTrue);
    isRegex_->setEnabled(states.isRegex);
    pattern_->setEnabled(states.pattern);
    target_->Enable(states.tagFields, states.sequenceBox, states.sequenceFields);
    test_->setEnabled(states.test);
    ok_->setEnabled(states.ok);
}

void CAttributeConditionDlg::OnTest()
{
    // The pattern is tested without a format field.
    CRegexTestDlg::TestFields(prompter_, this, *pattern_, nullptr);
}

Telvane::AttributeConditionValues CAttributeConditionDlg::ReadValues() const
{
    Telvane::AttributeConditionValues values;
    // The combo index is the type. It is -1 when nothing is selected, and the check at OK sees
    // that.
    values.type = type_->currentIndex();
    values.description = description_->text().toStdString();
    values.isTrue = isTrue_->isChecked();
    values.isRegex = isRegex_->isChecked();
    values.pattern = pattern_->text().toStdString();
    // The tag block writes its tag, sequence and item fields into the same values.
    target_->Read(values);
    return values;
}

void CAttributeConditionDlg::OnOK()
{
    // values_ is replaced before the check, so after a failed OK it holds the rejected field
    // values, not those of the last successful OK.
    values_ = ReadValues();
    AcceptCheckedValues(*this, prompter_, values_, condition_, Telvane::CheckConditionValues,
                        Telvane::StoreConditionValues);
}

int CAttributeConditionDlg::DoModal()
{
    // The fields were already filled in the constructor, so each DoModal shows them as last left.
    return prompter_.Exec(*this);
}

void CAttributeConditionDlg::StoreCondition(Condition& condition) const
{
    // Before any OK, values_ is default-constructed.
    Telvane::StoreConditionValues(values_, condition);
}

std::unique_ptr<Condition> CAttributeConditionDlg::CreateCondition() const
{
    // Builds from values_ alone; it does not read the current fields.
    return Telvane::CreateConditionFromValues(values_);
}
