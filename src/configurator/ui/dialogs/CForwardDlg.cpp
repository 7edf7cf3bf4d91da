/*
 * Edits the forward rule held in the public rule member; the condition list is a view of
 * rule.conditions. Every add, edit and delete changes that copy and then refills the list, whose
 * rows carry pointers back to the conditions. DoModal loads the rule into the controls before
 * showing the dialog. UpdateControls derives all enabling from the enabled check, the type and
 * whether a row is selected. OK checks the scalar fields through the Telvane rule logic and stores
 * them into rule, resolving the destination through the entities.
 */
#include "configurator/ui/dialogs/CForwardDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CForwardConditionDlg.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/dialogs/ForwardDlgLogic.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmEntities.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// A named, empty combo box; OnInitDialog fills in the items.
QComboBox* List(ControlName id, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    SetControlName(*list, id);
    return list;
}

} // namespace

CForwardDlg::CForwardDlg(Prompter& prompter, const DcmEntities& entities, QWidget* parent)
    : QDialog(parent), prompter_(prompter), entities_(entities)
{
    setWindowTitle(QStringLiteral("Add/Edit Forward Rules"));
    auto* layout = new QVBoxLayout(this);

    auto* ruleBox = new QGroupBox(QStringLiteral("Forward rule"), this);
    auto* ruleGrid = new QGridLayout(ruleBox);
    enabled_ = new QCheckBox(QStringLiteral("Enabled:"), ruleBox);
    SetControlName(*enabled_, ControlNames::ForwardRule::kEnabled);
    description_ = new QLineEdit(ruleBox);
    SetControlName(*description_, ControlNames::ForwardRule::kDescription);
    type_ = List(ControlNames::ForwardRule::kType, ruleBox);
    destination_ = List(ControlNames::ForwardRule::kDestination, ruleBox);
    ruleGrid->addWidget(enabled_, 0, 0, 1, 2);
    ruleGrid->addWidget(new QLabel(QStringLiteral("Description:"), ruleBox), 1, 0);
    ruleGrid->addWidget(description_, 1, 1);
    ruleGrid->addWidget(new QLabel(QStringLiteral("Type:"), ruleBox), 2, 0);
    ruleGrid->addWidget(type_, 2, 1);
    ruleGrid->addWidget(new QLabel(QStringLiteral("Destination:"), ruleBox), 3, 0);
    ruleGrid->addWidget(destination_, 3, 1);
    ruleGrid->setColumnStretch(1, 1);
    layout->addWidget(ruleBox);

    auto* conditionBox = new QGroupBox(QStringLiteral("Condition(s)"), this);
    auto* conditionLayout = new QGridLayout(conditionBox);
    conditions_ = new CReportListCtrl(ControlNames::ForwardRule::kConditions, conditionBox);
    // A right click raises customContextMenuRequested, which OnContextMenu handles instead of a
    // default menu.
    conditions_->setContextMenuPolicy(Qt::CustomContextMenu);
    conditions_->SetColumns(
        {{QStringLiteral("#"), 45}, {QStringLiteral("Type"), 100}, {QStringLiteral("Pattern"), 140}});
    logic_ = List(ControlNames::ForwardRule::kLogic, conditionBox);
    add_ = CommandButton(QStringLiteral("Add"), ControlNames::ForwardRule::kAdd, conditionBox);
    edit_ = CommandButton(QStringLiteral("Edit"), ControlNames::ForwardRule::kEdit, conditionBox);
    delete_ = CommandButton(QStringLiteral("Delete"), ControlNames::ForwardRule::kDelete, conditionBox);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(add_);
    buttonColumn->addWidget(edit_);
    buttonColumn->addWidget(delete_);
    buttonColumn->addStretch(1);
    conditionLayout->addWidget(conditions_, 0, 0, 1, 2);
    conditionLayout->addLayout(buttonColumn, 0, 2);
    conditionLayout->addWidget(new QLabel(QStringLiteral("Condition logic:"), conditionBox), 1, 0);
    conditionLayout->addWidget(logic_, 1, 1);
    conditionLayout->setColumnStretch(1, 1);
    layout->addWidget(conditionBox, 1);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("Cancel"));
    resize(460, 440);

    connect(ok, &QPushButton::clicked, this, GuardedSlot("CForwardDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // One guarded slot is shared by the enabled check and the list selection, because both only
    // change enabling.
    auto update = GuardedSlot("CForwardDlg::UpdateControls", [this] { UpdateControls(); });
    connect(enabled_, &QCheckBox::toggled, this, update);
    connect(type_, &QComboBox::currentIndexChanged, this,
            GuardedSlot("CForwardDlg::OnTypeChanged", [this] { OnTypeChanged(); }));
    connect(conditions_, &QTableWidget::itemSelectionChanged, this, update);
    connect(add_, &QPushButton::clicked, this,
            GuardedSlot("CForwardDlg::OnAddCondition", [this] { OnAddCondition(); }));
    connect(edit_, &QPushButton::clicked, this,
            GuardedSlot("CForwardDlg::OnEditCondition", [this] { OnEditCondition(); }));
    // Activating a row edits its condition, the same as the Edit button.
    connect(conditions_, &CReportListCtrl::rowActivated, this,
            GuardedSlot("CForwardDlg::OnEditCondition", [this] { OnEditCondition(); }));
    connect(delete_, &QPushButton::clicked, this,
            GuardedSlot("CForwardDlg::OnDeleteCondition", [this] { OnDeleteCondition(); }));
    // The signal's position is in viewport coordinates. It is mapped to a global point, which
    // MakeContextMenu maps back into list coordinates for its hit test and which exec uses to
    // place the menu.
    connect(conditions_, &QWidget::customContextMenuRequested, this,
            GuardedSlot("CForwardDlg::OnContextMenu",
                        [this](const QPoint& pos) { OnContextMenu(conditions_->viewport()->mapToGlobal(pos)); }));
}

int CForwardDlg::DoModal()
{
    // Loading here rather than in the constructor lets the caller assign rule between construction
    // and DoModal.
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CForwardDlg::OnInitDialog()
{
    // Signals stay blocked for the whole load, so clear, addItem and setCurrentIndex do not call
    // OnTypeChanged on a half-loaded dialog. The conditions are filled explicitly below instead.
    const QSignalBlocker blockType(type_);
    destination_->clear();
    for (const std::string& alias : Telvane::DestinationAliases(entities_))
        destination_->addItem(QString::fromStdString(alias));
    type_->clear();
    type_->addItem(QString::fromStdString(Dicom::Rule::GetTypeName(0)));
    type_->addItem(QString::fromStdString(Dicom::Rule::GetTypeName(1)));
    logic_->clear();
    logic_->addItem(QStringLiteral("AND"));
    logic_->addItem(QStringLiteral("OR"));

    // The values come from rule and the entities. The destination is a position in the alias list
    // filled above.
    const Telvane::ForwardRuleValues values = Telvane::LoadRuleValues(rule, entities_);
    enabled_->setChecked(values.enabled);
    description_->setText(QString::fromStdString(values.description));
    type_->setCurrentIndex(values.type);
    destination_->setCurrentIndex(values.destination);
    logic_->setCurrentIndex(values.logic);
    conditions_->DeleteAllItems();
    // At load, the list reflects the stored rule's type. A type-1 rule with no conditions leaves
    // the list empty.
    if (rule.type == 1 && !rule.conditions->empty())
        FillConditionList();
    UpdateControls();
}

// Only "With conditions" shows the conditions: under another type the list is empty, and OK
// then keeps none (what is shown is what is saved). They come back while the dialog is open.
void CForwardDlg::OnTypeChanged()
{
    if (type_->currentIndex() == 1)
        FillConditionList();
    else
        conditions_->DeleteAllItems();
    UpdateControls();
}

void CForwardDlg::UpdateControls()
{
    // Enabling comes from three inputs: the enabled check, the current type index, and whether any
    // row is selected.
    const Telvane::ForwardRuleControls controls =
        Telvane::ForwardRuleControlsFor(enabled_->isChecked(), type_->currentIndex(), conditions_->SelectedRow() >= 0);
    description_->setEnabled(controls.description);
    // The type and destination lists share the description field's enabling flag.
    type_->setEnabled(controls.description);
    destination_->setEnabled(controls.description);
    conditions_->setEnabled(controls.conditions);
    logic_->setEnabled(controls.conditions);
    add_->setEnabled(controls.conditions);
    edit_->setEnabled(controls.editCondition);
    delete_->setEnabled(controls.editCondition);
}

void CForwardDlg::FillConditionList()
{
    conditions_->DeleteAllItems();
    // Each row stores its condition's address as item data, cast to non-const for AddRow, and
    // SelectedConditionIndex finds it again in rule.conditions. Because the addresses come from
    // the current container, the list is rebuilt after every change to rule.conditions. Clearing
    // the list drops any previous selection.
    for (const Telvane::ConditionRow& row : Telvane::ConditionRows(*rule.conditions))
        conditions_->AddRow(
            {QString::fromStdString(row.number), QString::fromStdString(row.type), QString::fromStdString(row.pattern)},
            const_cast<Dicom::Condition*>(row.condition));
}

int CForwardDlg::SelectedConditionIndex() const
{
    const int row = conditions_->SelectedRow();
    // No selection gives -1. Otherwise the row's stored pointer is looked up in rule.conditions,
    // so the index follows the container rather than the row number.
    return row < 0 ? -1 : Telvane::ConditionIndexOf(*rule.conditions, conditions_->ItemData(row));
}

void CForwardDlg::OnAddCondition()
{
    // A null condition opens the condition dialog on the defaults of a new condition.
    CForwardConditionDlg dialog(prompter_, nullptr, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    Dicom::Condition condition;
    dialog.GetCondition(condition);
    // The new condition goes into the copy only, so Cancel on this dialog discards it along with
    // the other changes.
    rule.conditions->Add(condition);
    FillConditionList();
}

void CForwardDlg::OnEditCondition()
{
    const int index = SelectedConditionIndex();
    // A negative index or a failed Find returns without opening the condition dialog.
    Dicom::Condition* condition = index < 0 ? nullptr : rule.conditions->Find(index);
    if (condition == nullptr)
        return;
    CForwardConditionDlg dialog(prompter_, condition, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The condition dialog only read the condition when it opened. The accepted values are written
    // back into that same element here.
    dialog.GetCondition(*condition);
    FillConditionList();
}

void CForwardDlg::OnDeleteCondition()
{
    const int index = SelectedConditionIndex();
    if (index < 0)
        return;
    // The condition is removed only on a Yes answer; any other answer keeps it.
    if (prompter_.Ask(this, Prompter::Icon::Question, kTelvane,
                      QString::fromLatin1(Telvane::kDeleteConditionQuestion)) != Prompter::Answer::Yes)
        return;
    rule.conditions->Remove(index);
    FillConditionList();
}

std::unique_ptr<QMenu> CForwardDlg::MakeContextMenu(const QPoint& globalPos)
{
    // With a type other than 1, or a point outside the list's rectangle, there is no menu and
    // OnContextMenu shows nothing.
    if (type_->currentIndex() != 1 || !conditions_->rect().contains(conditions_->mapFromGlobal(globalPos)))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    SetControlName(*menu, ControlNames::ConditionMenu::kMenu);
    // Add stays enabled; Edit and Delete need a row whose condition is found.
    const bool selected = SelectedConditionIndex() >= 0;
    namespace Names = ControlNames::ConditionMenu;
    AddListCommands(
        *menu, *this,
        {{Names::kAdd, QStringLiteral("&Add"), true, "CForwardDlg::OnAddCondition", [this] { OnAddCondition(); }},
         {Names::kEdit, QStringLiteral("&Edit"), selected, "CForwardDlg::OnEditCondition",
          [this] { OnEditCondition(); }},
         {Names::kDelete, QStringLiteral("&Delete"), selected, "CForwardDlg::OnDeleteCondition",
          [this] { OnDeleteCondition(); }}});
    return menu;
}

void CForwardDlg::OnContextMenu(const QPoint& globalPos)
{
    // exec blocks until the menu closes, and the menu is destroyed when the pointer goes out of
    // scope.
    if (std::unique_ptr<QMenu> menu = MakeContextMenu(globalPos))
        menu->exec(globalPos);
}

void CForwardDlg::OnOK()
{
    // Conditions are not read here because they already live in rule.conditions.
    Telvane::ForwardRuleValues values;
    values.enabled = enabled_->isChecked();
    values.description = description_->text().toStdString();
    values.type = type_->currentIndex();
    values.destination = destination_->currentIndex();
    values.logic = logic_->currentIndex();
    CheckPrompter prompt(prompter_, this);
    // A failed check was reported through the prompter. The dialog stays open and the scalar
    // fields of rule are unchanged.
    if (!Telvane::CheckRuleValues(values, prompt))
        return;
    // The destination position is resolved through entities_, the same entities DestinationAliases
    // used to fill the destination list.
    Telvane::StoreRuleValues(values, entities_, rule);
    accept();
}
