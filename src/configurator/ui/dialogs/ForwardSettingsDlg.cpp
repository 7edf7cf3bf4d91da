/*
 * Builds the Forward Settings dialog and fills it from the configuration through
 * Telvane::LoadForwardSettings. On OK it gathers the controls into a ForwardSettingsValues and
 * lets Telvane::CheckForwardSettings vet them, with its messages going through a CheckPrompter.
 * Only after the check passes does it write the values back with StoreForwardSettings. Cancel
 * rejects without touching the configuration.
 */
#include "configurator/ui/dialogs/ForwardSettingsDlg.h"

#include <climits>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "configurator/core/dialogs/ForwardSettingsDlgLogic.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

ForwardSettingsDlg::ForwardSettingsDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent)
    : QDialog(parent), prompter_(prompter), configuration_(configuration)
{
    setWindowTitle(QStringLiteral("Forward Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    asynchron_ = new QCheckBox(QStringLiteral("Asynchronous (parallel) forwards:"), this);
    SetControlName(*asynchron_, ControlNames::ForwardSettings::kAsynchron);
    // Retries run from 0 up to Telvane::kMaxForwardRetries, while the wait time is bounded by the
    // Telvane minimum and maximum.
    retries_ = NumberEdit(ControlNames::ForwardSettings::kRetries, 0, Telvane::kMaxForwardRetries, this);
    waitTime_ = NumberEdit(ControlNames::ForwardSettings::kWaitTime, Telvane::kMinForwardWaitTime,
                           Telvane::kMaxForwardWaitTime, this);
    retries_->setMaximumWidth(90);
    waitTime_->setMaximumWidth(90);
    storeFolder_ = new CEditEx(this);
    SetControlName(*storeFolder_, ControlNames::ForwardSettings::kStoreFolder);
    storeFolder_->setMaxLength(PATH_MAX - 1); // as the folder chooser's field
    storeFolder_->setMinimumWidth(260);
    auto* browse = CommandButton(QStringLiteral("..."), ControlNames::ForwardSettings::kBrowse, this);
    // The button is as wide as four dots plus 16 pixels of margin, so the three-dot caption fits
    // without stretching it.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);

    grid->addWidget(asynchron_, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Number of forward tries:"), this), 1, 0);
    grid->addWidget(retries_, 1, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Waittime before retry (seconds):"), this), 2, 0);
    grid->addWidget(waitTime_, 2, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Forward cache folder:"), this), 3, 0, 1, 3);
    grid->addWidget(storeFolder_, 4, 0, 1, 2);
    grid->addWidget(browse, 4, 2);
    grid->setColumnStretch(1, 1);
    layout->addStretch(1);

    const auto [ok, cancel] = AddOkCancelRow(*layout, *this, QStringLiteral("Ok"), QStringLiteral("Cancel"));

    // Each handler runs inside GuardedSlot under its own name; Cancel needs no guard because it
    // only calls reject.
    connect(browse, &QPushButton::clicked, this, GuardedSlot("ForwardSettingsDlg::OnBrowse", [this] { OnBrowse(); }));
    connect(ok, &QPushButton::clicked, this, GuardedSlot("ForwardSettingsDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // This runs last, after every control exists, so the fields already show the configuration
    // when DoModal opens the dialog.
    OnInitDialog();
}

void ForwardSettingsDlg::OnInitDialog()
{
    const Telvane::ForwardSettingsValues values = Telvane::LoadForwardSettings(configuration_);
    asynchron_->setChecked(values.asynchron);
    retries_->SetValue(values.retries);
    waitTime_->SetValue(values.waitTime);
    storeFolder_->setText(QString::fromStdString(values.storeFolder));
}

void ForwardSettingsDlg::OnBrowse()
{
    CPathDialog dialog(prompter_, QStringLiteral("Select a folder"), QStringLiteral("Forward cache directory"),
                       QString(), this);
    // Only an accepted choice replaces the field, and cancelling keeps whatever path was typed;
    // the chooser starts from an empty path.
    if (dialog.DoModal() == QDialog::Accepted)
        storeFolder_->setText(dialog.GetPathName());
}

void ForwardSettingsDlg::OnOK()
{
    Telvane::ForwardSettingsValues values;
    values.asynchron = asynchron_->isChecked();
    values.retries = retries_->GetValue();
    values.waitTime = waitTime_->GetValue();
    // Whether the text is empty travels with the number, so CheckForwardSettings can tell a blank
    // field apart from a typed value.
    values.waitTimeEmpty = waitTime_->text().isEmpty();
    values.storeFolder = storeFolder_->text().toStdString();
    CheckPrompter prompt(prompter_, this);
    // A failed check leaves the dialog open and the configuration unchanged, so the user can
    // correct the fields.
    if (!Telvane::CheckForwardSettings(values, prompt))
        return;
    // The values are stored before accept(), so the configuration already holds them when DoModal
    // returns Accepted.
    Telvane::StoreForwardSettings(values, configuration_);
    accept();
}

int ForwardSettingsDlg::DoModal()
{
    return prompter_.Exec(*this);
}
