/*
 * Gives a program the command-line face of a system service. ParseCommandLine sorts the arguments
 * into a verb, name options, appended arguments and unknown words, and ProcessCommandLine checks
 * them and dispatches to install, uninstall, console, start, stop, status, or running under a
 * service manager. Both ways of running go through RunServiceBody, which sets the status reporter,
 * runs ServiceMain while a signal thread turns stop signals into OnStopRequest, and reports
 * Stopped at the end. Install writes a unit file and, under systemd, reloads and enables it.
 * ReportEvent formats messages into an event sink.
 */
#include "platform/NTService.h"

#include "platform/DurableFile.h"
#include "platform/ExecutablePath.h"
#include "platform/ProgramRun.h"
#include "platform/ServiceEnvironment.h"
#include "platform/ServiceManager.h"
#include "platform/ServiceUnit.h"
#include "platform/SignalThread.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Characters pass through unsigned char, so tolower never sees a negative value.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reports a request the service manager refused; the exit code: 1060 for a service that is not
// installed, else 1.
int ManagerFailure(const std::string& serviceName, const Platform::ServiceManager& manager)
{
    std::fprintf(stderr, "%s: %s\n", serviceName.c_str(), manager.LastError().c_str());
    return manager.LastError() == Platform::kServiceNotInstalledText ? 1060 : 1;
}

} // namespace

// A null service name becomes empty, and a null display name takes the service name.
CNTService::CNTService(const char* serviceName, const char* displayName)
    : serviceName_(serviceName ? serviceName : ""), displayName_(displayName ? displayName : serviceName_)
{
}

CNTService::~CNTService() = default;

void CNTService::ParseCommandLine(int argc, const char* const* argv)
{
    // The loop starts at 1 to skip the program name. A word counts as an option only if it has at
    // least two characters and starts with '-' or '/'. For example, "-Name:svc" gives the key
    // "name" and the value "svc", and "/install" gives the verb "install".
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] ? argv[i] : "";
        if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) {
            unknown_.push_back(word);
            continue;
        }
        const std::string body = word.substr(1);
        const auto colon = body.find(':');
        const std::string key = Lower(body.substr(0, colon));
        if (colon != std::string::npos) {
            const std::string value = body.substr(colon + 1);
            // Each setting is taken only when its allow flag is set. Otherwise it is kept as
            // unknown, like any other unrecognized key with a value, and rejected later.
            if (key == "name" && allowNameChange_)
                serviceName_ = value;
            else if (key == "display" && allowDisplayNameChange_)
                displayName_ = value;
            else if (key == "description" && allowDescriptionChange_)
                description_ = value;
            else if (key == "append" && allowCommandLineArguments_) {
                // The split words of -append are added to the command the unit will run. They are
                // not kept among nameOptions_.
                const auto words = Platform::SplitArguments(value);
                appendArguments_.insert(appendArguments_.end(), words.begin(), words.end());
                continue;
            } else {
                unknown_.push_back(word);
                continue;
            }
            // The option is stored with its key lowercased, so the installed command passes the
            // same setting back when the service starts.
            nameOptions_.push_back("-" + key + ":" + value);
            continue;
        }
        static const char* const verbs[] = {"install", "uninstall", "console", "help", "?", "start", "stop", "status"};
        const bool known = std::find_if(std::begin(verbs), std::end(verbs), [&](const char* v) { return key == v; }) !=
                           std::end(verbs);
        // Only the first verb is taken. A second verb, even the same one, becomes unknown and is
        // reported as repeated.
        if (known && verb_.empty())
            verb_ = key;
        else
            unknown_.push_back(word);
    }
}

int CNTService::ProcessCommandLine()
{
    // An unknown word stops everything before any verb runs, and only the first one is reported.
    if (!unknown_.empty()) {
        std::fprintf(stderr, "Unknown or repeated argument '%s'\n", unknown_.front().c_str());
        ShowUsage();
        return 1;
    }
    // The check comes after parsing, so names changed by options are checked too.
    if (!Platform::IsValidServiceName(serviceName_) || !Platform::IsValidUnitText(displayName_) ||
        !Platform::IsValidUnitText(description_)) {
        std::fprintf(stderr, "Invalid service name, display name or description: names may hold letters, digits, "
                             "'_', '-' and '.'; texts no control characters\n");
        return 1;
    }
    // No verb means the program was started to run as the service itself.
    if (verb_.empty())
        return RunAsService();
    if (verb_ == "install")
        return Install();
    if (verb_ == "uninstall")
        return Uninstall();
    if (verb_ == "console")
        return RunConsole();
    if (verb_ == "start")
        return StartService();
    if (verb_ == "stop")
        return StopService();
    if (verb_ == "status")
        return QueryService();
    // "help" and "?" end here, printing the usage and returning 0.
    ShowUsage();
    return 0;
}

void CNTService::ShowUsage()
{
    std::printf("Usage: %s [-install | -uninstall | -console | -start | -stop | -status | -help]\n",
                serviceName_.c_str());
}

