/*
 * Builds the forward-rule condition editor and keeps all of its state in values_. ReadControls
 * copies the controls into values_ and WriteControls copies them back, while the Telvane condition
 * logic decides the labels, which value controls show, what is kept on a type change and what OK
 * checks. OnInitDialog loads the edited condition, or keeps the defaults for a new one, before the
 * type list's change signal is connected. OK checks the values through a CheckPrompter, and
 * GetCondition later stores them into a condition.
 */
#include "configurator/ui/dialogs/CForwardConditionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmForwardRule.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

// A seven-entry weekday list whose index is the day number passed to GetDayName. It starts with no
// selection (-1) until WriteControls sets the stored day.
QComboBox* DayList(ControlName id, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    SetControlName(*list, id);
    for (int day = 0; day < 7; ++day)
        list->addItem(QString::fromStdString(Dicom::Condition::GetDayName(day)));
    list->setCurrentIndex(-1);
    return list;
}

} // namespace

CForwardConditionDlg::CForwardConditionDlg(Prompter& prompter, const Dicom::Condition* condition, QWidget* parent)
    : QDialog(parent), prompter_(prompter), condition_(condition)
{
    setWindowTitle(QStringLiteral("Add/Edit Forward Rule Condition"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    type_ = new QComboBox(this);
    SetControlName(*type_, ControlNames::ForwardCondition::kType);
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
    grid->addWidget(type_, 0, 1);
    isTrue_ = new QCheckBox(QStringLiteral("Condition is true"), this);
    SetControlName(*isTrue_, ControlNames::ForwardCondition::kIsTrue);
    grid->addWidget(isTrue_, 1, 1);

    // Each value row holds an edit field and a weekday list in the same place; the type shows one.
    firstLabel_ = NamedLabel(QStringLiteral("ValueA"), ControlNames::ForwardCondition::kFirstLabel, this);
    first_ = new QLineEdit(this);
    SetControlName(*first_, ControlNames::ForwardCondition::kFirst);
    firstDay_ = DayList(ControlNames::ForwardCondition::kFirstDay, this);
    secondLabel_ = NamedLabel(QStringLiteral("ValueB"), ControlNames::ForwardCondition::kSecondLabel, this);
    second_ = new QLineEdit(this);
    SetControlName(*second_, ControlNames::ForwardCondition::kSecond);
    secondDay_ = DayList(ControlNames::ForwardCondition::kSecondDay, this);
    grid->addWidget(firstLabel_, 2, 0, 1, 2);
    grid->addWidget(first_, 3, 0, 1, 2);
    grid->addWidget(firstDay_, 3, 0, 1, 2);
    grid->addWidget(secondLabel_, 4, 0, 1, 2);
    grid->addWidget(second_, 5, 0, 1, 2);
    grid->addWidget(secondDay_, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addStretch(1);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("Ok"), QStringLiteral("Cancel"));
    setMinimumWidth(380);

    connect(ok, &QPushButton::clicked, this, GuardedSlot("CForwardConditionDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // OnInitDialog runs before the type list's signal is connected, so setting its current index
    // there does not trigger OnTypeChanged. OnInitDialog calls it once itself, after the controls
    // hold the loaded values.
    OnInitDialog();

    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CForwardConditionDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
}

void CForwardConditionDlg::OnInitDialog()
{
    // There are six types, 0 to 5, so a list position equals the type number held in values_.type.
    for (int type = 0; type <= 5; ++type)
        type_->addItem(QString::fromStdString(Dicom::Condition::GetTypeName(type)));
    // Without a condition, values_ keeps its default-constructed values, and their type selects
    // the first list entry.
    if (condition_ != nullptr)
        values_ = Telvane::LoadConditionValues(*condition_);
    type_->setCurrentIndex(values_.type);
    WriteControls();
    OnTypeChanged();
}

void CForwardConditionDlg::ReadControls()
{
    values_.type = type_->currentIndex();
    values_.isTrue = isTrue_->isChecked();
    values_.first = first_->text().toStdString();
    values_.second = second_->text().toStdString();
    // A day index is -1 when no day is chosen in that list.
    values_.firstDay = firstDay_->currentIndex();
    values_.secondDay = secondDay_->currentIndex();
}

void CForwardConditionDlg::WriteControls()
{
    isTrue_->setChecked(values_.isTrue);
    first_->setText(QString::fromStdString(values_.first));
    second_->setText(QString::fromStdString(values_.second));
    firstDay_->setCurrentIndex(values_.firstDay);
    secondDay_->setCurrentIndex(values_.secondDay);

    // Labels, visibility and enabling come from the type's layout. The type list itself is not
    // written here: OnInitDialog sets it once and afterwards it follows the user.
    const Telvane::ConditionFieldLayout fields = Telvane::ConditionFieldsFor(values_.type);
    firstLabel_->setText(QString::fromStdString(fields.firstLabel));
    secondLabel_->setText(QString::fromStdString(fields.secondLabel));
    first_->setVisible(fields.firstEditShown);
    first_->setEnabled(fields.firstEditEnabled);
    second_->setVisible(fields.secondEditShown);
    second_->setEnabled(fields.secondEditEnabled);
    firstDay_->setVisible(fields.dayListsShown);
    secondDay_->setVisible(fields.dayListsShown);
}

void CForwardConditionDlg::OnTypeChanged()
{
    // The controls are read first so ShowTypeValues can adjust what the user entered for the new
    // type. Writing the values back then shows that type's rows.
    ReadControls();
    Telvane::ShowTypeValues(values_);
    WriteControls();
}

void CForwardConditionDlg::OnOK()
{
    ReadControls();
    CheckPrompter prompt(prompter_, this);
    // A failed check has already been reported through the prompter. Returning leaves the dialog
    // open with the entered values.
    if (!Telvane::CheckConditionValues(values_, prompt))
        return;
    accept();
}

int CForwardConditionDlg::DoModal()
{
    return prompter_.Exec(*this);
}

void CForwardConditionDlg::GetCondition(Dicom::Condition& condition) const
{
    // ReadControls last filled values_, either in OnOK or in a type change.
    Telvane::StoreConditionValues(values_, condition);
}
