/*
 * Builds the wizard window and keeps the state the pages share: settings, run files, allowed
 * buttons and the busy flag. Pages report their buttons through SetWizardButtons, which emits
 * completeChanged on the current page. QWizard then updates its buttons from isComplete, and
 * ApplyButtons, connected afterwards, sets all four from buttons_ and busy_. A page change calls
 * the new page's OnSetActive before the buttons are applied.
 */
#include "configurator/ui/wizard/CWizardSheet.h"

#include <QAbstractButton>

#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/TelvanePictures.h"
#include "configurator/ui/wizard/CWizardPage1.h"
#include "configurator/ui/wizard/CWizardPage2.h"
#include "configurator/ui/wizard/CWizardPage3.h"
#include "configurator/ui/wizard/CWizardPage4.h"
#include "configurator/ui/wizard/CWizardPage5.h"
#include "configurator/ui/wizard/CWizardPage6.h"
#include "configurator/ui/wizard/CWizardPageBase.h"
#include "configurator/ui/wizard/CWizardPageFinish.h"
#include "gui/FileChooser.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardSheet::CWizardSheet(Prompter& prompter, FileChooser& files, QWidget* parent, int firstPage)
    : QWizard(parent), prompter_(prompter), files_(files)
{
    SetControlName(*this, ControlNames::Wizard::kSheet);
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);
    setWindowIcon(TelvaneIcon());
    setWindowTitle(QString::fromStdString(kWizardTitle));
    setButtonText(QWizard::NextButton, QStringLiteral("Next"));
    setButtonText(QWizard::BackButton, QStringLiteral("Back"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Finish"));

    // step5_ is kept apart so the destructor can stop its worker.
    step5_ = new CWizardPage6(*this);
    CWizardPageBase* pages[] = {new CWizardPage1(*this),     new CWizardPage2(*this), new CWizardPage3(*this),
                                new CWizardPage4(*this),     new CWizardPage5(*this), step5_,
                                new CWizardPageFinish(*this)};
    // Page ids equal the array indexes, from kWelcome 0 to kFinish 6, so pages[id] lines up with
    // the Page enum.
    for (int id = kWelcome; id <= kFinish; ++id) {
        setPage(id, pages[id]);
        // After the wizard's own update of the buttons.
        connect(pages[id], &QWizardPage::completeChanged, this,
                GuardedSlot("ApplyButtons", [this] { ApplyButtons(); }));
    }
    connect(this, &QWizard::currentIdChanged, this,
            GuardedSlot("OnPageChanged", [this](int id) { OnPageChanged(id); }));
    setStartId(firstPage);
}

CWizardSheet::~CWizardSheet()
{
    // The worker reads settings_, which goes before the pages do.
    step5_->StopWorker();
}

int CWizardSheet::DoModal()
{
    return prompter_.Exec(*this);
}

void CWizardSheet::OnPageChanged(int id)
{
    // dynamic_cast gives null for a page not derived from CWizardPageBase, and then only the
    // buttons are applied.
    if (auto* page = dynamic_cast<CWizardPageBase*>(this->page(id)))
        page->OnSetActive();
    ApplyButtons();
}

void CWizardSheet::SetWizardButtons(unsigned buttons)
{
    buttons_ = buttons;
    // Without a current page there is nothing to emit on, so the buttons are applied directly.
    if (QWizardPage* page = currentPage())
        emit page->completeChanged();
    else
        ApplyButtons();
}

void CWizardSheet::SetBusy(bool busy)
{
    busy_ = busy;
    // Going busy clears buttons_, so after the run a page must set its buttons again; leaving busy
    // keeps kWizardNone until it does.
    if (busy)
        buttons_ = kWizardNone;
    SetWizardButtons(buttons_);
}

void CWizardSheet::ApplyButtons()
{
    button(QWizard::BackButton)->setEnabled(!busy_ && (buttons_ & kWizardBack) != 0);
    button(QWizard::NextButton)->setEnabled(!busy_ && (buttons_ & kWizardNext) != 0);
    button(QWizard::FinishButton)->setEnabled(!busy_ && (buttons_ & kWizardFinish) != 0);
    // Cancel depends only on busy_.
    button(QWizard::CancelButton)->setEnabled(!busy_);
}

void CWizardSheet::reject()
{
    // While busy, Cancel, Escape and closing the window are ignored.
    if (busy_)
        return;
    QWizard::reject();
}