int CNTService::RunAsService()
{
    // An empty name means no service manager started the program, which ends with
    // kNoServiceManager instead of running.
    const std::string manager = Platform::StartedByServiceManager();
    if (manager.empty()) {
        std::fprintf(stderr,
                     "%s: not started by a service manager (error %d). Run it with -console in a terminal, "
                     "or start the installed service with -start.\n",
                     serviceName_.c_str(), kNoServiceManager);
        return kNoServiceManager;
    }
    std::unique_ptr<Platform::StatusReporter> reporter;
    if (manager == "systemd") {
        reporter = std::make_unique<Platform::SystemdStatusReporter>();
    } else {
        // A valid name in QUENDRA_SERVICE_NAME replaces the parsed one, so the state file in the
        // run directory is keyed by that name.
        const std::string name = Platform::EnvironmentValue("QUENDRA_SERVICE_NAME");
        if (Platform::IsValidServiceName(name))
            serviceName_ = name;
        reporter = std::make_unique<Platform::StateFileReporter>(Platform::RunDirectory(), serviceName_);
    }
    // Under a manager only SIGTERM and SIGINT request a stop. Console mode uses the platform's
    // list of stop signals instead.
    return RunServiceBody(std::move(reporter), {SIGTERM, SIGINT});
}

int CNTService::RunConsole()
{
    // consoleMode_ makes ReportEvent echo each event to stderr.
    consoleMode_ = true;
    std::fprintf(stderr, "%s: running in the console; Ctrl+C stops it.\n", displayName_.c_str());
    return RunServiceBody(std::make_unique<Platform::NullStatusReporter>(), Platform::StopSignals());
}

int CNTService::RunServiceBody(std::unique_ptr<Platform::StatusReporter> reporter, std::vector<int> signals)
{
    reporter_ = std::move(reporter);
    {
        Platform::SignalThread signalThread(std::move(signals), [this](int) { OnStopRequest(); });
        // An exception out of ServiceMain is logged and turned into exit code 1, so Stopped is
        // still reported.
        try {
            ServiceMain();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: service body ended by an exception: %s\n", serviceName_.c_str(), e.what());
            exitCode_ = 1;
        } catch (...) {
            std::fprintf(stderr, "%s: service body ended by an unknown exception\n", serviceName_.c_str());
            exitCode_ = 1;
        }
    }
    ReportStatus(Platform::ServiceState::Stopped, 0, 0);
    return exitCode_;
}

void CNTService::ReportStatus(Platform::ServiceState state, long checkpoint, long waitHintMs)
{
    // A negative checkpoint or wait hint keeps the last value, so passing -1 changes only the
    // state.
    if (checkpoint >= 0)
        checkpoint_ = static_cast<uint32_t>(checkpoint);
    if (waitHintMs >= 0)
        waitHint_ = static_cast<uint32_t>(waitHintMs);
    if (reporter_)
        reporter_->Report(state, checkpoint_, waitHint_);
}

std::shared_ptr<Platform::EventSink> CNTService::Sink()
{
    // The sink is created on first use from the display name, unless SetEventSink supplied one.
    if (!sink_)
        sink_ = std::make_shared<Platform::SyslogEventSink>(displayName_);
    return sink_;
}

void CNTService::SetEventSink(std::shared_ptr<Platform::EventSink> sink)
{
    sink_ = std::move(sink);
}

void CNTService::ReportEvent(Platform::EventType type, uint32_t messageId, const char* insert)
{
    const std::string value = insert ? insert : "";
    std::string text;
    const auto found = messages_.find(messageId);
    // A message id with no registered text logs the insert alone. Otherwise the first "%1" is
    // replaced, so "Started on %1" with "eth0" gives "Started on eth0".
    if (found == messages_.end()) {
        text = value;
    } else {
        text = found->second;
        const auto at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, value);
    }
    Sink()->Write(type, messageId, text);
    if (consoleMode_) {
        std::fprintf(stderr, "%s: %s\n", displayName_.c_str(), text.c_str());
        std::fflush(stderr);
    }
}

