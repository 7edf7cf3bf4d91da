/*
 * Service body of the router. The constructor sets the service identity, the event texts and the
 * product strings from the running program's version record. ServiceMain takes the data-folder
 * lock, starts a DcmService and reports start-pending until the router listens or ends. It then
 * waits for a stop request or for the router's own end, asks the router to stop and polls in
 * steps, ending the process with _exit when the thread does not stop in time. OnStopRequest only
 * sets a flag that these polling loops read.
 */
#include "router/service/RouterService.h"

#include "router/service/DcmService.h"
#include "common/AppFolders.h"
#include "common/ModuleVersion.h"
#include "common/RouterLog.h"
#include "platform/ExclusiveLockFile.h"
#include "router/routing/RouterScpFactory.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

RouterService::RouterService() : CNTService("Quendra", "Quendra")
{
    description_ = "The DICOM SCP application handles ECHO, STORE, MOVE and FIND requests and provides routing, "
                   "forwarding and converting of DICOM requests.";
    allowNameChange_ = true;
    allowDisplayNameChange_ = true;
    allowDescriptionChange_ = true;
    allowCommandLineArguments_ = true;
    messages_ = {
        {kEventStarted, "\"%1\" started successfully."},
        {kEventStopped, "\"%1\" stopped successfully."},
        {kEventStartFailed, "Failed to start the service, Error: %1."},
        {kEventStopFailed, "Failed to stop the service, Error: %1."},
    };

    // Each of the three strings keeps its member default unless both the record and its own
    // GetValue call succeed.
    CModuleVersion version;
    if (version.GetFileVersionInfo("/proc/self/exe")) {
        std::string value;
        if (version.GetValue("ProductName", value, true))
            productName_ = value;
        if (version.GetValue("ProductVersion", value, true))
            productVersion_ = value;
        if (version.GetValue("FileVersion", value, true))
            fileVersion_ = value;
    }
}

RouterService::~RouterService() = default;

int RouterService::ProcessCommandLine()
{
    return CNTService::ProcessCommandLine();
}

void RouterService::OnStopRequest()
{
    // Only an atomic store, since the caller is the signal thread; ServiceMain's waits see it
    // within one poll_ or one step_.
    stopRequested_.store(1);
}

void RouterService::ShowUsage()
{
    const std::string rule(39, '*');
    std::printf("\n\n%s\n\n%s %s (%s)\n%s\n\n", rule.c_str(), productName_.c_str(), productVersion_.c_str(),
                fileVersion_.c_str(), rule.c_str());
    std::printf("Usage: Router [option]\n\n");
    std::printf("General Options:\n\n");
    std::printf("  -console          run as console application (debug mode)\n");
    std::printf("  -help,-?          show this help\n\n");
    std::printf("Service Options (needs administrative privileges):\n\n");
    std::printf("  -install          install the service\n");
    std::printf("  -uninstall        uninstall the service\n");
    std::printf("  -start            start the installed service\n");
    std::printf("  -stop             stop the service\n");
    std::printf("  -status           show the service's state\n\n");
    std::printf("Name Options (with -install, -uninstall, -start, -stop, -status and -console):\n\n");
    std::printf("  -name:NAME        service name (default Quendra)\n");
    std::printf("  -display:TEXT     display name (default Quendra)\n");
    std::printf("  -description:TEXT service description (with -install)\n");
    std::printf("  -append:\"ARGS\"    further arguments of the installed command line (with -install)\n\n");
    std::printf("Without an option the program runs as the service, which only a service manager can start.\n");
    std::fflush(stdout);
}

void RouterService::SetShutdownTiming(std::chrono::milliseconds poll, std::chrono::milliseconds step, int steps)
{
    poll_ = poll;
    step_ = step;
    steps_ = steps;
}

std::string RouterService::TakeDataFolder(Platform::ExclusiveLockFile& lock)
{
    std::filesystem::path file;
    // GetRouterLockFile may throw; the exception becomes the refusal text instead of leaving
    // ServiceMain.
    try {
        file = GetRouterLockFile();
    } catch (const std::exception& e) {
        return std::string("Cannot make the data folder (") + e.what() + "): the router does not start";
    }
    const std::string folder = file.parent_path().string();
    switch (lock.Take(file)) {
    case Platform::ExclusiveLockFile::Result::Taken: return {};
    // The holder's process number is named only when HolderPid gives a positive value.
    case Platform::ExclusiveLockFile::Result::Held: {
        const pid_t holder = lock.HolderPid();
        return "Another router" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
               " runs on the data folder '" + folder + "': this one does not start and leaves the folder alone";
    }
    // Failed falls through to the generic lock error after the switch.
    case Platform::ExclusiveLockFile::Result::Failed: break;
    }
    return "Cannot lock the data folder '" + folder + "' (" + file.string() + ": " + lock.ErrorText() +
           "): the router does not start";
}

