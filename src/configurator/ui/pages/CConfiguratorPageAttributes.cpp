/*
 * Builds the attribute rules page: an enable check box over a five-column rule list and the Test,
 * Add, Edit and Delete buttons, all wired to guarded handlers. The check box writes the
 * configuration's enableattributes flag at once. Refresh then refills the list from the
 * configuration's rules and sets every control from RulePageControlStates. Each row's item data is
 * the address of its rule in the configuration, so adding or deleting changes the configuration's
 * list first and the page is filled again afterwards. Right clicks on the list open a menu with
 * the same Add, Edit and Delete commands.
 */
#include "configurator/ui/pages/CConfiguratorPageAttributes.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/dialogs/AttributesDlgLogic.h"
#include "configurator/core/pages/ConfiguratorPageAttributesLogic.h"
#include "configurator/ui/dialogs/CAttributeTestDlg.h"
#include "configurator/ui/dialogs/CAttributesDlg.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

CConfiguratorPageAttributes::CConfiguratorPageAttributes(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Attributes"), services, parent)
{
    auto* layout = new QVBoxLayout(this);
    enable_ = new QCheckBox(QStringLiteral("Enable Attribute Rules"), this);
    SetControlName(*enable_, ControlNames::Attributes::kEnable);
    layout->addWidget(enable_);

    rules_ = new CReportListCtrl(ControlNames::Attributes::kList, this);
    rules_->SetColumns({{QStringLiteral("#"), 30},
                        {QStringLiteral("Name"), 120},
                        {QStringLiteral("Description"), 150},
                        {QStringLiteral("Conditions"), 80},
                        {QStringLiteral("Actions"), 80}});
    layout->addWidget(rules_, 1);

    auto* buttons = new QHBoxLayout;
    test_ = CommandButton(QStringLiteral("Test rules"), ControlNames::Attributes::kTest, this);
    add_ = CommandButton(QStringLiteral("Add"), ControlNames::Attributes::kAdd, this);
    edit_ = CommandButton(QStringLiteral("Edit"), ControlNames::Attributes::kEdit, this);
    delete_ = CommandButton(QStringLiteral("Delete"), ControlNames::Attributes::kDelete, this);
    buttons->addWidget(test_);
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    layout->addLayout(buttons);

    // Connects a button's clicked signal to a member handler through GuardedSlot, with where as
    // the guard's name for that handler.
    const auto on = [this](QAbstractButton* button, const char* where, void (CConfiguratorPageAttributes::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, GuardedSlot(where, [this, handler] { (this->*handler)(); }));
    };
    on(enable_, "CConfiguratorPageAttributes::OnEnable", &CConfiguratorPageAttributes::OnEnable);
    on(add_, "CConfiguratorPageAttributes::OnAdd", &CConfiguratorPageAttributes::OnAdd);
    on(edit_, "CConfiguratorPageAttributes::OnEdit", &CConfiguratorPageAttributes::OnEdit);
    on(delete_, "CConfiguratorPageAttributes::OnDelete", &CConfiguratorPageAttributes::OnDelete);
    on(test_, "CConfiguratorPageAttributes::OnTestRules", &CConfiguratorPageAttributes::OnTestRules);
    connect(rules_, &QTableWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageAttributes::UpdateControls", [this] { UpdateControls(); }));
    // Row activation edits only when exactly one row is selected.
    connect(rules_, &CReportListCtrl::rowActivated, this, GuardedSlot("CConfiguratorPageAttributes::OnEdit", [this] {
                if (rules_->GetSelectedCount() == 1)
                    OnEdit();
            }));
    // Sets the controls for the empty list before the first activation.
    UpdateControls();
}

void CConfiguratorPageAttributes::OnSetActive()
{
    // The check box is set before Refresh because the control states are read from it.
    enable_->setChecked(GetConfiguration()->enableattributes);
    Refresh();
}

bool CConfiguratorPageAttributes::OnKillActive()
{
    // Writes the check box back when the page is left; leaving is never refused.
    GetConfiguration()->enableattributes = enable_->isChecked();
    return true;
}

void CConfiguratorPageAttributes::OnEnable()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return;
    // Stored at once because RuleRows is given the flag, and the refill below must see the new
    // state.
    configuration->enableattributes = enable_->isChecked();
    Refresh();
}

void CConfiguratorPageAttributes::Refresh()
{
    FillRuleList();
    UpdateControls();
}

void CConfiguratorPageAttributes::FillRuleList()
{
    // Read before DeleteAllItems removes the rows together with the mark.
    const int remembered = rules_->GetSelectionMark();
    rules_->DeleteAllItems();
    DcmConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return;
    // While the flag is off the rows come out empty, so the list and its selection are cleared
    // too.
    const auto rows = Telvane::RuleRows(configuration->attributes, configuration->enableattributes);
    // Each row's item data is its rule's address, which SelectedRule reads back.
    for (const auto& row : rows)
        rules_->AddRow({QString::fromStdString(row.number), QString::fromStdString(row.name),
                        QString::fromStdString(row.description), QString::fromStdString(row.conditions),
                        QString::fromStdString(row.actions)},
                       row.rule);
    // Example: with the mark on row 4 and 3 rows after the refill, the helper gets (4, 3); a
    // negative result leaves no row selected.
    const int selected = Telvane::RestoredSelection(remembered, static_cast<int>(rows.size()));
    if (selected >= 0)
        rules_->SelectRow(selected);
}

void CConfiguratorPageAttributes::UpdateControls()
{
    // The list and button states come from the check box, the row count and whether exactly one
    // row is selected, not from the configuration.
    const Telvane::RulePageStates states =
        Telvane::RulePageControlStates(enable_->isChecked(), rules_->rowCount(), rules_->GetSelectedCount() == 1);
    rules_->setEnabled(states.list);
    add_->setEnabled(states.add);
    edit_->setEnabled(states.edit);
    delete_->setEnabled(states.remove);
    test_->setEnabled(states.test);
}

Dicom::DcmAttribute* CConfiguratorPageAttributes::SelectedRule() const
{
    DcmConfiguration* configuration = GetConfiguration();
    if (!configuration || rules_->GetSelectedCount() != 1)
        return nullptr;
    // The stored address is only compared with the list's entries, and is not dereferenced unless
    // FindEntry finds it there.
    auto* rule = static_cast<Dicom::DcmAttribute*>(rules_->ItemData(rules_->SelectedRow()));
    auto& list = configuration->attributes;
    return Telvane::FindEntry(list, rule) != list.list().end() ? rule : nullptr;
}

void CConfiguratorPageAttributes::OnAdd()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return;
    // The new rule belongs to this handler until OK hands it to the configuration; otherwise it
    // goes, with whatever actions and conditions were added to it in the dialog.
    std::unique_ptr<Dicom::DcmAttribute> rule = Telvane::NewAttributeRule();
    CAttributesDlg dialog(prompter(), rule.get(), this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // Ownership moves to the configuration's rule list only after OK.
    configuration->attributes.push_back(std::move(rule));
    Refresh();
}

void CConfiguratorPageAttributes::OnEdit()
{
    Dicom::DcmAttribute* rule = SelectedRule();
    if (!rule)
        return;
    CAttributesDlg dialog(prompter(), rule, this);
    // Refilled only when the dialog was accepted.
    if (dialog.DoModal() == QDialog::Accepted)
        Refresh();
}

void CConfiguratorPageAttributes::OnDelete()
{
    Dicom::DcmAttribute* rule = SelectedRule();
    if (!rule)
        return;
    // Passes the row counted from one: the first row gives 1.
    const QString question = QString::fromStdString(Telvane::DeleteQuestion("attribute", rules_->SelectedRow() + 1));
    if (prompter().Ask(this, Prompter::Icon::Question, kTelvane, question) != Prompter::Answer::Yes)
        return;
    // The list is refilled only when RemoveEntry reports that the rule was found and removed.
    if (Telvane::RemoveEntry(GetConfiguration()->attributes, rule))
        Refresh();
}

void CConfiguratorPageAttributes::OnTestRules()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return;
    // A temporary dialog, run modally on the whole configuration with the page's files().
    CAttributeTestDlg(prompter(), files(), configuration, this).DoModal();
}

