/*
 * Builds the rule editor's widgets, wires every button, row activation and selection change
 * through GuardedSlot, and then fills the fields from the rule. The two list controls show rows
 * made by Telvane::ActionRows and Telvane::ConditionRows. Each row carries a pointer to its entry
 * in the rule, and the list commands look that pointer up again through Selected before they act
 * on it. Every command that changes a list ends in Refresh, which rebuilds both lists from the
 * rule and recomputes which buttons are enabled. The name, description and logic are read back
 * only in OnOK, after Telvane::CheckRuleLogic accepts the chosen logic.
 */
#include "configurator/ui/dialogs/CAttributesDlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/dialogs/AttributesDlgLogic.h"
#include "configurator/ui/dialogs/CAttributeActionDlg.h"
#include "configurator/ui/dialogs/CAttributeConditionDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// OnInitDialog applies these caps to the name and description fields through setMaxLength.
constexpr int kNameLimit = 64;
constexpr int kDescriptionLimit = 256;

// A list with its buttons on the right, in a group box.
QVBoxLayout* ListGroup(const QString& title, CReportListCtrl* list, QWidget* parent, QBoxLayout* into)
{
    // Puts the list in a group box beside an empty column layout and adds the group to into with
    // stretch 1, so the two list groups share the spare height. The caller fills the returned
    // column with its buttons.
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    row->addWidget(list, 1);
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    into->addWidget(group, 1);
    return column;
}

// Clears the list and adds one row per entry row, with the number and description as the two
// columns and the entry pointer as the row's item data. Selected reads that pointer back later.
template <class Entry>
void FillList(CReportListCtrl& list, const std::vector<Telvane::EntryRow<Entry>>& rows)
{
    list.DeleteAllItems();
    for (const auto& row : rows)
        list.AddRow({QString::fromStdString(row.number), QString::fromStdString(row.description)}, row.entry);
}

// Gives the entry behind the single selected row, or null when no row or several rows are
// selected. The pointer stored in the row is checked with Telvane::FindEntry against the rule's
// current list, so a pointer that is no longer in that list is not returned.
template <class Entry, class List>
Entry* Selected(const CReportListCtrl& view, List& list)
{
    if (view.GetSelectedCount() != 1)
        return nullptr;
    auto* entry = static_cast<Entry*>(view.ItemData(view.SelectedRow()));
    return Telvane::FindEntry(list, entry) != list.list().end() ? entry : nullptr;
}

} // namespace

