#pragma once
// "Quendra - Configuration Wizard": a first configuration for one router, or for two routers
// that join two networks, in five steps between a welcome and a finish page. The pages collect
// into the sheet's Telvane::WizardSettings and the fifth step writes the router.xml files on a
// worker thread (Telvane::WizardWorker). Rules and generation live in the core
// (wizard/WizardSettings.h, wizard/WizardGeneration.h); the pages only bind their controls to them.
//
// Each page sets the buttons it allows (Back, Next, Finish) through SetWizardButtons, as its
// rules decide, whenever it becomes active and whenever one of its controls changes.

#include <chrono>
#include <deque>
#include <string>

#include <QWizard>
#include <QWizardPage>

#include "configurator/core/wizard/WizardGeneration.h"
#include "configurator/core/wizard/WizardSettings.h"
#include "gui/ControlName.h"

class CEditEx;
class CFontStatic;
class CWizardSheet;
class FileChooser;
class Prompter;
class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;

// The base of the wizard's pages: OnSetActive whenever the page becomes the current one (also
// when the user comes back to it), OnWizardNext when Next is pressed (false keeps the page).
class CWizardPageBase : public QWizardPage {
    Q_OBJECT
public:
    CWizardPageBase(CWizardSheet& sheet, ControlName id);
    virtual void OnSetActive() {}
    virtual bool OnWizardNext() { return true; }

    bool isComplete() const override;
    bool validatePage() override;

protected:
    CWizardSheet& sheet_;
};

// Welcome.
class CWizardPage1 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage1(CWizardSheet& sheet);
    void OnSetActive() override;
};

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

// Step 5 - Create Configuration File(s): runs the worker and shows its reports.
// While it runs no button works and the wizard cannot be closed; a run that reports an error
// keeps the wizard on this page (Back and Next stay available), a clean run goes on to the
// finish page.
class CWizardPage6 : public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage6(CWizardSheet& sheet);
    ~CWizardPage6() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool Running() const { return running_; }
    // Waits for a running worker to end (its reports are then dropped).
    void StopWorker();

    static constexpr const char* kReadyText = "Click 'Next' to create the configuration files.";
    static constexpr const char* kNoThreadMessage =
        "There was a problem to create the configuration files (out of memory)";

private:
    void OnProgress(const Telvane::WizardProgress& progress);
    void TakeNextReport();
    void Closed();

    QProgressBar* progress_ = nullptr;
    CFontStatic* status_ = nullptr;
    Telvane::WizardWorker worker_;
    std::deque<Telvane::WizardProgress> reports_;
    std::string errors_;
    bool running_ = false;
    bool taking_ = false;
    bool failed_ = false;
    bool done_ = false;
};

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
