/*
 * Declares the step 4 page, with its two file path fields, their labels and the folder button that
 * fills file B.
 */
#pragma once

#include "configurator/ui/wizard/CWizardPageBase.h"

class CEditEx;
class QLabel;
class QPushButton;

// Step 4 - Configuration Files: where the files go.
class CWizardPage5 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage5(CWizardSheet& sheet);
    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnSelectFolder();

private:
    QLabel* labelA_ = nullptr;
    CEditEx* fileA_ = nullptr;
    QLabel* labelB_ = nullptr;
    CEditEx* fileB_ = nullptr;
    QPushButton* folder_ = nullptr;
};