CAttributesDlg::CAttributesDlg(Prompter& prompter, Dicom::DcmAttribute* rule, QWidget* parent)
    : QDialog(parent), prompter_(prompter), rule_(rule)
{
    setWindowTitle(QStringLiteral("Add/Edit a attribute rule"));
    auto* layout = new QVBoxLayout(this);

    auto* general = new QGroupBox(this);
    auto* grid = new QGridLayout(general);
    name_ = new CEditEx(this);
    SetControlName(*name_, ControlNames::Rule::kName);
    description_ = new CEditEx(this);
    SetControlName(*description_, ControlNames::Rule::kDescription);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    grid->addWidget(description_, 1, 1);
    // The label column is at least as wide as the longer caption plus 24 pixels, so both captions
    // fit in whatever font is in use.
    grid->setColumnMinimumWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("Description:")) + 24);
    layout->addWidget(general);

    conditions_ = new CReportListCtrl(ControlNames::Rule::kConditions, this);
    QVBoxLayout* conditionButtons = ListGroup(QStringLiteral("Condition(s)"), conditions_, this, layout);
    addCondition_ = CommandButton(QStringLiteral("Add"), ControlNames::Rule::kAddCondition, this);
    editCondition_ = CommandButton(QStringLiteral("Edit"), ControlNames::Rule::kEditCondition, this);
    deleteCondition_ = CommandButton(QStringLiteral("Delete"), ControlNames::Rule::kDeleteCondition, this);
    logic_ = new QComboBox(this);
    SetControlName(*logic_, ControlNames::Rule::kLogic);
    for (QWidget* w : {static_cast<QWidget*>(addCondition_), static_cast<QWidget*>(editCondition_),
                       static_cast<QWidget*>(deleteCondition_)})
        conditionButtons->addWidget(w);
    // The stretch pushes the Logic label and its combo box to the bottom of the column, below the
    // condition buttons; the actions' Up and Down sit the same way.
    conditionButtons->addStretch(1);
    conditionButtons->addWidget(new QLabel(QStringLiteral("Logic:"), this));
    conditionButtons->addWidget(logic_);

    actions_ = new CReportListCtrl(ControlNames::Rule::kActions, this);
    QVBoxLayout* actionButtons = ListGroup(QStringLiteral("Action(s)"), actions_, this, layout);
    addAction_ = CommandButton(QStringLiteral("Add"), ControlNames::Rule::kAddAction, this);
    editAction_ = CommandButton(QStringLiteral("Edit"), ControlNames::Rule::kEditAction, this);
    deleteAction_ = CommandButton(QStringLiteral("Delete"), ControlNames::Rule::kDeleteAction, this);
    up_ = CommandButton(QStringLiteral("Up"), ControlNames::Rule::kActionUp, this);
    down_ = CommandButton(QStringLiteral("Down"), ControlNames::Rule::kActionDown, this);
    for (QPushButton* b : {addAction_, editAction_, deleteAction_})
        actionButtons->addWidget(b);
    actionButtons->addStretch(1);
    actionButtons->addWidget(up_);
    actionButtons->addWidget(down_);

    const auto [ok, cancel] =
        AddOkCancelRow(*layout, *this, QStringLiteral("OK"), QStringLiteral("Cancel"), RowPlace::Centre);

    // Connects a button to a member handler, run inside GuardedSlot under the name string passed
    // as where.
    const auto on = [this](QPushButton* button, const char* where, void (CAttributesDlg::*handler)()) {
        connect(button, &QPushButton::clicked, this, GuardedSlot(where, [this, handler] { (this->*handler)(); }));
    };
    on(addAction_, "CAttributesDlg::OnAddAction", &CAttributesDlg::OnAddAction);
    on(editAction_, "CAttributesDlg::OnEditAction", &CAttributesDlg::OnEditAction);
    on(deleteAction_, "CAttributesDlg::OnDeleteAction", &CAttributesDlg::OnDeleteAction);
    on(up_, "CAttributesDlg::OnActionUp", &CAttributesDlg::OnActionUp);
    on(down_, "CAttributesDlg::OnActionDown", &CAttributesDlg::OnActionDown);
    on(addCondition_, "CAttributesDlg::OnAddCondition", &CAttributesDlg::OnAddCondition);
    on(editCondition_, "CAttributesDlg::OnEditCondition", &CAttributesDlg::OnEditCondition);
    on(deleteCondition_, "CAttributesDlg::OnDeleteCondition", &CAttributesDlg::OnDeleteCondition);
    on(ok, "CAttributesDlg::OnOK", &CAttributesDlg::OnOK);
    // Cancel bypasses OnOK, so a name, description or logic changed here is not stored.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A selection change in either list recomputes the enabled state of every edit, delete and
    // move button.
    for (CReportListCtrl* list : {actions_, conditions_})
        connect(list, &QTableWidget::itemSelectionChanged, this,
                GuardedSlot("CAttributesDlg::UpdateButtons", [this] { UpdateButtons(); }));
    // Activating a row opens the editor only when exactly one row is selected, the same condition
    // the Edit button's state follows.
    connect(actions_, &CReportListCtrl::rowActivated, this, GuardedSlot("CAttributesDlg::OnEditAction", [this] {
                if (actions_->GetSelectedCount() == 1)
                    OnEditAction();
            }));
    connect(conditions_, &CReportListCtrl::rowActivated, this, GuardedSlot("CAttributesDlg::OnEditCondition", [this] {
                if (conditions_->GetSelectedCount() == 1)
                    OnEditCondition();
            }));

    // OnInitDialog runs here in the constructor, not in DoModal, so the fields are filled as soon
    // as the dialog exists.
    resize(620, 500);
    OnInitDialog();
}

void CAttributesDlg::OnInitDialog()
{
    // Added in this order, AND is index 0 and OR is index 1. The index from LogicIndex and the
    // index passed to CheckRuleLogic and StoreRule are positions in this list.
    logic_->addItem(QStringLiteral("AND"));
    logic_->addItem(QStringLiteral("OR"));
    name_->setMaxLength(kNameLimit);
    description_->setMaxLength(kDescriptionLimit);
    for (CReportListCtrl* list : {actions_, conditions_})
        list->SetColumns({{QStringLiteral("#"), 80}, {QStringLiteral("Description"), 300}});
    // With no rule the name and description stay empty and the combo box keeps the first item that
    // addItem made current.
    if (rule_) {
        name_->setText(QString::fromStdString(rule_->GetName()));
        description_->setText(QString::fromStdString(rule_->GetDescription()));
        // A list type that LogicIndex does not map gives -1, which leaves no logic selected; OnOK
        // then hands nullopt to CheckRuleLogic.
        logic_->setCurrentIndex(Telvane::LogicIndex(rule_->GetConditions().getListType()).value_or(-1));
    }
    // The lists are filled before the button states are computed, so those states match the rows
    // as shown.
    FillLists();
    UpdateButtons();
}

