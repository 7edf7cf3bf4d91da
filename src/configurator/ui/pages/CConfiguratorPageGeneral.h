#pragma once
// The sheet's "General" page: the log settings (mode, level, file size and count, the log
// folder) and the router's own DICOM network settings (AE title, associations, PDU size,
// pseudonymisation, wildcard searches, the plain and the TLS port), and the TLS settings dialog.

#include "pages/CConfiguratorPage.h"
#include "pages/ConfiguratorPageGeneralLogic.h"

class CEditEx;
class QCheckBox;
class QComboBox;
class QPushButton;

class CConfiguratorPageGeneral : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageGeneral(PageServices services, QWidget* parent = nullptr);

    // The handlers, public so tests can drive them as the controls do.
    void OnLogModeChanged();
    void OnAllowInsecure();
    void OnAllowSecure();
    void OnAdvanced();
    void OnOpenLogFolder();

protected:
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void Build();
    void OnInitDialog();
    void LoadFromConfiguration();
    telvane::GeneralPageForm ReadControls() const;
    void SaveToConfiguration(const telvane::GeneralPageForm& form);

    QComboBox* logMode_ = nullptr;           // 1089
    QComboBox* logLevel_ = nullptr;          // 1084
    CEditEx* logMaxSize_ = nullptr;          // 1085
    CEditEx* logMaxCount_ = nullptr;         // 1090
    CEditEx* aetitle_ = nullptr;             // 1015
    std::string storedAETitle_;              // the configuration's title the field was given
    CEditEx* maxAssociations_ = nullptr;     // 1010
    CEditEx* maxAssociationsAE_ = nullptr;   // 1019
    CEditEx* maxPdu_ = nullptr;              // 1011
    QCheckBox* pseudo_ = nullptr;            // 1086
    QCheckBox* searchForAll_ = nullptr;      // 1013
    QCheckBox* allowInsecure_ = nullptr;     // 1016
    CEditEx* insecurePort_ = nullptr;        // 1087
    QCheckBox* allowSecure_ = nullptr;       // 1018
    CEditEx* securePort_ = nullptr;          // 1017
    QPushButton* advanced_ = nullptr;        // 1088
    QPushButton* openLogFolder_ = nullptr;   // 1000
};
