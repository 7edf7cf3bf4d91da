/*
 * Declares the finish page, which holds the two texts styled on activation.
 */
#pragma once

#include "configurator/ui/wizard/CWizardPageBase.h"

class CFontStatic;

// Finish.
class CWizardPageFinish : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPageFinish(CWizardSheet& sheet);
    void OnSetActive() override;

private:
    CFontStatic* text1_ = nullptr;
    CFontStatic* text2_ = nullptr;
};
