#include "NTService.h"

#include "DurableFile.h"
#include "ExecutablePath.h"
#include "ProgramRun.h"
#include "ServiceEnvironment.h"
#include "ServiceManager.h"
#include "ServiceUnit.h"
#include "SignalThread.h"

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

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reports a request the service manager refused; the exit code: 1060 for a service that is not
// installed, else 1.
int ManagerFailure(const std::string& serviceName, const plat::ServiceManager& manager)
{
    std::fprintf(stderr, "%s: %s\n", serviceName.c_str(), manager.LastError().c_str());
    return manager.LastError() == plat::kServiceNotInstalledText ? 1060 : 1;
}

} // namespace

CNTService::CNTService(const char* serviceName, const char* displayName)
    : m_serviceName(serviceName ? serviceName : ""), m_displayName(displayName ? displayName : m_serviceName)
{
}

CNTService::~CNTService() = default;

void CNTService::ParseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] ? argv[i] : "";
        if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) {
            m_unknown.push_back(word);
            continue;
        }
        const std::string body = word.substr(1);
        const auto colon = body.find(':');
        const std::string key = Lower(body.substr(0, colon));
        if (colon != std::string::npos) {
            const std::string value = body.substr(colon + 1);
            if (key == "name" && m_allowNameChange)
                m_serviceName = value;
            else if (key == "display" && m_allowDisplayNameChange)
                m_displayName = value;
            else if (key == "description" && m_allowDescriptionChange)
                m_description = value;
            else if (key == "append" && m_allowCommandLineArguments) {
                const auto words = plat::SplitArguments(value);
                m_appendArguments.insert(m_appendArguments.end(), words.begin(), words.end());
                continue;
            } else {
                m_unknown.push_back(word);
                continue;
            }
            m_nameOptions.push_back("-" + key + ":" + value);
            continue;
        }
        static const char* const verbs[] = {"install", "uninstall", "console", "help", "?", "start", "stop", "status"};
        const bool known = std::find_if(std::begin(verbs), std::end(verbs),
                                        [&](const char* v) { return key == v; }) != std::end(verbs);
        if (known && m_verb.empty())
            m_verb = key;
        else
            m_unknown.push_back(word);
    }
}

int CNTService::ProcessCommandLine()
{
    if (!m_unknown.empty()) {
        std::fprintf(stderr, "Unknown or repeated argument '%s'\n", m_unknown.front().c_str());
        ShowUsage();
        return 1;
    }
    if (!plat::IsValidServiceName(m_serviceName) || !plat::IsValidUnitText(m_displayName) ||
        !plat::IsValidUnitText(m_description)) {
        std::fprintf(stderr, "Invalid service name, display name or description: names may hold letters, digits, "
                             "'_', '-' and '.'; texts no control characters\n");
        return 1;
    }
    if (m_verb.empty())
        return RunAsService();
    if (m_verb == "install")
        return Install();
    if (m_verb == "uninstall")
        return Uninstall();
    if (m_verb == "console")
        return RunConsole();
    if (m_verb == "start")
        return StartService();
    if (m_verb == "stop")
        return StopService();
    if (m_verb == "status")
        return QueryService();
    ShowUsage();
    return 0;
}

void CNTService::ShowUsage()
{
    std::printf("Usage: %s [-install | -uninstall | -console | -start | -stop | -status | -help]\n",
                m_serviceName.c_str());
}

int CNTService::RunAsService()
{
    const std::string manager = plat::StartedByServiceManager();
    if (manager.empty()) {
        std::fprintf(stderr,
                     "%s: not started by a service manager (error %d). Run it with -console in a terminal, "
                     "or start the installed service with -start.\n",
                     m_serviceName.c_str(), kNoServiceManager);
        return kNoServiceManager;
    }
    std::unique_ptr<plat::StatusReporter> reporter;
    if (manager == "systemd") {
        reporter = std::make_unique<plat::SystemdStatusReporter>();
    } else {
        const std::string name = plat::EnvironmentValue("QUENDRA_SERVICE_NAME");
        if (plat::IsValidServiceName(name))
            m_serviceName = name;
        reporter = std::make_unique<plat::StateFileReporter>(plat::RunDirectory(), m_serviceName);
    }
    return RunServiceBody(std::move(reporter), {SIGTERM, SIGINT});
}

int CNTService::RunConsole()
{
    m_consoleMode = true;
    std::fprintf(stderr, "%s: running in the console; Ctrl+C stops it.\n", m_displayName.c_str());
    return RunServiceBody(std::make_unique<plat::NullStatusReporter>(), plat::StopSignals());
}

int CNTService::RunServiceBody(std::unique_ptr<plat::StatusReporter> reporter, std::vector<int> signals)
{
    m_reporter = std::move(reporter);
    {
        plat::SignalThread signalThread(std::move(signals), [this](int) { OnStopRequest(); });
        try {
            ServiceMain();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: service body ended by an exception: %s\n", m_serviceName.c_str(), e.what());
            m_exitCode = 1;
        } catch (...) {
            std::fprintf(stderr, "%s: service body ended by an unknown exception\n", m_serviceName.c_str());
            m_exitCode = 1;
        }
    }
    ReportStatus(plat::ServiceState::Stopped, 0, 0);
    return m_exitCode;
}

void CNTService::ReportStatus(plat::ServiceState state, long checkpoint, long waitHintMs)
{
    if (checkpoint >= 0)
        m_checkpoint = static_cast<uint32_t>(checkpoint);
    if (waitHintMs >= 0)
        m_waitHint = static_cast<uint32_t>(waitHintMs);
    if (m_reporter)
        m_reporter->Report(state, m_checkpoint, m_waitHint);
}

