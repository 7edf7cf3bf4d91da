/*
 * Builds the DICOM modalities page: an entity list with Add, Edit and Delete buttons and a
 * right-click menu that also offers a network ping and a DICOM echo. Rebuild fills the list with
 * the addresses of the entities in the configuration's entity list, and every change to that list
 * is followed by a Rebuild. Commands that act on a row first check the selected count through
 * EntityCommandActs, then look the entity up by row, and return quietly when there is no
 * configuration or no entity. Button and menu states both come from EntityCommandsFor with the
 * selected count.
 */
#include "configurator/ui/pages/CConfiguratorPageEntities.h"

#include <string>

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CEchoDlg.h"
#include "configurator/ui/pages/CEntityListCtrl.h"
#include "configurator/ui/dialogs/CModalityDlg.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/core/pages/ConfiguratorPageEntitiesLogic.h"
#include "configurator/core/pages/EntityListCtrlLogic.h"
#include "configurator/ui/controls/PingHost.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using namespace Telvane;

} // namespace

CConfiguratorPageEntities::CConfiguratorPageEntities(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("DICOM Modalities"), services, parent)
{
    auto* layout = new QVBoxLayout(this);
    list_ = new CEntityListCtrl(this);
    // With the custom policy the list emits customContextMenuRequested, which ShowContextMenu
    // answers.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    add_ = CommandButton(QStringLiteral("Add"), ControlNames::Entities::kAdd, this);
    edit_ = CommandButton(QStringLiteral("Edit"), ControlNames::Entities::kEdit, this);
    delete_ = CommandButton(QStringLiteral("Delete"), ControlNames::Entities::kDelete, this);
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    layout->addLayout(buttons);
    // No row is selected yet, so only Add starts enabled.
    edit_->setEnabled(false);
    delete_->setEnabled(false);

    connect(add_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorPageEntities::OnAdd", [this] { OnAdd(); }));
    connect(edit_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorPageEntities::OnEdit", [this] { OnEdit(); }));
    connect(delete_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageEntities::OnDelete", [this] { OnDelete(); }));
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageEntities::OnSelection", [this] { UpdateButtons(); }));
    // A double click goes to OnEdit, which checks the selection itself.
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            GuardedSlot("CConfiguratorPageEntities::OnDoubleClick", [this] { OnEdit(); }));
    connect(list_, &QWidget::customContextMenuRequested, this,
            GuardedSlot("CConfiguratorPageEntities::OnContextMenu",
                        [this](const QPoint& position) { ShowContextMenu(position); }));
}

void CConfiguratorPageEntities::OnSetActive()
{
    Rebuild();
}

void CConfiguratorPageEntities::Rebuild()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    list_->DeleteAllItems();
    // Each row holds the address of an entity in the configuration's list, so after every change
    // the list is built again rather than patched.
    for (DcmEntity& entity : configuration->entities.entitylist)
        list_->AddEntity(&entity);
    list_->SortAgain();
    // The rebuilt list starts with both row commands off until the selection changes.
    edit_->setEnabled(false);
    delete_->setEnabled(false);
}

void CConfiguratorPageEntities::UpdateButtons()
{
    const EntityCommands commands = EntityCommandsFor(list_->GetSelectedCount());
    edit_->setEnabled(commands.edit);
    delete_->setEnabled(commands.remove);
}

void CConfiguratorPageEntities::OnAdd()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // The dialog gets the entity list; dialog.entity is added through AddEntityWithAccess only
    // when the dialog is accepted.
    CModalityDlg dialog(prompter(), files(), configuration->entities.entitylist, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    configuration->entities.AddEntityWithAccess(dialog.entity);
    Rebuild();
}

void CConfiguratorPageEntities::OnEdit()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr || !EntityCommandActs(list_->GetSelectedCount()))
        return;
    const DcmEntity* selected = list_->EntityAt(list_->SelectedRow());
    if (selected == nullptr)
        return;
    // Copied before the dialog, because UpdateEntity is keyed on the title as it was before
    // editing.
    const std::string oldTitle = selected->aetitle;
    CModalityDlg dialog(prompter(), files(), configuration->entities.entitylist, this);
    // The dialog's own entity is filled by an AE title lookup, not from the row; if no entity has
    // that title, no dialog opens.
    if (!configuration->entities.FindEntity(oldTitle, dialog.entity))
        return;
    // The dialog gets the configuration's access list itself, through a pointer.
    dialog.access = &configuration->entities.accesslist;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // Carries the access entries and the forward rules to a changed AE title; an entry the new
    // title had is removed (the dialog has asked).
    if (!configuration->UpdateEntity(oldTitle, dialog.entity)) {
        // No entity has the old title any more; the list is not rebuilt in that case.
        prompter().Message(this, Prompter::Icon::Critical, kTelvane,
                           QString::fromStdString(ModalityNotFoundMessage(oldTitle)));
        return;
    }
    Rebuild();
}

