#pragma once

#include <deque>
#include <string>

#include "configurator/core/wizard/WizardGeneration.h"
#include "configurator/ui/wizard/CWizardPageBase.h"

class CFontStatic;
class QProgressBar;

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