std::shared_ptr<plat::EventSink> CNTService::Sink()
{
    if (!m_sink)
        m_sink = std::make_shared<plat::SyslogEventSink>(m_displayName);
    return m_sink;
}

void CNTService::SetEventSink(std::shared_ptr<plat::EventSink> sink)
{
    m_sink = std::move(sink);
}

void CNTService::ReportEvent(plat::EventType type, uint32_t messageId, const char* insert)
{
    const std::string value = insert ? insert : "";
    std::string text;
    const auto found = m_messages.find(messageId);
    if (found == m_messages.end()) {
        text = value;
    } else {
        text = found->second;
        const auto at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, value);
    }
    Sink()->Write(type, messageId, text);
    if (m_consoleMode) {
        std::fprintf(stderr, "%s: %s\n", m_displayName.c_str(), text.c_str());
        std::fflush(stderr);
    }
}

int CNTService::Install()
{
    std::error_code ec;
    const std::filesystem::path program = plat::GetExecutablePath();
    if (program.empty()) {
        std::fprintf(stderr, "Cannot find the program's own path\n");
        return 1;
    }
    const std::filesystem::path unitFile = plat::UnitFilePath(m_serviceName);
    if (std::filesystem::exists(unitFile, ec)) {
        std::fprintf(stderr, "The specified service already exists: %s\n", unitFile.c_str());
        return 1073;
    }
    plat::ServiceUnitSettings settings;
    settings.name = m_serviceName;
    settings.description = m_description.empty() ? m_displayName : m_description;
    settings.command.push_back(program.string());
    settings.command.insert(settings.command.end(), m_nameOptions.begin(), m_nameOptions.end());
    settings.command.insert(settings.command.end(), m_appendArguments.begin(), m_appendArguments.end());
    // The data folder this installation was made with goes along, so the service reads the
    // configuration the installer meant (a relative folder is made absolute: the service runs
    // from "/").
    const std::string dataRoot = plat::EnvironmentValue("PROGRAMDATA");
    if (!dataRoot.empty()) {
        const std::filesystem::path absolute = std::filesystem::absolute(dataRoot, ec);
        settings.environment.push_back("PROGRAMDATA=" + (ec ? dataRoot : absolute.lexically_normal().string()));
        ec.clear();
    }
    const std::string text = plat::UnitFileText(settings);
    if (text.empty()) {
        std::fprintf(stderr, "Cannot install the service: a name, text or argument cannot be written safely\n");
        return 1;
    }
    std::filesystem::create_directories(plat::UnitDirectory(), ec);
    if (const int error = plat::WriteFileAtomically(unitFile, text, 0644, true)) {
        std::fprintf(stderr, "Cannot install the service: Cannot write %s: %s\n", unitFile.c_str(),
                     std::strerror(error));
        return 1;
    }
    const bool systemd = plat::ActiveServiceBackend() == plat::ServiceBackend::Systemd;
    if (systemd) {
        const std::string systemctl = plat::SystemctlProgram();
        for (const auto& args : {std::vector<std::string>{systemctl, "daemon-reload"},
                                 std::vector<std::string>{systemctl, "enable", m_serviceName + ".service"}}) {
            const plat::ProgramResult result = plat::RunProgram(args);
            if (result.exitCode != 0) {
                std::fprintf(stderr, "Service file written (%s), but '%s %s' failed, so the unit is not enabled: %s\n",
                             unitFile.c_str(), args[0].c_str(), args[1].c_str(), result.errors.c_str());
                return 1;
            }
        }
    }
    std::printf("%s installed (%s)\n", m_displayName.c_str(), unitFile.c_str());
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
    const std::filesystem::path unitFile = plat::UnitFilePath(m_serviceName);
    std::error_code ec;
    if (!std::filesystem::exists(unitFile, ec)) {
        std::fprintf(stderr, "%s\n", plat::kServiceNotInstalledText);
        return 1060;
    }
    const bool systemd = plat::ActiveServiceBackend() == plat::ServiceBackend::Systemd;
    if (systemd) {
        const plat::ProgramResult result =
            plat::RunProgram({plat::SystemctlProgram(), "disable", m_serviceName + ".service"});
        if (result.exitCode != 0)
            std::fprintf(stderr, "'systemctl disable' failed: %s\n", result.errors.c_str());
    }
    if (!std::filesystem::remove(unitFile, ec) || ec) {
        std::fprintf(stderr, "Cannot remove %s: %s\n", unitFile.c_str(), ec.message().c_str());
        return 1;
    }
    if (systemd)
        plat::RunProgram({plat::SystemctlProgram(), "daemon-reload"});
    std::printf("%s removed\n", m_displayName.c_str());
    return 0;
}

int CNTService::StartService()
{
    auto manager = plat::CreateServiceManager(m_serviceName);
    if (!manager->Start())
        return ManagerFailure(m_serviceName, *manager);
    std::printf("%s: start requested\n", m_serviceName.c_str());
    return 0;
}

int CNTService::StopService()
{
    auto manager = plat::CreateServiceManager(m_serviceName);
    if (!manager->Stop())
        return ManagerFailure(m_serviceName, *manager);
    std::printf("%s: stop requested\n", m_serviceName.c_str());
    return 0;
}

int CNTService::QueryService()
{
    auto manager = plat::CreateServiceManager(m_serviceName);
    plat::ServiceState state;
    if (!manager->Query(state))
        return ManagerFailure(m_serviceName, *manager);
    std::printf("%s: %s\n", m_serviceName.c_str(), plat::ServiceStateText(state));
    return 0;
}
