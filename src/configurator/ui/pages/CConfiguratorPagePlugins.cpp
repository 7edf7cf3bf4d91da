/*
 * Lists the installed plugins in a three-column tree. The list is read only once, from the plugins
 * folder that is fixed when the page is constructed. Each row records, under kHasDialogRole,
 * whether its plugin has a configuration dialog. Telvane::HasConfigurableSelection decides from
 * these flags whether Options is enabled for the current selection. Options and a double click
 * both open the options of one selected plugin through Telvane::ShowPluginOptions, and only when
 * that same check passes.
 */
#include "configurator/ui/pages/CConfiguratorPagePlugins.h"

#include <vector>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/AppFolders.h"
#include "configurator/core/pages/ConfiguratorPagePluginsLogic.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

namespace {

// The role under which column 0 of each row holds the bool that says whether the plugin has a
// configuration dialog.
constexpr int kHasDialogRole = Qt::UserRole;

} // namespace

CConfiguratorPagePlugins::CConfiguratorPagePlugins(PageServices services, Dicom::DcmLog* log, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Plugins"), services, parent), log_(log), folder_(GetPluginsFolder())
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Plugins"), this);
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QTreeWidget(group);
    SetControlName(*list_, ControlNames::Plugins::kList);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSortingEnabled(false);
    list_->setAlternatingRowColors(false);
    list_->header()->setSectionsClickable(true); // a click on a header never reorders the rows
    list_->header()->setSortIndicatorShown(false);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Version"), QStringLiteral("File")});
    groupLayout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    options_ = CommandButton(QStringLiteral("Options"), ControlNames::Plugins::kOptions, group);
    // Options stays disabled until a selection holds a plugin that can be configured.
    options_->setEnabled(false);
    buttons->addWidget(options_);
    groupLayout->addLayout(buttons);
    layout->addWidget(group);

    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            GuardedSlot("CConfiguratorPagePlugins::OnClick", [this] { EnableOptions(); }));
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            GuardedSlot("CConfiguratorPagePlugins::OnDblClick", [this] { ShowPluginOptions(); }));
    connect(options_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorPagePlugins::OnOptions", [this] { ShowPluginOptions(); }));
}

void CConfiguratorPagePlugins::FillPluginList()
{
    // filled_ is set before the folder is listed, so later activations never read the folder
    // again, even when the first listing found nothing.
    if (filled_)
        return;
    filled_ = true;
    list_->setColumnWidth(0, 180);
    list_->setColumnWidth(1, 100);
    list_->setColumnWidth(2, 200);
    const std::vector<Telvane::PluginRow> rows = Telvane::ListPluginRows(folder_.string(), log_);
    // When no plugins are found the list is left as it was, not cleared.
    if (rows.empty())
        return;
    list_->clear();
    for (const Telvane::PluginRow& row : rows) {
        auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(row.name), QString::fromStdString(row.version),
                                                 QString::fromStdString(row.path)});
        item->setData(0, kHasDialogRole, row.hasConfigDialog);
    }
}

bool CConfiguratorPagePlugins::HasConfigurableSelection() const
{
    std::vector<bool> selected;
    // Gives one flag per selected row, in the order that selectedItems returns them.
    for (const QTreeWidgetItem* item : list_->selectedItems())
        selected.push_back(item->data(0, kHasDialogRole).toBool());
    return Telvane::HasConfigurableSelection(selected);
}

void CConfiguratorPagePlugins::EnableOptions()
{
    options_->setEnabled(HasConfigurableSelection());
}

void CConfiguratorPagePlugins::OnSetActive()
{
    FillPluginList();
    EnableOptions();
}

void CConfiguratorPagePlugins::ShowPluginOptions()
{
    // The check is repeated here because a double click calls this whatever the state of the
    // Options button.
    if (GetConfiguration() == nullptr || !HasConfigurableSelection())
        return;
    // With several rows selected, only the first item that selectedItems returns is used; its path
    // is read from column 2.
    const std::string path = list_->selectedItems().front()->text(2).toStdString();
    Telvane::ShowPluginOptions(path, GetConfiguration());
}
