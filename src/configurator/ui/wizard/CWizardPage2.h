#pragma once

#include "configurator/core/wizard/WizardSettings.h"
#include "configurator/ui/wizard/CWizardPageBase.h"

class CEditEx;
class QButtonGroup;
class QComboBox;
class QRadioButton;

// Step 1 - General: the environment, the routers' hosts and the syntax between them.
class CWizardPage2 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage2(CWizardSheet& sheet);
    void OnSetActive() override;
    bool OnWizardNext() override;
    // Enables the fields of the chosen environment and sets the buttons by the step's rules.
    void UpdateControls();
    Telvane::WizardStep1Fields ReadFields() const;

private:
    QButtonGroup* environment_ = nullptr;
    QRadioButton* twoNetworks_ = nullptr;
    QRadioButton* singleNetwork_ = nullptr;
    CEditEx* hostA_ = nullptr;
    CEditEx* hostB_ = nullptr;
    CEditEx* host_ = nullptr;
    QComboBox* syntax_ = nullptr;
};
