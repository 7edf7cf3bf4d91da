/*
 * Declares the welcome page, the first page of the configuration wizard.
 */
#pragma once

#include "configurator/ui/wizard/CWizardPageBase.h"

// Welcome.
class CWizardPage1 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage1(CWizardSheet& sheet);
    void OnSetActive() override;
};
