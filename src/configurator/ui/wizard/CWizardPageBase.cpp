/*
 * Connects the page hooks to QWizard: completeness follows the sheet's button flags and busy
 * state, and validatePage runs OnWizardNext through RunGuarded.
 */
#include "configurator/ui/wizard/CWizardPageBase.h"

#include "configurator/core/wizard/WizardSettings.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardPageBase::CWizardPageBase(CWizardSheet& sheet, ControlName id) : sheet_(sheet)
{
    SetControlName(*this, id);
}

bool CWizardPageBase::isComplete() const
{
    // Finish counts as well, so the finish page reports itself complete.
    return (sheet_.WizardButtons() & (kWizardNext | kWizardFinish)) != 0 && !sheet_.Busy();
}

bool CWizardPageBase::validatePage()
{
    // next starts false, so the page stays unless OnWizardNext returns true.
    bool next = false;
    RunGuarded("wizard Next", [&] { next = OnWizardNext(); });
    return next;
}
