/*
 * Edits one AE mapping entry. OnInitDialog fills the incoming list from the configuration and
 * applies the presets given through SetIncoming and SetOutgoing. OnOK checks the chosen titles
 * against the configuration's existing mapping and only then copies them into the members that the
 * getters return.
 */
#include "configurator/ui/dialogs/CMappingDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/core/dialogs/MappingDlgLogic.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

CMappingDlg::CMappingDlg(Prompter& prompter, const DcmConfiguration& configuration, QWidget* parent)
    : QDialog(parent), prompter_(prompter), configuration_(configuration)
{
    setWindowTitle(QStringLiteral("Add/Edit AE mapping entry"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    incomingList_ = new QComboBox(this);
    SetControlName(*incomingList_, ControlNames::Mapping::kIncoming);
    // The list is not editable, so the incoming title can only be one of the offered entries.
    incomingList_->setEditable(false);
    incomingList_->setMinimumContentsLength(16);
    form->addRow(QStringLiteral("Incoming 'calling' AE title"), incomingList_);
    outgoingField_ = new CEditEx(this);
    SetControlName(*outgoingField_, ControlNames::Mapping::kOutgoing);
    outgoingField_->SetAlphanumeric();
    outgoingField_->AddAllowedChars(Telvane::kOutgoingExtraChars);
    outgoingField_->setMaxLength(Telvane::kOutgoingTitleLimit);
    form->addRow(QStringLiteral("Mapped to (Outgoing 'calling' AE)"), outgoingField_);
    layout->addLayout(form);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("Ok"), QStringLiteral("Cancel"));

    connect(ok, &QPushButton::clicked, this, GuardedSlot("CMappingDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CMappingDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CMappingDlg::OnInitDialog()
{
    // The preset is saved before anything can change incoming_, so OnOK can pass the check the
    // title of the entry being edited.
    presetIncoming_ = incoming_;
    incomingList_->clear();
    for (const std::string& title : Telvane::MappingIncomingChoices(configuration_, incoming_.toStdString()))
        incomingList_->addItem(QString::fromStdString(title));
    // A drop-down list starts without a choice; an edited entry's own title is found exactly (a
    // prefix search would pick "CT2" for "CT").
    incomingList_->setCurrentIndex(incoming_.isEmpty() ? -1 : incomingList_->findText(incoming_));
    if (!outgoing_.isEmpty())
        outgoingField_->setText(outgoing_);
}

void CMappingDlg::OnOK()
{
    Telvane::MappingValues values;
    // With no selection, the incoming title is empty and incomingChosen is false, and the check
    // decides what that means.
    values.incomingChosen = incomingList_->currentIndex() >= 0;
    values.incoming = values.incomingChosen ? incomingList_->currentText().toStdString() : std::string();
    values.outgoing = outgoingField_->text().toStdString();
    values.oldIncoming = presetIncoming_.toStdString();
    CheckPrompter prompt(prompter_, this);
    if (!Telvane::CheckMappingValues(values, configuration_.aemapping, prompt))
        return;
    // Titles are copied back only after the check passes, so after a failed OK or a Cancel the
    // getters still return the presets.
    incoming_ = QString::fromStdString(values.incoming);
    outgoing_ = QString::fromStdString(values.outgoing);
    accept();
}