int CNTService::Install()
{
    std::error_code ec;
    const std::filesystem::path program = Platform::GetExecutablePath();
    if (program.empty()) {
        std::fprintf(stderr, "Cannot find the program's own path\n");
        return 1;
    }
    const std::filesystem::path unitFile = Platform::UnitFilePath(serviceName_);
    // An existing unit file returns 1073 and leaves everything as it was.
    if (std::filesystem::exists(unitFile, ec)) {
        std::fprintf(stderr, "The specified service already exists: %s\n", unitFile.c_str());
        return 1073;
    }
    Platform::ServiceUnitSettings settings;
    settings.name = serviceName_;
    settings.description = description_.empty() ? displayName_ : description_;
    settings.command.push_back(program.string());
    // The unit's command repeats the name options and appended words, so the installed service
    // parses the same name, display name and description.
    settings.command.insert(settings.command.end(), nameOptions_.begin(), nameOptions_.end());
    settings.command.insert(settings.command.end(), appendArguments_.begin(), appendArguments_.end());
    // The data folder this installation was made with goes along, so the service reads the
    // configuration the installer meant (a relative folder is made absolute: the service runs
    // from "/").
    const std::string dataRoot = Platform::EnvironmentValue("PROGRAMDATA");
    if (!dataRoot.empty()) {
        // When absolute fails, the folder text is passed on as it was given.
        const std::filesystem::path absolute = std::filesystem::absolute(dataRoot, ec);
        settings.environment.push_back("PROGRAMDATA=" + (ec ? dataRoot : absolute.lexically_normal().string()));
        ec.clear();
    }
    const std::string text = Platform::UnitFileText(settings);
    // UnitFileText returns an empty text when some value cannot be written into the unit.
    if (text.empty()) {
        std::fprintf(stderr, "Cannot install the service: a name, text or argument cannot be written safely\n");
        return 1;
    }
    // The result of create_directories is ignored, because a missing directory shows up as the
    // write error just below.
    std::filesystem::create_directories(Platform::UnitDirectory(), ec);
    // WriteFileAtomically returns an errno value, and 0 on success.
    if (const int error = Platform::WriteFileAtomically(unitFile, text, 0644, true)) {
        std::fprintf(stderr, "Cannot install the service: Cannot write %s: %s\n", unitFile.c_str(),
                     std::strerror(error));
        return 1;
    }
    const bool systemd = Platform::ActiveServiceBackend() == Platform::ServiceBackend::Systemd;
    if (systemd) {
        const std::string systemctl = Platform::SystemctlProgram();
        // daemon-reload runs before enable so systemd sees the new file. The first failure stops
        // the install and leaves the written file in place.
        for (const auto& args : {std::vector<std::string>{systemctl, "daemon-reload"},
                                 std::vector<std::string>{systemctl, "enable", serviceName_ + ".service"}}) {
            const Platform::ProgramResult result = Platform::RunProgram(args);
            if (result.exitCode != 0) {
                std::fprintf(stderr, "Service file written (%s), but '%s %s' failed, so the unit is not enabled: %s\n",
                             unitFile.c_str(), args[0].c_str(), args[1].c_str(), result.errors.c_str());
                return 1;
            }
        }
    }
    std::printf("%s installed (%s)\n", displayName_.c_str(), unitFile.c_str());
    for (const auto& entry : settings.environment)
        std::printf("Environment of the service: %s\n", entry.c_str());
    if (systemd)
        std::printf("The unit is enabled: systemd starts the service at boot. Start it now with -start.\n");
    else
        std::printf("systemd does not run here, so the unit is not enabled and nothing starts the service at "
                    "boot. Start it with -start (the program's own supervisor).\n");
    return 0;
}

int CNTService::Uninstall()
{
    const std::filesystem::path unitFile = Platform::UnitFilePath(serviceName_);
    std::error_code ec;
    if (!std::filesystem::exists(unitFile, ec)) {
        std::fprintf(stderr, "%s\n", Platform::kServiceNotInstalledText);
        return 1060;
    }
    const bool systemd = Platform::ActiveServiceBackend() == Platform::ServiceBackend::Systemd;
    // A failed disable is only reported, and the file is still removed.
    if (systemd) {
        const Platform::ProgramResult result =
            Platform::RunProgram({Platform::SystemctlProgram(), "disable", serviceName_ + ".service"});
        if (result.exitCode != 0)
            std::fprintf(stderr, "'systemctl disable' failed: %s\n", result.errors.c_str());
    }
    // remove returns false both on an error and when the file is already gone, so either case
    // counts as a failure.
    if (!std::filesystem::remove(unitFile, ec) || ec) {
        std::fprintf(stderr, "Cannot remove %s: %s\n", unitFile.c_str(), ec.message().c_str());
        return 1;
    }
    // The reload lets systemd drop the removed unit, and its result is not checked.
    if (systemd)
        Platform::RunProgram({Platform::SystemctlProgram(), "daemon-reload"});
    std::printf("%s removed\n", displayName_.c_str());
    return 0;
}

int CNTService::StartService()
{
    // Start, stop and status go through the manager CreateServiceManager returns. A refusal prints
    // its text and returns 1060 or 1 through ManagerFailure.
    auto manager = Platform::CreateServiceManager(serviceName_);
    if (!manager->Start())
        return ManagerFailure(serviceName_, *manager);
    std::printf("%s: start requested\n", serviceName_.c_str());
    return 0;
}

int CNTService::StopService()
{
    auto manager = Platform::CreateServiceManager(serviceName_);
    if (!manager->Stop())
        return ManagerFailure(serviceName_, *manager);
    std::printf("%s: stop requested\n", serviceName_.c_str());
    return 0;
}

int CNTService::QueryService()
{
    auto manager = Platform::CreateServiceManager(serviceName_);
    Platform::ServiceState state;
    // state is read only after Query has succeeded.
    if (!manager->Query(state))
        return ManagerFailure(serviceName_, *manager);
    std::printf("%s: %s\n", serviceName_.c_str(), Platform::ServiceStateText(state));
    return 0;
}
