#pragma once
// The page "Access control": for each configured modality, which other modalities may call it
// through the router. The lists show aliases; the rules and the actions on the configuration are
// those of pages/ConfiguratorPageAccessLogic.h. The page keeps no copy of the access data: it reads the configuration
// again on every activation, after every action and for every selection.

#include "configurator/ui/pages/CConfiguratorPage.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class CConfiguratorPageAccess : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageAccess(PageServices services, QWidget* parent = nullptr);

    void OnAllowAll();
    void OnAllow();
    void OnDisallow();

protected:
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    // Fills the modality list again, keeps its selected row (or selects the first) and shows
    // the details.
    void Refresh();
    // Shows the selected modality's entity and access entry.
    void ShowDetails();
    void UpdateButtons();

    QListWidget* modalities_ = nullptr;
    QLabel* alias_ = nullptr;
    QLabel* aetitle_ = nullptr;
    QLabel* hostname_ = nullptr;
    QCheckBox* allowAll_ = nullptr;
    QListWidget* available_ = nullptr;
    QListWidget* allowed_ = nullptr;
    QPushButton* allow_ = nullptr;    // ">>"
    QPushButton* disallow_ = nullptr; // "<<"
};
