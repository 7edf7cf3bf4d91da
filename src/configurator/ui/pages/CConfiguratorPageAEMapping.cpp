/*
 * Shows the configuration's AE title map as a two-column list and edits it in place. Add, Edit and
 * Delete are reached from the buttons and from a right-click menu, and Edit also from activating a
 * row. Each of these changes configuration->aemapping directly; then RefreshList rebuilds the list
 * from the map and UpdateButtons recomputes which commands are open through
 * Telvane::MappingButtons. The enable box writes its flag at once as well as when the page is
 * left, and while the box is off the list stays empty.
 */
#include "configurator/ui/pages/CConfiguratorPageAEMapping.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/pages/ConfiguratorPageAEMappingLogic.h"
#include "configurator/ui/dialogs/CMappingDlg.h"
#include "configurator/ui/pages/CMappingListCtrl.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

CConfiguratorPageAEMapping::CConfiguratorPageAEMapping(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("AE title mapping"), services, parent)
{
    auto* layout = new QGridLayout(this);
    enable_ = new QCheckBox(QStringLiteral(" Enable AE title mapping"), this);
    SetControlName(*enable_, ControlNames::AEMapping::kEnable);
    list_ = new CMappingListCtrl(ControlNames::AEMapping::kList, this);
    list_->SetColumns({{QStringLiteral("Incoming AE Title"), 180}, {QStringLiteral("Outgoing AE Title"), 180}});
    // The custom policy makes the list emit customContextMenuRequested with a viewport position,
    // which the slot below maps to global coordinates.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    add_ = CommandButton(QStringLiteral("Add"), ControlNames::AEMapping::kAdd, this);
    edit_ = CommandButton(QStringLiteral("Edit"), ControlNames::AEMapping::kEdit, this);
    delete_ = CommandButton(QStringLiteral("Delete"), ControlNames::AEMapping::kDelete, this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addWidget(enable_, 0, 0, 1, 2);
    layout->addWidget(list_, 1, 0);
    layout->addLayout(buttons, 1, 1);
    layout->setColumnStretch(0, 1);

    connect(enable_, &QCheckBox::clicked, this,
            GuardedSlot("CConfiguratorPageAEMapping::OnEnable", [this] { OnEnable(); }));
    connect(add_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorPageAEMapping::OnAdd", [this] { OnAdd(); }));
    connect(edit_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageAEMapping::OnEdit", [this] { OnEdit(); }));
    connect(delete_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageAEMapping::OnDelete", [this] { OnDelete(); }));
    connect(list_, &CReportListCtrl::rowActivated, this,
            GuardedSlot("CConfiguratorPageAEMapping::OnEdit", [this] { OnEdit(); }));
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageAEMapping::UpdateButtons", [this] { UpdateButtons(); }));
    connect(list_, &QWidget::customContextMenuRequested, this,
            GuardedSlot("CConfiguratorPageAEMapping::OnContextMenu",
                        [this](const QPoint& pos) { OnContextMenu(list_->viewport()->mapToGlobal(pos)); }));
    // This sets the buttons once before any configuration arrives; OnSetActive repeats it with
    // real data.
    UpdateButtons();
}

void CConfiguratorPageAEMapping::OnSetActive()
{
    RefreshList();
    UpdateButtons();
}

bool CConfiguratorPageAEMapping::OnKillActive()
{
    // There is no null check because leave() calls this only when a configuration is set. It
    // always returns true, so this page never holds the user.
    GetConfiguration()->enableaemapping = enable_->isChecked();
    return true;
}

void CConfiguratorPageAEMapping::OnEnable()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The flag must be written before RefreshList, because RefreshList sets the box from the
    // configuration; in the other order the click would be undone.
    configuration->enableaemapping = enable_->isChecked();
    RefreshList();
    UpdateButtons();
}

void CConfiguratorPageAEMapping::RefreshList()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    enable_->setChecked(configuration->enableaemapping);
    // The list is emptied and refilled whole, and a disabled map leaves it empty, so Edit and
    // Delete have no rows to act on.
    list_->DeleteAllItems();
    if (configuration->enableaemapping) {
        // Each row carries its entry of the map (entries stay put until the map changes).
        for (auto& entry : configuration->aemapping.Entries()) {
            // The row data points into the map, which is why every change to aemapping is followed
            // by RefreshList to replace those pointers.
            list_->AddRow({QString::fromStdString(entry.first), QString::fromStdString(entry.second)},
                          const_cast<void*>(static_cast<const void*>(&entry)));
        }
    }
    list_->Resort();
}

void CConfiguratorPageAEMapping::UpdateButtons()
{
    const Telvane::MappingCommands commands =
        Telvane::MappingButtons(enable_->isChecked(), list_->GetSelectedCount() > 0);
    add_->setEnabled(commands.add);
    edit_->setEnabled(commands.edit);
    delete_->setEnabled(commands.remove);
}

QString CConfiguratorPageAEMapping::SelectedIncoming() const
{
    // Only a single selection yields a title. With two rows selected the result is empty, and Edit
    // and Delete then do nothing.
    if (list_->GetSelectedCount() != 1)
        return {};
    const int row = list_->GetSelectionMark();
    // The incoming title is the first column; a negative selection mark also yields an empty
    // result.
    return row < 0 ? QString() : list_->RowTexts(row).value(0);
}

void CConfiguratorPageAEMapping::OnAdd()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    CMappingDlg dialog(prompter(), *configuration, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The entry is added only after the dialog is accepted; the dialog sees the configuration, but
    // the map is changed here.
    configuration->aemapping.AddEntry(dialog.GetIncoming().toStdString(), dialog.GetOutgoing().toStdString());
    RefreshList();
    UpdateButtons();
}

void CConfiguratorPageAEMapping::OnEdit()
{
    DcmConfiguration* configuration = GetConfiguration();
    const QString old = SelectedIncoming();
    if (configuration == nullptr || old.isEmpty())
        return;
    const std::string oldIncoming = old.toStdString();
    // The method returns quietly when the listed title is no longer a key of the map.
    if (!configuration->aemapping.EntryExists(oldIncoming))
        return;
    CMappingDlg dialog(prompter(), *configuration, this);
    dialog.SetIncoming(old);
    dialog.SetOutgoing(QString::fromStdString(configuration->aemapping.GetEntry(oldIncoming)));
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The entry is keyed by the old incoming title, because the dialog may have changed it.
    configuration->aemapping.SetEntry(oldIncoming, dialog.GetIncoming().toStdString(),
                                      dialog.GetOutgoing().toStdString());
    RefreshList();
    UpdateButtons();
}

void CConfiguratorPageAEMapping::OnDelete()
{
    DcmConfiguration* configuration = GetConfiguration();
    const QString incoming = SelectedIncoming();
    if (configuration == nullptr || incoming.isEmpty())
        return;
    const std::string title = incoming.toStdString();
    // Any answer other than Yes leaves the map untouched.
    if (prompter().Ask(this, Prompter::Icon::Question, kTelvane,
                       QString::fromStdString(Telvane::DeleteMappingQuestion(title))) != Prompter::Answer::Yes)
        return;
    configuration->aemapping.DeleteEntry(title);
    RefreshList();
    UpdateButtons();
}

std::unique_ptr<QMenu> CConfiguratorPageAEMapping::MakeContextMenu(const QPoint& globalPos)
{
    // No menu is made when the point lies outside the list, so the caller shows nothing.
    if (!list_->rect().contains(list_->mapFromGlobal(globalPos)))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    SetControlName(*menu, ControlNames::AEMappingMenu::kMenu);
    // The menu is given only the selection and not the enable box, unlike the buttons.
    const Telvane::MappingCommands commands = Telvane::MappingMenu(list_->GetSelectedCount() > 0);
    namespace Names = ControlNames::AEMappingMenu;
    AddListCommands(
        *menu, *this,
        {{Names::kAdd, QStringLiteral("&Add"), commands.add, "CConfiguratorPageAEMapping::OnAdd", [this] { OnAdd(); }},
         {Names::kEdit, QStringLiteral("&Edit"), commands.edit, "CConfiguratorPageAEMapping::OnEdit",
          [this] { OnEdit(); }},
         {Names::kDelete, QStringLiteral("&Delete"), commands.remove, "CConfiguratorPageAEMapping::OnDelete",
          [this] { OnDelete(); }}});
    // The page is the menu's parent, but the unique_ptr owns it and deletes it when the caller's
    // scope ends.
    return menu;
}

void CConfiguratorPageAEMapping::OnContextMenu(const QPoint& globalPos)
{
    // exec blocks until the menu closes, and the menu is destroyed together with the unique_ptr
    // right after.
    if (std::unique_ptr<QMenu> menu = MakeContextMenu(globalPos))
        menu->exec(globalPos);
}
