/*
 * Builds the access control page: a single-selection list of modality aliases on the left. On the
 * right it shows the chosen modality's alias, AE title, host and allow-all flag, plus two
 * multi-selection lists of available and allowed modalities with buttons that move the selected
 * ones between them. Every change goes through the Telvane access functions on the configuration's
 * entities, and the page is then filled again from the configuration. Refresh fills the modality
 * list and calls ShowDetails, which fills the labels and both lists and ends in UpdateButtons.
 * Signals are blocked while lists are filled, so each handler runs once, after the filling.
 */
#include "configurator/ui/pages/CConfiguratorPageAccess.h"

#include <string>
#include <vector>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/pages/ConfiguratorPageAccessLogic.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

// Sorting stays off so the rows keep the order the access functions return, which is the order
// that row numbers such as the kept modality row refer to.
QListWidget* ListBox(ControlName id, QAbstractItemView::SelectionMode mode, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    SetControlName(*list, id);
    list->setSelectionMode(mode);
    list->setSortingEnabled(false);
    return list;
}

// Read-only value text that the user can still select with the mouse, for copying.
QLabel* Value(ControlName id, QWidget* parent)
{
    auto* label = new QLabel(parent);
    SetControlName(*label, id);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Replaces all items; with an empty vector the list ends up empty.
void Fill(QListWidget& list, const std::vector<std::string>& texts)
{
    list.clear();
    for (const std::string& text : texts)
        list.addItem(QString::fromStdString(text));
}

// The texts of the selected items, in list order (not in the order they were selected).
std::vector<std::string> SelectedTexts(const QListWidget& list)
{
    std::vector<std::string> texts;
    // With nothing selected the result is an empty vector, which OnAllow and OnDisallow pass on as
    // it is.
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected())
            texts.push_back(list.item(row)->text().toStdString());
    }
    return texts;
}

} // namespace

