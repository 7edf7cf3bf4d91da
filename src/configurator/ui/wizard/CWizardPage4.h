#pragma once

#include <string>

#include "configurator/core/wizard/WizardSettings.h"
#include "configurator/ui/wizard/CWizardPageBase.h"

class QPushButton;
class QTreeWidget;

// Step 3 - DICOM Modalities: the modalities of network A and network B.
class CWizardPage4 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage4(CWizardSheet& sheet);
    void OnSetActive() override;
    bool OnWizardNext() override;
    void FillLists();
    // network 0 is A, 1 is B.
    void OnAdd(int network);
    void OnEdit(int network);
    void OnDelete(int network);

private:
    DcmEntityList& Network(int network);
    // The network whose names a modality of `network` must not take; null in one network.
    const DcmEntityList* OtherNetwork(int network);
    QTreeWidget* List(int network) const { return network == 0 ? listA_ : listB_; }
    // The AE title of the one selected row; empty unless exactly one row is selected.
    std::string SelectedAETitle(int network) const;

    int environment_ = Telvane::kWizardNoEnvironment;
    QTreeWidget* listA_ = nullptr;
    QTreeWidget* listB_ = nullptr;
    QPushButton* buttonsB_[3] = {};
};
