#pragma once
// The last step of the configuration wizard without its widgets: the one or two router
// configurations built from the wizard's settings, saved as router.xml files by a worker thread
// that reports its progress step by step.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "configurator/core/wizard/WizardSettings.h"

class DcmConfiguration;

namespace Telvane {

// One progress report of the worker.
struct WizardProgress {
    enum Code : int {
        kStart = 0,
        kSaved = 1,   // a file was saved
        kError = 2,   // something failed; the run goes on
        kFailure = 3, // the run broke off
        kFinished = 4,
    };
    int code = kStart;
    std::string text;
};
// Reports the worker makes; called on the worker's thread.
using WizardReport = std::function<void(const WizardProgress&)>;

// Whether the report ends the run (codes below 0 or above 2).
inline bool IsClosingProgress(int code)
{
    return code < WizardProgress::kStart || code > WizardProgress::kError;
}
// Whether the report says that something went wrong: the files are not all written.
inline bool IsFailedProgress(int code)
{
    return code == WizardProgress::kError || code == WizardProgress::kFailure;
}

// Fill the configurations (new ones, with their defaults): the log settings, the listen port and
// the three codec values, then the modalities, each as a new entity taking over only alias, AE
// title, host, port and preferred syntax, with an access entry that allows all. The modalities of
// the other network point at the other router (its host, the common port, the syntax between the
// routers); an AE title already present is not added again, so network A's entity wins. "Error:
// wrong environment" when the settings are for the other builder (the build goes on); false with
// "Error: no modalities" when a network the builder needs is empty.
bool BuildTwoRouterConfigurations(const WizardReport& report, DcmConfiguration& routerA, DcmConfiguration& routerB,
                                  const WizardSettings& settings);
bool BuildSingleRouterConfiguration(const WizardReport& report, DcmConfiguration& router,
                                    const WizardSettings& settings);

// What the step that writes the files says about them: for each file of the settings that exists
// already, that it is replaced and where its copy is kept (DcmConfiguration::ReplacedCopyPath);
// empty when none exists.
std::string ReplacedFilesNotice(const WizardSettings& settings);

// Builds and saves the configurations of the settings' environment ("Start ... please wait.",
// then per file "... saved." or "Error: ... not saved."), pausing between the steps. A file that
// exists already is kept as DcmConfiguration::ReplacedCopyPath first (an earlier copy there is
// replaced); when that copy cannot be made the file is not replaced (an error naming it, then
// "... not saved."). Reports nothing closing; exceptions pass.
void CreateConfiguration(const WizardSettings& settings, const WizardReport& report, std::chrono::milliseconds pause);
// The worker's body: CreateConfiguration, then "Finished." (returns 0); an exception gives
// "Exception in 'CreateConfiguration()'" and "Failure: an error occured" (returns 1). An
// exception of the last report itself is swallowed: the body never throws.
int CreateConfigurationThread(const WizardSettings& settings, const WizardReport& report,
                              std::chrono::milliseconds pause) noexcept;

// The worker thread. The settings must stay unchanged and alive until it has ended (Join, or
// the closing report). Joined on destruction.
class WizardWorker {
public:
    static constexpr std::chrono::milliseconds kPause{500};

    WizardWorker() = default;
    WizardWorker(const WizardWorker&) = delete;
    WizardWorker& operator=(const WizardWorker&) = delete;
    ~WizardWorker() { Join(); }

    // Starts CreateConfigurationThread on a thread of its own; false (with the reason in error)
    // when no thread could be started. A previous run is joined first.
    bool Start(const WizardSettings& settings, WizardReport report, std::chrono::milliseconds pause,
               std::string& error);
    void Join();

private:
    std::thread thread_;
};

} // namespace Telvane