void CConfiguratorPageEntities::OnDelete()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr || !EntityCommandActs(list_->GetSelectedCount()))
        return;
    const DcmEntity* selected = list_->EntityAt(list_->SelectedRow());
    if (selected == nullptr)
        return;
    // Copies: the entity is gone after the removal.
    const std::string alias = selected->alias;
    const std::string title = selected->aetitle;
    // The number of forward rules to this title is counted for the question before anything is
    // removed.
    const std::string question = DeleteModalityQuestion(alias, title, configuration->CountForwardRulesTo(title));
    if (prompter().Ask(this, Prompter::Icon::Question, kTelvane, QString::fromStdString(question)) !=
        Prompter::Answer::Yes)
        return;
    // Removes it from every access entry, and the forward rules to it.
    if (configuration->RemoveEntity(title))
        Rebuild();
}

void CConfiguratorPageEntities::OnPing()
{
    if (GetConfiguration() == nullptr || !EntityCommandActs(list_->GetSelectedCount()))
        return;
    // Pings the text shown in the selected row's host name column, not a field read from the
    // entity.
    PingHost(prompter(), this, list_->RowTexts(list_->SelectedRow()).value(kEntityColumnHostName));
}

void CConfiguratorPageEntities::OnEcho()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr || !EntityCommandActs(list_->GetSelectedCount()))
        return;
    const DcmEntity* entity = list_->EntityAt(list_->SelectedRow());
    if (entity == nullptr)
        return;
    // The echo gets the entity list, the selected entity and the configuration's own AE title.
    CEchoDlg dialog(prompter(), configuration->entities, *entity, configuration->aetitle, this);
    dialog.DoModal();
}

std::unique_ptr<QMenu> CConfiguratorPageEntities::BuildContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    SetControlName(*menu, ControlNames::EntitiesMenu::kMenu);
    // The same states as the buttons, from the selected count.
    const EntityCommands commands = EntityCommandsFor(list_->GetSelectedCount());
    namespace Names = ControlNames::EntitiesMenu;
    const char* const where = "CConfiguratorPageEntities::OnMenu";
    // Add is always enabled, and all items share one guard name.
    AddListCommands(*menu, *this,
                    {{Names::kAdd, QStringLiteral("Add"), true, where, [this] { OnAdd(); }},
                     {Names::kEdit, QStringLiteral("Edit"), commands.edit, where, [this] { OnEdit(); }},
                     {Names::kDelete, QStringLiteral("Delete"), commands.remove, where, [this] { OnDelete(); }}});
    // Separates the list edits from the network checks.
    menu->addSeparator();
    AddListCommands(*menu, *this,
                    {{Names::kPing, QStringLiteral("Network Ping"), commands.ping, where, [this] { OnPing(); }},
                     {Names::kEcho, QStringLiteral("DICOM Echo"), commands.echo, where, [this] { OnEcho(); }}});
    return menu;
}

void CConfiguratorPageEntities::ShowContextMenu(const QPoint& position)
{
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    // The list reports the position in its viewport's coordinates, so it is mapped to global from
    // there; the menu is deleted when this returns.
    menu->exec(list_->viewport()->mapToGlobal(position));
}