void RouterService::ServiceMain()
{
    ReportStatus(Platform::ServiceState::StartPending, 1, 5000);
    SetRouterConsole(ConsoleMode());

    // The data folder is this router's for the whole run, taken before anything in it is read or
    // written. Another router that runs on it keeps its status block, logs, spool and
    // configuration as they are: this one only says so (its log file is the other's) and ends.
    // The lock goes with the process, so a service started again after a crash takes it at once.
    Platform::ExclusiveLockFile dataFolderLock;
    // On refusal the text goes to stderr as well as to the event log, and the service ends with
    // kFailedExitCode before any DcmService exists.
    if (const std::string refusal = TakeDataFolder(dataFolderLock); !refusal.empty()) {
        std::fprintf(stderr, "%s: ERROR %s\n", DisplayName().c_str(), refusal.c_str());
        std::fflush(stderr);
        ReportStatus(Platform::ServiceState::StopPending);
        ReportEvent(Platform::EventType::Error, kEventStartFailed, refusal.c_str());
        SetExitCode(kFailedExitCode);
        return;
    }

    std::unique_ptr<DcmService> service;
    // Both construction and Start are inside the try, so a failure of either ends the service with
    // kFailedExitCode.
    try {
        service = std::make_unique<DcmService>(productName_, productVersion_, fileVersion_);
        service->Start();
    } catch (const std::exception& e) {
        OFLOG_FATAL(RouterLogger(), "Cannot start the router: " << e.what());
        ReportStatus(Platform::ServiceState::StopPending);
        ReportEvent(Platform::EventType::Error, kEventStartFailed, "Refer to log file");
        service.reset();
        SetExitCode(kFailedExitCode);
        return;
    }

    // Started means listening. Until then the service is starting; a report each second keeps
    // the service manager's start time-out from running out while the router starts up.
    uint32_t checkpoint = 1;
    // Adding one second to nextReport, not to now, keeps reports on a one-second grid even when a
    // poll overshoots.
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Leaves on a stop request, on the router thread ending, or on listening. IsStopped is already
    // false here because Start marks the service running before the thread exists.
    while (stopRequested_.load() == 0 && !service->IsStopped() && !service->IsListening()) {
        std::this_thread::sleep_for(poll_);
        if (std::chrono::steady_clock::now() >= nextReport) {
            ReportStatus(Platform::ServiceState::StartPending, ++checkpoint, 5000);
            nextReport += std::chrono::seconds(1);
        }
    }
    // A stop request during start-up skips this failure branch even when the router never
    // listened, and the service goes straight to the stop sequence.
    if (!service->IsListening() && stopRequested_.load() == 0) {
        // The router ended before it listened: its start-up failed (the log says why).
        ReportStatus(Platform::ServiceState::StopPending);
        ReportEvent(Platform::EventType::Error, kEventStartFailed, "Refer to log file");
        service.reset();
        SetExitCode(kFailedExitCode);
        return;
    }
    if (service->IsListening()) {
        ReportStatus(Platform::ServiceState::Running);
        ReportEvent(Platform::EventType::Information, kEventStarted, DisplayName().c_str());
    }

    // A router thread that ends by itself ends the service too, as a failure.
    while (stopRequested_.load() == 0 && !service->IsStopped())
        std::this_thread::sleep_for(poll_);
    // Taken once, here; a stop request arriving later does not change this verdict.
    const bool endedByItself = stopRequested_.load() == 0;

    ReportStatus(Platform::ServiceState::StopPending, 1, 10000);
    service->Stop();

    // i counts the stop reports. With the defaults (step_ 1000 ms, steps_ 200), i reaches 201
    // after the 200th sleep, so the router gets about 200 seconds before the Kill branch.
    for (int i = 1;;) {
        if (service->IsStopped()) {
            ReportEvent(Platform::EventType::Information, kEventStopped, DisplayName().c_str());
            // Even a clean stop fails the service when the router ended on its own or its run
            // returned false.
            if (endedByItself || !service->Succeeded())
                SetExitCode(kFailedExitCode);
            break;
        }
        std::this_thread::sleep_for(step_);
        ++i;
        ReportStatus(Platform::ServiceState::StopPending, i);
        if (i > steps_) {
            const bool stopped = service->Kill();
            ReportEvent(Platform::EventType::Error, kEventStopFailed,
                        "Application shutdown time exceeded - terminated abnormally.");
            SetExitCode(kForcedExitCode);
            if (!stopped) {
                // The router thread hangs: destroying the router would wait for it for ever
                // (and it may hold locks). End the process without running any destructor.
                ReportStatus(Platform::ServiceState::Stopped, 0, 0);
                std::fflush(nullptr);
                // _exit runs no destructors, so the DcmService destructor, which would join the
                // hung thread, never runs; output was flushed just before.
                _exit(kForcedExitCode);
            }
            break;
        }
    }
    service.reset();
}
