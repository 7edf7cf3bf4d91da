/*
 * Shows the configuration file paths for step 4. File A is this installation's own configuration
 * file; file B, shown only with two networks, is derived from a folder the user picks. OnSetActive
 * refreshes file A and the visibility of B's controls on each visit. OnSelectFolder turns the
 * chosen folder into file B and the allowed buttons through ChooseRouterBFolder, and OnWizardNext
 * copies both paths into the sheet's settings.
 */
#include "configurator/ui/wizard/CWizardPage5.h"

#include <exception>
#include <string>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "common/AppFolders.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/CPathDialog.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardPage5::CWizardPage5(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kFilesPage)
{
    setTitle(QStringLiteral("Step 4 - Configuration Files"));
    setSubTitle(QStringLiteral("Select the folder(s) to store the configuration file(s)"));
    labelA_ = Named<QLabel>(ControlNames::Wizard::kFileALabel, this, QString::fromLatin1(kRouterAFileLabel));
    fileA_ = Named<CEditEx>(ControlNames::Wizard::kFileA, this);
    fileA_->setReadOnly(true);
    labelB_ = Named<QLabel>(ControlNames::Wizard::kFileBLabel, this, QStringLiteral("File for Router B:"));
    fileB_ = Named<CEditEx>(ControlNames::Wizard::kFileB, this);
    fileB_->setReadOnly(true);
    // The folder button has no text, only the standard open-folder icon at 15 by 15.
    folder_ = CommandButton(QString(), ControlNames::Wizard::kFolder, this);
    folder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    folder_->setIconSize(QSize(15, 15));
    connect(folder_, &QPushButton::clicked, this, GuardedSlot("OnSelectFolder", [this] { OnSelectFolder(); }));

    auto* grid = new QGridLayout(this);
    grid->addWidget(labelA_, 0, 0, 1, 2);
    grid->addWidget(fileA_, 1, 0);
    grid->addWidget(labelB_, 2, 0, 1, 2);
    grid->addWidget(fileB_, 3, 0);
    grid->addWidget(folder_, 3, 1);
    // Stretching the empty row 4 keeps rows 0 to 3 at the top of the page.
    grid->setRowStretch(4, 1);
}

void CWizardPage5::OnSetActive()
{
    std::string ownFile;
    try {
        // If the path cannot be obtained, the error is shown and file A stays empty instead of the
        // page failing.
        ownFile = GetConfigurationFile().string();
    } catch (const std::exception& e) {
        sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(e.what()));
    }
    fileA_->setText(QString::fromStdString(ownFile));
    const int environment = sheet_.Settings().environment;
    const bool two = environment == kWizardTwoNetworks;
    // fileB_ keeps its text while hidden, so a folder chosen earlier survives a switch of
    // environment.
    labelB_->setVisible(two);
    fileB_->setVisible(two);
    folder_->setVisible(two);
    labelA_->setText(QString::fromLatin1(two ? kRouterAFileLabel : kSingleRouterFileLabel));
    // The buttons depend on the environment and on file B's current text, so they are worked out
    // again on each visit.
    sheet_.SetWizardButtons(WizardStep4Buttons(environment, fileB_->text().toStdString()));
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

void CWizardPage5::OnSelectFolder()
{
    Prompter& prompter = sheet_.GetPrompter();
    CPathDialog dialog(prompter, kTelvane, QStringLiteral("Select the folder of Quendra"), QString(), nullptr);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    const WizardFolderChoice choice = ChooseRouterBFolder(
        dialog.GetPathName().toStdString(), fileA_->text().toStdString(), [&](const std::string& folder) {
            return CPathDialog::EnsureFolderExists(prompter, this, QString::fromStdString(folder));
        });
    if (choice.notice)
        prompter.Message(this, Prompter::Icon::Information, kTelvane, QString::fromStdString(choice.message));
    else if (!choice.message.empty())
        prompter.Message(this, Prompter::Icon::Critical, kTelvane, QString::fromStdString(choice.message));
    // File B and the buttons are always taken from the choice, after any message.
    fileB_->setText(QString::fromStdString(choice.fileB));
    sheet_.SetWizardButtons(WizardStep4Buttons(sheet_.Settings().environment, choice.fileB));
}

bool CWizardPage5::OnWizardNext()
{
    // The settings get these paths only here, when Next is pressed; leaving by Back keeps the
    // earlier fileA and fileB in the settings.
    sheet_.Settings().fileA = fileA_->text().toStdString();
    sheet_.Settings().fileB = fileB_->text().toStdString();
    return true;
}
