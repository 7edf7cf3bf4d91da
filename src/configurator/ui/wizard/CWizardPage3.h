#pragma once

#include "configurator/ui/wizard/CWizardPageBase.h"

class CEditEx;
class QLabel;
class QSlider;

// Step 2 - Quendra Settings: the listen port and the codec values.
class CWizardPage3 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage3(CWizardSheet& sheet);
    void OnSetActive() override;
    bool OnWizardNext() override;
    // The up-down control: a negative delta (the up arrow) adds one, any other subtracts one.
    void OnDeltaPort(int delta);
    void UpdateValueTexts();

private:
    CEditEx* port_ = nullptr;
    QSlider* quality_ = nullptr;
    QSlider* deviation_ = nullptr;
    QSlider* ratio_ = nullptr;
    QLabel* qualityText_ = nullptr;
    QLabel* deviationText_ = nullptr;
    QLabel* ratioText_ = nullptr;
    QLabel* lossless_ = nullptr;
};
