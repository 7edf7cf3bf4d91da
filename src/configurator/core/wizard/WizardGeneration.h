#pragma once
// The last step of the configuration wizard without its widgets: the one or two router
// configurations built from the wizard's settings, saved as router.xml files by a worker thread
// that reports its progress step by step.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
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

// The files one wizard run writes, so that writing one again (a retry after Back, a second Next)
// keeps the copy of the file as it was before the run, made once, and never takes the run's own
// output for the original. An older copy is never replaced: each copy gets a name of its own
// (DcmConfiguration::NewCopyPath). One object per wizard; thread-safe.
class WizardRunFiles {
public:
    // Before `path` is written: a file that is there and that this run has neither kept nor
    // written is kept under a new name (its name into `copy`). False with the reason in `error`
    // (and the name tried in `copy`) when it cannot be kept: the file is then not to be written.
    bool KeepBeforeWriting(const std::string& path, std::string& copy, std::string& error);
    // After `path` was written.
    void Written(const std::string& path);
    // What writing `path` does to the file there, for the step that writes: empty when there is
    // none; else that it is replaced and where its copy is (or goes), or that it cannot be
    // replaced (it cannot be copied: a folder, a pipe, a file this user may not read).
    std::string Notice(const std::string& path) const;

private:
    // By resolved path: the copy of the file as it was before the run; empty when the run made it.
    std::map<std::string, std::string> files_;
    mutable std::mutex mutex_;
};

// Fill the configurations (new ones, with their defaults): the log settings, the listen port and
// the three codec values, then the modalities, each as a new entity taking over only alias, AE
// title, host, port and preferred syntax, with an access entry that allows all. The modalities of
// the other network point at the other router (its host, the common port, the syntax between the
// routers); an AE title already present is not added again, so network A's entity wins. "Error:
// wrong environment" when the settings are for the other builder (the build goes on); false with
// "Error: no modalities" when a network the builder needs is empty, and false with an error naming
// them when two modalities of a configuration would have one name (a name in both networks).
bool BuildTwoRouterConfigurations(const WizardReport& report, DcmConfiguration& routerA, DcmConfiguration& routerB,
                                  const WizardSettings& settings);
bool BuildSingleRouterConfiguration(const WizardReport& report, DcmConfiguration& router,
                                    const WizardSettings& settings);

// What the step that writes the files says about them (WizardRunFiles::Notice of each file of the
// settings, one line each); empty when none exists.
std::string ReplacedFilesNotice(const WizardSettings& settings, const WizardRunFiles& files);

// Builds and saves the configurations of the settings' environment ("Start ... please wait.",
// then per file "... saved." or "Error: ... not saved."), pausing between the steps. A file that
// is there is kept first as `files` says; when that copy cannot be made the file is not replaced
// (an error naming it, then "... not saved."). Reports nothing closing; exceptions pass.
void CreateConfiguration(const WizardSettings& settings, WizardRunFiles& files, const WizardReport& report,
                         std::chrono::milliseconds pause);
// The worker's body: CreateConfiguration, then "Finished." (returns 0); an exception gives
// "Exception in 'CreateConfiguration()'" and "Failure: an error occured" (returns 1). An
// exception of the last report itself is swallowed: the body never throws.
int CreateConfigurationThread(const WizardSettings& settings, WizardRunFiles& files, const WizardReport& report,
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
    // when no thread could be started. A previous run is joined first. The settings and the files
    // must outlive the run.
    bool Start(const WizardSettings& settings, WizardRunFiles& files, WizardReport report,
               std::chrono::milliseconds pause, std::string& error);
    void Join();

private:
    std::thread thread_;
};

} // namespace Telvane