std::unique_ptr<QMenu> CConfiguratorPageAttributes::ContextMenuAt(const QPoint& globalPos)
{
    // No menu while there is no configuration or the rules are switched off.
    if (!GetConfiguration() || !enable_->isChecked())
        return nullptr;
    // The list's rectangle in global coordinates, so a right click elsewhere on the page gets no
    // menu.
    if (!QRect(rules_->mapToGlobal(QPoint(0, 0)), rules_->size()).contains(globalPos))
        return nullptr;
    const bool one = rules_->GetSelectedCount() == 1;
    // Parented to the page but owned by the returned pointer, which deletes it.
    auto menu = std::make_unique<QMenu>(QStringLiteral("AttributeList Menu"), this);
    namespace Names = ControlNames::AttributesMenu;
    // Add is always enabled; Edit and Delete are enabled only with exactly one selected row, the
    // same condition SelectedRule checks.
    AddListCommands(
        *menu, *this,
        {{Names::kAdd, QStringLiteral("&Add"), true, "CConfiguratorPageAttributes::OnAdd", [this] { OnAdd(); }},
         {Names::kEdit, QStringLiteral("&Edit"), one, "CConfiguratorPageAttributes::OnEdit", [this] { OnEdit(); }},
         {Names::kDelete, QStringLiteral("&Delete"), one, "CConfiguratorPageAttributes::OnDelete",
          [this] { OnDelete(); }}});
    return menu;
}

void CConfiguratorPageAttributes::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu runs modally here and is deleted when the block ends; a null menu shows nothing.
    RunGuarded("CConfiguratorPageAttributes::OnContextMenu", [&] {
        if (auto menu = ContextMenuAt(event->globalPos()))
            menu->exec(event->globalPos());
    });
}