int CAttributesDlg::DoModal()
{
    return prompter_.Exec(*this);
}

void CAttributesDlg::FillLists()
{
    // Without a rule both lists are only emptied, and the commands that need a selected entry then
    // do nothing.
    if (!rule_) {
        actions_->DeleteAllItems();
        conditions_->DeleteAllItems();
        return;
    }
    FillList(*actions_, Telvane::ActionRows(rule_->GetActions()));
    FillList(*conditions_, Telvane::ConditionRows(rule_->GetConditions()));
}

void CAttributesDlg::UpdateButtons()
{
    // The states depend only on whether exactly one action row and exactly one condition row are
    // selected. The Add buttons are not touched here, so they stay enabled.
    const Telvane::RuleDialogStates states =
        Telvane::RuleDialogButtonStates(actions_->GetSelectedCount() == 1, conditions_->GetSelectedCount() == 1);
    editAction_->setEnabled(states.editAction);
    deleteAction_->setEnabled(states.deleteAction);
    up_->setEnabled(states.actionUp);
    down_->setEnabled(states.actionDown);
    editCondition_->setEnabled(states.editCondition);
    deleteCondition_->setEnabled(states.deleteCondition);
}

// Runs after each change to the rule, so the rows and the pointers they carry match the rule's
// lists again before the next command.
void CAttributesDlg::Refresh()
{
    FillLists();
    UpdateButtons();
}

Dicom::DcmAttributeAction* CAttributesDlg::SelectedAction() const
{
    // With no rule there is no list to check the row against, so the result is null.
    return rule_ ? Selected<Dicom::DcmAttributeAction>(*actions_, rule_->GetActions()) : nullptr;
}

Dicom::DcmAttributeCondition* CAttributesDlg::SelectedCondition() const
{
    return rule_ ? Selected<Dicom::DcmAttributeCondition>(*conditions_, rule_->GetConditions()) : nullptr;
}

