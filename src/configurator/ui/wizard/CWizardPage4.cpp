/*
 * Builds the modalities step of the wizard, with one list and Add, Edit and Delete buttons for
 * each network; each list shows the sheet's modalitiesA or modalitiesB. Every change goes through
 * a CModalityDlg. On acceptance the entity list in the sheet's settings is updated and FillLists
 * rebuilds both views from the settings, so the tree widgets hold no data of their own.
 * OnSetActive copies environment_ from the settings, and it decides whether network B's list and
 * buttons work and whether names are checked across both networks. OnWizardNext compares the two
 * lists before the step may be left.
 */
#include "configurator/ui/wizard/CWizardPage4.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/dialogs/CModalityDlg.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "configurator/ui/wizard/WizardPageParts.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardPage4::CWizardPage4(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kModalitiesPage)
{
    setTitle(QStringLiteral("Step 3 - DICOM Modalities"));
    setSubTitle(QStringLiteral("Add your network modalities and their individual compression mode"));

    auto* group = new QGroupBox(QStringLiteral("DICOM Modalities"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(
        WrappedText(group, QStringLiteral("Define your modalities in either one network or both networks (based "
                                          "on the environment setting you select on page 1 of this wizard). If "
                                          "you want to change your environment setting you may use \"Back\".")),
        0, 0, 1, 2);
    // Indexed by network (0 for A, 1 for B) and, for the buttons, by action (0 Add, 1 Edit, 2
    // Delete); the button lambda below dispatches on the same indices.
    ControlName listIds[2] = {ControlNames::Wizard::kListA, ControlNames::Wizard::kListB};
    ControlName buttonIds[2][3] = {
        {ControlNames::Wizard::kAddA, ControlNames::Wizard::kEditA, ControlNames::Wizard::kDeleteA},
        {ControlNames::Wizard::kAddB, ControlNames::Wizard::kEditB, ControlNames::Wizard::kDeleteB}};
    const QString buttonTexts[3] = {QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete")};
    for (int network = 0; network < 2; ++network) {
        // Only network B's label is created through Named with a control name; network A's label
        // is a plain QLabel.
        auto* label = network == 0
                          ? new QLabel(QStringLiteral("Network A"), group)
                          : Named<QLabel>(ControlNames::Wizard::kNetworkBLabel, group, QStringLiteral("Network B"));
        auto* list = Named<QTreeWidget>(listIds[network], group);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setColumnCount(kWizardModalityColumnCount);
        QStringList titles;
        for (const char* title : kWizardModalityColumns)
            titles << QString::fromLatin1(title);
        list->setHeaderLabels(titles);
        for (int column = 0; column < kWizardModalityColumnCount; ++column)
            list->setColumnWidth(column, kWizardModalityColumnWidths[column]);
        list->setMinimumHeight(90);
        (network == 0 ? listA_ : listB_) = list;
        // A double-click edits the selected row, but in network B only while the environment has
        // two networks, which matches the disabled list in FillLists. network is captured by
        // value, so each list's slot keeps its own index.
        connect(list, &QTreeWidget::itemDoubleClicked, this, GuardedSlot("OnDblClk", [this, network] {
                    if (network == 0 || environment_ == kWizardTwoNetworks)
                        OnEdit(network);
                }));

        auto* buttons = new QVBoxLayout;
        for (int i = 0; i < 3; ++i) {
            auto* button = CommandButton(buttonTexts[i], buttonIds[network][i], group);
            buttons->addWidget(button);
            // Only B's buttons are kept, because FillLists enables or disables them with the
            // environment; A's buttons stay as created.
            if (network == 1)
                buttonsB_[i] = button;
            connect(button, &QPushButton::clicked, this, GuardedSlot("wizard modality button", [this, network, i] {
                        if (i == 0)
                            OnAdd(network);
                        else if (i == 1)
                            OnEdit(network);
                        else
                            OnDelete(network);
                    }));
        }
        buttons->addStretch();
        // Row 0 holds the intro text, then each network takes two rows: network 0 uses rows 1 and
        // 2, network 1 uses rows 3 and 4. The buttons sit in column 1 beside their list.
        grid->addWidget(label, 1 + network * 2, 0, 1, 2);
        grid->addWidget(list, 2 + network * 2, 0);
        grid->addLayout(buttons, 2 + network * 2, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}

DcmEntityList& CWizardPage4::Network(int network)
{
    // Returns a reference into the sheet's settings, so additions, edits and removals made through
    // it are what the later steps read.
    return network == 0 ? sheet_.Settings().modalitiesA : sheet_.Settings().modalitiesB;
}

// Both networks' modalities go into each configuration of two routers, so there a name must
// not be taken in the other network either.
const DcmEntityList* CWizardPage4::OtherNetwork(int network)
{
    // For network 0 this is B's list and for network 1 it is A's list; with a single network it is
    // null.
    return environment_ == kWizardTwoNetworks ? &Network(1 - network) : nullptr;
}

std::string CWizardPage4::SelectedAETitle(int network) const
{
    // With ExtendedSelection several rows can be selected; any count other than one gives an empty
    // title, which makes Edit and Delete return without doing anything.
    const QList<QTreeWidgetItem*> selected = List(network)->selectedItems();
    if (selected.size() != 1)
        return {};
    return selected.front()->text(kWizardModalityAETitleColumn).toStdString();
}

void CWizardPage4::OnSetActive()
{
    // The environment is read again on each visit, since it may have been changed on an earlier
    // page after going Back.
    environment_ = sheet_.Settings().environment;
    FillLists();
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

void CWizardPage4::FillLists()
{
    // In a single-network environment list B is disabled and cleared, but modalitiesB in the
    // settings is left as it is, so its entries show again if two networks are chosen later.
    const bool two = environment_ == kWizardTwoNetworks;
    listB_->setEnabled(two);
    for (QPushButton* button : buttonsB_)
        button->setEnabled(two);
    for (int network = 0; network < 2; ++network) {
        QTreeWidget* list = List(network);
        list->clear();
        if (network == 1 && !two)
            continue;
        // Rows are numbered from 1 in the order of the settings list; for example, three entities
        // show as rows 1, 2 and 3, and they are renumbered on every refill.
        int number = 1;
        for (const DcmEntity& entity : Network(network)) {
            QStringList cells;
            for (const std::string& cell : WizardModalityRow(entity, number++))
                cells << QString::fromStdString(cell);
            list->addTopLevelItem(new QTreeWidgetItem(cells));
        }
    }
    // The buttons are set only while this page is current, so a refill that happens while another
    // page shows does not replace that page's buttons.
    if (sheet_.currentPage() == this)
        sheet_.SetWizardButtons(WizardStep3Buttons(environment_, Network(0), Network(1)));
}

void CWizardPage4::OnAdd(int network)
{
    // The dialog gets this network's current list; if it is not accepted, nothing is changed.
    CModalityDlg dialog(sheet_.GetPrompter(), sheet_.GetFiles(), Network(network), this);
    dialog.otherNetwork = OtherNetwork(network);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // After the entity is added, FillLists redraws the rows and updates the step's buttons.
    DcmEntities::AddEntity(Network(network), dialog.entity);
    FillLists();
}

void CWizardPage4::OnEdit(int network)
{
    const std::string aetitle = SelectedAETitle(network);
    if (aetitle.empty())
        return;
    // The AE title from the row is looked up again in the settings; if no entity has it, the edit
    // is dropped.
    DcmEntity* entity = DcmEntities::GetEntity(Network(network), aetitle);
    if (entity == nullptr)
        return;
    CModalityDlg dialog(sheet_.GetPrompter(), sheet_.GetFiles(), Network(network), this);
    dialog.otherNetwork = OtherNetwork(network);
    // The dialog works on a copy, and *entity is overwritten only on acceptance, so Cancel leaves
    // the settings untouched.
    dialog.entity = *entity;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    *entity = dialog.entity;
    FillLists();
}

void CWizardPage4::OnDelete(int network)
{
    const std::string aetitle = SelectedAETitle(network);
    if (aetitle.empty())
        return;
    // Deletion asks first; any answer other than Yes leaves the list as it is.
    if (sheet_.GetPrompter().Ask(this, Prompter::Icon::Question, kTelvane,
                                 QString::fromStdString(DeleteWizardModalityQuestion(aetitle))) !=
        Prompter::Answer::Yes)
        return;
    // Removal is keyed by the AE title read from the row, not by the row's position.
    DcmEntities::RemoveEntitiesByAETitle(Network(network), aetitle);
    FillLists();
}

bool CWizardPage4::OnWizardNext()
{
    // With one network there is nothing to compare, so Next always goes on.
    if (environment_ == kWizardTwoNetworks) {
        // The modality dialog keeps a name out of the other network only while the environment
        // has two networks: names entered in the other environment are checked here.
        const std::string shared = SharedNameMessage(SharedNames(Network(0), Network(1)));
        // A name held in both networks blocks the step: the error is shown and false keeps the
        // page.
        if (!shared.empty()) {
            sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(shared));
            return false;
        }
        // Shared AE titles only give a warning; the step still returns true.
        const std::string warning = SharedAETitleWarning(SharedAETitles(Network(0), Network(1)));
        if (!warning.empty())
            sheet_.GetPrompter().Message(this, Prompter::Icon::Warning, kTelvane, QString::fromStdString(warning));
    }
    return true;
}
