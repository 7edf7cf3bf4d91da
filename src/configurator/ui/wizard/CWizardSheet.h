#pragma once
// "Quendra - Configuration Wizard": a first configuration for one router, or for two routers
// that join two networks, in five steps between a welcome and a finish page. The pages collect
// into the sheet's Telvane::WizardSettings and the fifth step writes the router.xml files on a
// worker thread (Telvane::WizardWorker). Rules and generation live in the core
// (wizard/WizardSettings.h, wizard/WizardGeneration.h); the pages only bind their controls to them.
//
// Each page sets the buttons it allows (Back, Next, Finish) through SetWizardButtons, as its
// rules decide, whenever it becomes active and whenever one of its controls changes. The pages
// (CWizardPageBase.h) have a header and a source each: CWizardPage1 (welcome), CWizardPage2 to
// CWizardPage6 (steps 1 to 5) and CWizardPageFinish; what several of them share is in
// WizardPageParts.h.

#include <chrono>

#include <QWizard>

#include "configurator/core/wizard/WizardGeneration.h"
#include "configurator/core/wizard/WizardSettings.h"

class CWizardPage6;
class FileChooser;
class Prompter;

class CWizardSheet : public QWizard {
    Q_OBJECT
public:
    enum Page : int { kWelcome = 0, kStep1, kStep2, kStep3, kStep4, kStep5, kFinish };

    // The start dialog passes its prompter and file chooser, no parent and page 0.
    CWizardSheet(Prompter& prompter, FileChooser& files, QWidget* parent = nullptr, int firstPage = kWelcome);
    ~CWizardSheet() override;

    // Runs the wizard modally through the prompter; its result.
    int DoModal();

    Telvane::WizardSettings& Settings() { return settings_; }
    // The files this wizard has written and the copies it has kept of them (a file is kept once,
    // as it was before the wizard, however often step 5 runs).
    Telvane::WizardRunFiles& RunFiles() { return runFiles_; }
    Prompter& GetPrompter() { return prompter_; }
    FileChooser& GetFiles() { return files_; }

    // The buttons the current page allows (Telvane::WizardButton flags).
    void SetWizardButtons(unsigned buttons);
    unsigned WizardButtons() const { return buttons_; }
    // While busy no button works and Cancel, Escape and closing the window are ignored.
    void SetBusy(bool busy);
    bool Busy() const { return busy_; }

    // The worker's pauses and the page's pause after each report (0 in tests).
    std::chrono::milliseconds workerPause = Telvane::WizardWorker::kPause;
    std::chrono::milliseconds reportPause{200};

    void reject() override;

private:
    void OnPageChanged(int id);
    void ApplyButtons();

    Prompter& prompter_;
    FileChooser& files_;
    Telvane::WizardSettings settings_;
    Telvane::WizardRunFiles runFiles_;
    unsigned buttons_ = Telvane::kWizardNone;
    bool busy_ = false;
    CWizardPage6* step5_ = nullptr;
};
