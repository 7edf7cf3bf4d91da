#pragma once

#include <QWizardPage>

#include "gui/ControlName.h"

class CWizardSheet;

// The base of the wizard's pages: OnSetActive whenever the page becomes the current one (also
// when the user comes back to it), OnWizardNext when Next is pressed (false keeps the page).
class CWizardPageBase : public QWizardPage {
    Q_OBJECT
public:
    CWizardPageBase(CWizardSheet& sheet, ControlName id);
    virtual void OnSetActive() {}
    virtual bool OnWizardNext() { return true; }

    bool isComplete() const override;
    bool validatePage() override;

protected:
    CWizardSheet& sheet_;
};
