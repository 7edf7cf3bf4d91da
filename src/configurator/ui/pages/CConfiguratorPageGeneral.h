#pragma once
// The sheet's "General" page: the log settings (mode, level, file size and count, the log
// folder) and the router's own DICOM network settings (AE title, associations, PDU size,
// pseudonymisation, wildcard searches, the plain and the TLS port), and the TLS settings dialog.

#include "configurator/ui/pages/CConfiguratorPage.h"
#include "configurator/core/pages/ConfiguratorPageGeneralLogic.h"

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
    Telvane::GeneralPageForm ReadControls() const;
    void SaveToConfiguration(const Telvane::GeneralPageForm& form);

    QComboBox* logMode_ = nullptr;
    QComboBox* logLevel_ = nullptr;
    CEditEx* logMaxSize_ = nullptr;
    CEditEx* logMaxCount_ = nullptr;
    CEditEx* aetitle_ = nullptr;
    std::string storedAETitle_; // the configuration's title the field was given
    CEditEx* maxAssociations_ = nullptr;
    CEditEx* maxAssociationsAE_ = nullptr;
    CEditEx* maxPdu_ = nullptr;
    QCheckBox* pseudo_ = nullptr;
    QCheckBox* searchForAll_ = nullptr;
    QCheckBox* allowInsecure_ = nullptr;
    CEditEx* insecurePort_ = nullptr;
    QCheckBox* allowSecure_ = nullptr;
    CEditEx* securePort_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QPushButton* openLogFolder_ = nullptr;
};
