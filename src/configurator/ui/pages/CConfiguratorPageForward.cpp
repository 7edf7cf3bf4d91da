/*
 * Builds the forward rules page: a master check box, a checkable list of rules and the Settings,
 * Add, Edit and Delete buttons, each signal routed through GuardedSlot. On activation the check
 * box is set from enableforward without firing OnEnable, FillRuleList rebuilds the rows from
 * Telvane::ForwardRuleRows, and UpdateControls takes the enabled states from
 * ForwardPageControlsFor. Each row keeps a pointer to its Dicom::Rule as item data. Every handler
 * turns that pointer back into an index with RuleIndexOf before it touches forwardrules, so each
 * change lands in the configuration at once. Leaving the page copies the check box back into
 * enableforward.
 */
#include "configurator/ui/pages/CConfiguratorPageForward.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CForwardDlg.h"
#include "configurator/ui/controls/CReportListCtrl.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/pages/ConfiguratorPageForwardLogic.h"
#include "configurator/ui/dialogs/ForwardSettingsDlg.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

CConfiguratorPageForward::CConfiguratorPageForward(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Forward rules"), services, parent)
{
    enable_ = new QCheckBox(QStringLiteral(" Enable Forwarding (Image Distribution)"), this);
    SetControlName(*enable_, ControlNames::Forward::kEnable);
    list_ = new CReportListCtrl(ControlNames::Forward::kList, this);
    list_->SetColumns({{QStringLiteral("Status"), 45},
                       {QStringLiteral("Description"), 140},
                       {QStringLiteral("Type"), 140},
                       {QStringLiteral("Destination"), 160}});
    // Needed so that customContextMenuRequested is emitted at all; without it a right click shows
    // no menu.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    settings_ = CommandButton(QStringLiteral("Settings"), ControlNames::Forward::kSettings, this);
    add_ = CommandButton(QStringLiteral("Add"), ControlNames::Forward::kAdd, this);
    edit_ = CommandButton(QStringLiteral("Edit"), ControlNames::Forward::kEdit, this);
    delete_ = CommandButton(QStringLiteral("Delete"), ControlNames::Forward::kDelete, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(enable_, 0, 0);
    layout->addWidget(list_, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(settings_);
    buttons->addSpacing(12);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);

    // toggled also fires on a programmatic setChecked, which is why OnSetActive blocks the box's
    // signals while it loads the flag.
    connect(enable_, &QCheckBox::toggled, this,
            GuardedSlot("CConfiguratorPageForward::OnEnable", [this] { OnEnable(); }));
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageForward::UpdateControls", [this] { UpdateControls(); }));
    // itemChanged fires for every change to an item, including those made while rows are built;
    // FillRuleList blocks the list's signals so that only the user's ticks get here.
    connect(list_, &QTableWidget::itemChanged, this,
            GuardedSlot("CConfiguratorPageForward::OnItemChanged",
                        [this](QTableWidgetItem* item) { OnItemChanged(item); }));
    connect(settings_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageForward::OnSettings", [this] { OnSettings(); }));
    connect(add_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorPageForward::OnAdd", [this] { OnAdd(); }));
    connect(edit_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorPageForward::OnEdit", [this] { OnEdit(); }));
    connect(delete_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageForward::OnDelete", [this] { OnDelete(); }));
    connect(list_, &CReportListCtrl::rowActivated, this,
            GuardedSlot("CConfiguratorPageForward::OnEdit", [this] { OnEdit(); }));
    // The position comes in viewport coordinates. It is mapped to global because MakeContextMenu
    // maps it back onto the list for its hit test, and exec needs a global point.
    connect(list_, &QWidget::customContextMenuRequested, this,
            GuardedSlot("CConfiguratorPageForward::OnContextMenu",
                        [this](const QPoint& pos) { OnContextMenu(list_->viewport()->mapToGlobal(pos)); }));
    // Sets the starting states for an unchecked box and an empty selection, before any
    // configuration has been loaded.
    UpdateControls();
}

void CConfiguratorPageForward::OnSetActive()
{
    {
        // The blocker lives only inside this inner scope, so setChecked cannot call OnEnable,
        // which would write the flag back and refill the list a second time; the refill is done
        // once, below.
        const QSignalBlocker block(enable_);
        enable_->setChecked(GetConfiguration()->enableforward);
    }
    FillRuleList();
    UpdateControls();
}

bool CConfiguratorPageForward::OnKillActive()
{
    // Always returns true, so this page never keeps the user from leaving it.
    GetConfiguration()->enableforward = enable_->isChecked();
    return true;
}

void CConfiguratorPageForward::OnEnable()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The flag is written before the refill, because ForwardRuleRows builds its rows from this
    // flag.
    configuration->enableforward = enable_->isChecked();
    FillRuleList();
    UpdateControls();
}

void CConfiguratorPageForward::FillRuleList()
{
    const DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The row position is remembered before the list is cleared, so the same position can be
    // selected again after the rebuild.
    const int mark = list_->GetSelectionMark();
    // The rows are built here; only the user's ticks are changes of a rule.
    const QSignalBlocker block(list_);
    list_->DeleteAllItems();
    for (const Telvane::ForwardRuleRow& row :
         Telvane::ForwardRuleRows(configuration->enableforward, configuration->forwardrules)) {
        // The status column has no text; its check box is the whole display. The rule pointer is
        // stored only so that RuleIndexOf can find the rule again.
        list_->AddRow({QString(), QString::fromStdString(row.description), QString::fromStdString(row.type),
                       QString::fromStdString(row.destination)},
                      const_cast<Dicom::Rule*>(row.rule));
        // The status item is column 0 of the row that AddRow has just appended.
        QTableWidgetItem* status = list_->item(list_->rowCount() - 1, 0);
        status->setFlags(status->flags() | Qt::ItemIsUserCheckable);
        status->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        status->setToolTip(QString());
    }
    // For example, after the last of four rows is deleted the mark is 3 but only 3 rows remain, so
    // nothing is selected.
    if (mark >= 0 && mark < list_->rowCount())
        list_->SelectRow(mark);
}

void CConfiguratorPageForward::UpdateControls()
{
    const Telvane::ForwardPageControls controls =
        Telvane::ForwardPageControlsFor(enable_->isChecked(), list_->SelectedRow() >= 0);
    list_->setEnabled(controls.list);
    add_->setEnabled(controls.add);
    edit_->setEnabled(controls.edit);
    // Delete shares Edit's state, because both act on the selected row.
    delete_->setEnabled(controls.edit);
}

void CConfiguratorPageForward::OnItemChanged(QTableWidgetItem* item)
{
    DcmConfiguration* configuration = GetConfiguration();
    // Only column 0 has check boxes, so a change in any other column is ignored.
    if (configuration == nullptr || item == nullptr || item->column() != 0)
        return;
    // RuleIndexOf returns a negative index when the row's rule is no longer in forwardrules, and
    // then nothing is changed.
    const int index = Telvane::RuleIndexOf(configuration->forwardrules, list_->ItemData(item->row()));
    if (index >= 0)
        Telvane::SetRuleChecked(configuration->forwardrules, index, item->checkState() == Qt::Checked);
}

Dicom::Rule* CConfiguratorPageForward::SelectedRule() const
{
    DcmConfiguration* configuration = GetConfiguration();
    const int row = list_->SelectedRow();
    if (configuration == nullptr || row < 0)
        return nullptr;
    const int index = Telvane::RuleIndexOf(configuration->forwardrules, list_->ItemData(row));
    return index < 0 ? nullptr : configuration->forwardrules.Find(index);
}

void CConfiguratorPageForward::OnAdd()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // A rule cannot be built without any modalities, so the user gets a critical message and no
    // dialog.
    if (configuration->entities.entitylist.empty()) {
        prompter().Message(this, Prompter::Icon::Critical, kTelvane,
                           QString::fromLatin1(Telvane::kNoModalitiesMessage));
        return;
    }
    CForwardDlg dialog(prompter(), configuration->entities, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The dialog's rule is added only after OK; Cancel leaves forwardrules untouched.
    configuration->forwardrules.Add(dialog.rule);
    FillRuleList();
    UpdateControls();
}

void CConfiguratorPageForward::OnEdit()
{
    DcmConfiguration* configuration = GetConfiguration();
    Dicom::Rule* rule = SelectedRule();
    if (configuration == nullptr || rule == nullptr)
        return;
    CForwardDlg dialog(prompter(), configuration->entities, this);
    // The dialog works on a copy. The stored rule is overwritten only on OK, at the index that the
    // copy carries.
    dialog.rule = *rule;
    if (dialog.DoModal() == QDialog::Accepted) {
        // Looked up again: the dialog cannot change the list, but the pointer is not kept
        // across the modal loop.
        if (Dicom::Rule* target = configuration->forwardrules.Find(dialog.rule.index))
            *target = dialog.rule;
    }
    // The list is refilled on Cancel as well as on OK.
    FillRuleList();
    UpdateControls();
}

void CConfiguratorPageForward::OnDelete()
{
    DcmConfiguration* configuration = GetConfiguration();
    const int row = list_->SelectedRow();
    if (configuration == nullptr || row < 0)
        return;
    // The question is built from the row's position, and the user is asked before the rule is
    // looked up.
    if (prompter().Ask(this, Prompter::Icon::Question, kTelvane,
                       QString::fromStdString(Telvane::DeleteRuleQuestion(row))) != Prompter::Answer::Yes)
        return;
    // The index is looked up again after the modal question. IsValidIndex then rejects a negative
    // result, and in that case the list is left as it is.
    const int index = Telvane::RuleIndexOf(configuration->forwardrules, list_->ItemData(row));
    if (configuration->forwardrules.IsValidIndex(index)) {
        configuration->forwardrules.Remove(index);
        FillRuleList();
        UpdateControls();
    }
}

void CConfiguratorPageForward::OnSettings()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The settings dialog works on the configuration itself. Its result is not used, and the rule
    // list is not refilled.
    ForwardSettingsDlg dialog(prompter(), *configuration, this);
    dialog.DoModal();
}

std::unique_ptr<QMenu> CConfiguratorPageForward::MakeContextMenu(const QPoint& globalPos)
{
    // Returns no menu without a configuration, while forwarding is off, or when the point, mapped
    // into the list's own coordinates, lies outside the list.
    if (GetConfiguration() == nullptr || !enable_->isChecked() ||
        !list_->rect().contains(list_->mapFromGlobal(globalPos)))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    SetControlName(*menu, ControlNames::ForwardMenu::kMenu);
    const bool selected = list_->SelectedRow() >= 0;
    namespace Names = ControlNames::ForwardMenu;
    // Each entry gives a control name, a label, an enabled flag, a guard name and an action. Add
    // is always enabled; Edit and Delete follow the selection.
    AddListCommands(
        *menu, *this,
        {{Names::kAdd, QStringLiteral("&Add forward"), true, "CConfiguratorPageForward::OnAdd", [this] { OnAdd(); }},
         {Names::kEdit, QStringLiteral("&Edit forward"), selected, "CConfiguratorPageForward::OnEdit",
          [this] { OnEdit(); }},
         {Names::kDelete, QStringLiteral("&Delete forward"), selected, "CConfiguratorPageForward::OnDelete",
          [this] { OnDelete(); }}});
    return menu;
}

void CConfiguratorPageForward::OnContextMenu(const QPoint& globalPos)
{
    // A null menu shows nothing. The menu is destroyed when exec returns.
    if (std::unique_ptr<QMenu> menu = MakeContextMenu(globalPos))
        menu->exec(globalPos);
}