void CAttributesDlg::OnAddAction()
{
    if (!rule_)
        return;
    // The dialog opens with no action. On OK, a non-null result of CreateAction is appended to the
    // end of the rule's actions, so a new action runs last until it is moved. Refresh runs after
    // an accepted dialog even when nothing was appended.
    CAttributeActionDlg dialog(prompter_, nullptr, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    if (auto action = dialog.CreateAction())
        rule_->GetActions().push_back(std::move(action));
    Refresh();
}

void CAttributesDlg::OnEditAction()
{
    Dicom::DcmAttributeAction* action = SelectedAction();
    if (!action)
        return;
    // The dialog is given the action itself, so Refresh runs whatever DoModal returns.
    CAttributeActionDlg dialog(prompter_, action, this);
    dialog.DoModal();
    Refresh();
}

void CAttributesDlg::OnDeleteAction()
{
    Dicom::DcmAttributeAction* action = SelectedAction();
    if (!action)
        return;
    // The question numbers the entry by its row counting from 1, so the third row (SelectedRow 2)
    // is asked about as 3.
    const QString question = QString::fromStdString(Telvane::DeleteQuestion("action", actions_->SelectedRow() + 1));
    if (prompter_.Ask(this, Prompter::Icon::Question, kTelvane, question) != Prompter::Answer::Yes)
        return;
    // Refresh runs only when RemoveEntry reports a removal.
    if (Telvane::RemoveEntry(rule_->GetActions(), action))
        Refresh();
}

void CAttributesDlg::OnActionUp()
{
    Dicom::DcmAttributeAction* action = SelectedAction();
    // The lists are rebuilt only when MoveEntryUp reports that the order changed; the same holds
    // for MoveEntryDown below.
    if (action && Telvane::MoveEntryUp(rule_->GetActions(), action))
        Refresh();
}

void CAttributesDlg::OnActionDown()
{
    Dicom::DcmAttributeAction* action = SelectedAction();
    if (action && Telvane::MoveEntryDown(rule_->GetActions(), action))
        Refresh();
}

void CAttributesDlg::OnAddCondition()
{
    if (!rule_)
        return;
    // As for actions, a new condition from CreateCondition is appended at the end of the rule's
    // conditions.
    CAttributeConditionDlg dialog(prompter_, nullptr, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    if (auto condition = dialog.CreateCondition())
        rule_->GetConditions().push_back(std::move(condition));
    Refresh();
}

void CAttributesDlg::OnEditCondition()
{
    Dicom::DcmAttributeCondition* condition = SelectedCondition();
    if (!condition)
        return;
    CAttributeConditionDlg dialog(prompter_, condition, this);
    dialog.DoModal();
    Refresh();
}

void CAttributesDlg::OnDeleteCondition()
{
    Dicom::DcmAttributeCondition* condition = SelectedCondition();
    if (!condition)
        return;
    const QString question =
        QString::fromStdString(Telvane::DeleteQuestion("condition", conditions_->SelectedRow() + 1));
    if (prompter_.Ask(this, Prompter::Icon::Question, kTelvane, question) != Prompter::Answer::Yes)
        return;
    if (Telvane::RemoveEntry(rule_->GetConditions(), condition))
        Refresh();
}

void CAttributesDlg::OnOK()
{
    // currentIndex is -1 when no logic is selected and becomes nullopt for the check. If
    // CheckRuleLogic refuses, the method returns and the dialog stays open with nothing stored.
    const int index = logic_->currentIndex();
    CheckPrompter prompt(prompter_, this);
    if (!Telvane::CheckRuleLogic(index >= 0 ? std::optional<int>(index) : std::nullopt, prompt))
        return;
    // Without a rule OK still closes the dialog as accepted, storing nothing.
    if (rule_)
        Telvane::StoreRule(*rule_, name_->text().toStdString(), description_->text().toStdString(), index);
    accept();
}

std::unique_ptr<QMenu> CAttributesDlg::ContextMenuAt(const QPoint& globalPos)
{
    // Tests the point against the widget's rectangle in global coordinates, built from its
    // top-left corner and its size.
    const auto inside = [&globalPos](const QWidget* w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(globalPos);
    };
    // Add is always enabled; Edit, Delete, Up and Down are enabled only when exactly one action
    // row is selected.
    if (inside(actions_)) {
        namespace Names = ControlNames::RuleActionMenu;
        const bool one = actions_->GetSelectedCount() == 1;
        auto menu = std::make_unique<QMenu>(QStringLiteral("ActionList Menu"), this);
        AddListCommands(
            *menu, *this,
            {{Names::kAdd, QStringLiteral("&Add"), true, "CAttributesDlg::OnAddAction", [this] { OnAddAction(); }},
             {Names::kEdit, QStringLiteral("&Edit"), one, "CAttributesDlg::OnEditAction", [this] { OnEditAction(); }},
             {Names::kDelete, QStringLiteral("&Delete"), one, "CAttributesDlg::OnDeleteAction",
              [this] { OnDeleteAction(); }}});
        menu->addSeparator();
        AddListCommands(
            *menu, *this,
            {{Names::kUp, QStringLiteral("&Up"), one, "CAttributesDlg::OnActionUp", [this] { OnActionUp(); }},
             {Names::kDown, QStringLiteral("Do&wn"), one, "CAttributesDlg::OnActionDown", [this] { OnActionDown(); }}});
        return menu;
    }
    // The condition menu has no Up or Down, since conditions are combined by the logic and not run
    // in order.
    if (inside(conditions_)) {
        namespace Names = ControlNames::ConditionMenu;
        const bool one = conditions_->GetSelectedCount() == 1;
        auto menu = std::make_unique<QMenu>(QStringLiteral("ConditionList Menu"), this);
        AddListCommands(*menu, *this,
                        {{Names::kAdd, QStringLiteral("&Add"), true, "CAttributesDlg::OnAddCondition",
                          [this] { OnAddCondition(); }},
                         {Names::kEdit, QStringLiteral("&Edit"), one, "CAttributesDlg::OnEditCondition",
                          [this] { OnEditCondition(); }},
                         {Names::kDelete, QStringLiteral("&Delete"), one, "CAttributesDlg::OnDeleteCondition",
                          [this] { OnDeleteCondition(); }}});
        return menu;
    }
    // Outside both lists no menu is shown.
    return nullptr;
}

void CAttributesDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes, and the menu is then destroyed as the unique_ptr leaves
    // scope.
    RunGuarded("CAttributesDlg::OnContextMenu", [&] {
        if (auto menu = ContextMenuAt(event->globalPos()))
            menu->exec(event->globalPos());
    });
}