CConfiguratorPageAccess::CConfiguratorPageAccess(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Access control"), services, parent)
{
    auto* layout = new QHBoxLayout(this);

    auto* modalityBox = new QGroupBox(QStringLiteral("Modalities"), this);
    auto* modalityLayout = new QVBoxLayout(modalityBox);
    // Single selection, because the details always belong to one modality, the current row.
    modalities_ = ListBox(ControlNames::Access::kModalities, QAbstractItemView::SingleSelection, modalityBox);
    modalityLayout->addWidget(modalities_);
    layout->addWidget(modalityBox, 1);

    auto* right = new QVBoxLayout;
    auto* details = new QGridLayout;
    alias_ = Value(ControlNames::Access::kAlias, this);
    aetitle_ = Value(ControlNames::Access::kAETitle, this);
    hostname_ = Value(ControlNames::Access::kHostName, this);
    details->addWidget(new QLabel(QStringLiteral("Alias:"), this), 0, 0);
    details->addWidget(alias_, 0, 1);
    details->addWidget(new QLabel(QStringLiteral("AE Title:"), this), 1, 0);
    details->addWidget(aetitle_, 1, 1);
    details->addWidget(new QLabel(QStringLiteral("Hostname/IP:"), this), 2, 0);
    details->addWidget(hostname_, 2, 1);
    allowAll_ = new QCheckBox(QStringLiteral("Allow all:"), this);
    SetControlName(*allowAll_, ControlNames::Access::kAllowAll);
    allowAll_->setLayoutDirection(Qt::RightToLeft); // the label before the box, as the other labels
    // Spans the label and value columns; AlignAbsolute makes AlignLeft mean the left edge whatever
    // the layout direction.
    details->addWidget(allowAll_, 3, 0, 1, 2, Qt::AlignLeft | Qt::AlignAbsolute);
    details->setColumnStretch(1, 1);
    right->addLayout(details);

    auto* lists = new QGridLayout;
    available_ = ListBox(ControlNames::Access::kAvailable, QAbstractItemView::MultiSelection, this);
    allowed_ = ListBox(ControlNames::Access::kAllowed, QAbstractItemView::MultiSelection, this);
    allow_ = CommandButton(QStringLiteral(">>"), ControlNames::Access::kAllow, this);
    disallow_ = CommandButton(QStringLiteral("<<"), ControlNames::Access::kDisallow, this);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(allow_);
    moves->addWidget(disallow_);
    moves->addStretch(1);
    lists->addWidget(new QLabel(QStringLiteral("Modalities available "), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Modalities allowed"), this), 0, 2);
    lists->addWidget(available_, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(allowed_, 1, 2);
    right->addLayout(lists, 1);
    layout->addLayout(right, 2);

    // Changing the modality reads its details again from the configuration; Refresh blocks this
    // signal while it fills the list and then calls ShowDetails itself.
    connect(modalities_, &QListWidget::currentRowChanged, this,
            GuardedSlot("CConfiguratorPageAccess::ShowDetails", [this] { ShowDetails(); }));
    // Selection changes in either access list only re-evaluate the two move buttons.
    connect(available_, &QListWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageAccess::UpdateButtons", [this] { UpdateButtons(); }));
    connect(allowed_, &QListWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPageAccess::UpdateButtons", [this] { UpdateButtons(); }));
    connect(allowAll_, &QCheckBox::clicked, this,
            GuardedSlot("CConfiguratorPageAccess::OnAllowAll", [this] { OnAllowAll(); }));
    connect(allow_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageAccess::OnAllow", [this] { OnAllow(); }));
    connect(disallow_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPageAccess::OnDisallow", [this] { OnDisallow(); }));
    // Sets the buttons for the still empty lists before the first activation.
    UpdateButtons();
}

void CConfiguratorPageAccess::OnSetActive()
{
    // Every activation starts on the first modality.
    modalities_->setCurrentRow(-1);
    // Refresh now reads -1 as the previous row, so the row it picks depends only on the number of
    // modalities.
    Refresh();
}

bool CConfiguratorPageAccess::OnKillActive()
{
    // Gives the access check the page's prompter to ask through; the check's result is the page's
    // answer to being left.
    CheckPrompter prompt(prompter(), this);
    return Telvane::CanLeaveAccessPage(GetConfiguration()->entities, prompt);
}

void CConfiguratorPageAccess::Refresh()
{
    const DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // Read before Fill, because clearing the list resets the current row.
    const int previous = modalities_->currentRow();
    const std::vector<std::string> aliases = Telvane::AccessModalities(configuration->entities);
    {
        // Blocked so that neither Fill nor setCurrentRow runs ShowDetails on a half-filled list;
        // it runs once after the block.
        const QSignalBlocker quiet(modalities_);
        Fill(*modalities_, aliases);
        // Example: with the third row current before and three modalities after, the helper gets
        // (2, 3).
        modalities_->setCurrentRow(Telvane::AccessModalityRow(previous, modalities_->count()));
    }
    ShowDetails();
}

void CConfiguratorPageAccess::ShowDetails()
{
    const DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // Without a modality (none configured) nothing of an earlier one stays on show.
    const QListWidgetItem* modality = modalities_->currentItem();
    // A value-initialised AccessDetails has empty texts and lists, an unchecked allow-all and no
    // listsEnabled value, so the page clears itself.
    const Telvane::AccessDetails details =
        modality != nullptr ? Telvane::GetAccessDetails(configuration->entities, modality->text().toStdString())
                            : Telvane::AccessDetails{};
    alias_->setText(QString::fromStdString(details.alias));
    aetitle_->setText(QString::fromStdString(details.aetitle));
    hostname_->setText(QString::fromStdString(details.hostname));
    allowAll_->setChecked(details.allowAll);
    {
        // Both access lists stay silent while filled; UpdateButtons runs once at the end instead.
        const QSignalBlocker quietAvailable(available_);
        const QSignalBlocker quietAllowed(allowed_);
        Fill(*available_, details.available);
        Fill(*allowed_, details.allowed);
    }
    // Without a value the two lists keep the enabled state they had before.
    if (details.listsEnabled.has_value()) {
        available_->setEnabled(*details.listsEnabled);
        allowed_->setEnabled(*details.listsEnabled);
    }
    UpdateButtons();
}

void CConfiguratorPageAccess::UpdateButtons()
{
    // A multiple-selection list box has a current item whenever it holds any.
    allow_->setEnabled(available_->isEnabled() && available_->count() > 0);
    disallow_->setEnabled(allowed_->isEnabled() && allowed_->count() > 0);
}

void CConfiguratorPageAccess::OnAllowAll()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // Without a current row there is no item to read, so only ShowDetails runs and the check box
    // is set back to the shown details.
    if (modalities_->currentRow() >= 0)
        Telvane::ToggleAllowAll(configuration->entities, modalities_->currentItem()->text().toStdString());
    // The check box shows the entry's flag, also when nothing could be switched.
    ShowDetails();
}

void CConfiguratorPageAccess::OnAllow()
{
    DcmConfiguration* configuration = GetConfiguration();
    // An empty source list has nothing to move; with items but none selected, the access function
    // gets an empty vector.
    if (configuration == nullptr || modalities_->currentRow() < 0 || available_->count() == 0)
        return;
    Telvane::AllowModalities(configuration->entities, modalities_->currentItem()->text().toStdString(),
                             SelectedTexts(*available_));
    // Refresh rather than ShowDetails, so the modality list is read again too.
    Refresh();
}

void CConfiguratorPageAccess::OnDisallow()
{
    DcmConfiguration* configuration = GetConfiguration();
    // The mirror of OnAllow, for the allowed list.
    if (configuration == nullptr || modalities_->currentRow() < 0 || allowed_->count() == 0)
        return;
    Telvane::DisallowModalities(configuration->entities, modalities_->currentItem()->text().toStdString(),
                                SelectedTexts(*allowed_));
    Refresh();
}
