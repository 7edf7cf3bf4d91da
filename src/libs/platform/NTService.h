#pragma once
// The service framework: command line, install and uninstall, running under a service manager
// or in the console, stop requests, status reports and event records.
//
// A program derives its service from CNTService, fills in the settings in its constructor,
// overrides ServiceMain (the service body) and OnStopRequest, and calls ParseCommandLine and
// ProcessCommandLine from main. main must call Platform::BlockStopSignals() before any thread starts.
//
// Verbs (case-insensitive, "-" or "/"): -install, -uninstall, -console, -help, -?, and -start,
// -stop, -status (through the service manager). No verb: run as a service, which works only
// when a service manager started the program (NOTIFY_SOCKET or QUENDRA_SERVICE_NAME set);
// otherwise the program explains and ends with 1063.
// Options, when switched on: -name:X, -display:X, -description:X, -append:"args"; the names
// are carried into the installed command line.

#include "platform/EventSink.h"
#include "platform/ServiceStatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CNTService {
public:
    // Exit code when no service manager started the program.
    static constexpr int kNoServiceManager = 1063;

    CNTService(const char* serviceName, const char* displayName);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // Reads the verb and the options. Unknown words are kept and reported by ProcessCommandLine.
    void ParseCommandLine(int argc, const char* const* argv);

    // Carries out the parsed command line; the result is the process exit code.
    virtual int ProcessCommandLine();

    // The service body: runs on the main thread, as a service or in the console; the framework
    // reports "stopped" when it returns. The process then ends with the exit code the body set
    // (SetExitCode; 0 unless set), or 1 when the body ended by an exception.
    virtual void ServiceMain() = 0;

    // Called on the signal thread for a stop request (SIGTERM, SIGINT; in the console also
    // SIGQUIT and SIGHUP). Must be quick and thread-safe.
    virtual void OnStopRequest() {}

    // Prints the usage text to standard output.
    virtual void ShowUsage();

    // A status report: -1 for the checkpoint or the wait hint keeps the previous value.
    void ReportStatus(Platform::ServiceState state, long checkpoint = -1, long waitHintMs = -1);

    // An event record: the message text is the message table's text for the identifier with
    // "%1" replaced by the insert.
    void ReportEvent(Platform::EventType type, uint32_t messageId, const char* insert);

    // Replaces the event sink (tests). The console echo to standard error stays.
    void SetEventSink(std::shared_ptr<Platform::EventSink> sink);
    // Replaces the status reporter until the service body runs under a service manager or in
    // the console (tests that call ServiceMain directly).
    void SetStatusReporter(std::unique_ptr<Platform::StatusReporter> reporter) { reporter_ = std::move(reporter); }

    // The exit code the service body has set so far (SetExitCode).
    int ExitCode() const { return exitCode_; }
    // True while the service body runs in the console (-console).
    bool ConsoleMode() const { return consoleMode_; }
    const std::string& ServiceName() const { return serviceName_; }
    const std::string& DisplayName() const { return displayName_; }

protected:
    // Settings the derived constructor fills in.
    std::string serviceName_;
    std::string displayName_; // also the event source name
    std::string description_;
    // Options of the command line that may replace the names and append install arguments.
    bool allowNameChange_ = false;
    bool allowDisplayNameChange_ = false;
    bool allowDescriptionChange_ = false;
    bool allowCommandLineArguments_ = false;
    // Message texts by identifier ("%1" stands for the insert).
    std::map<uint32_t, std::string> messages_;

    // The exit code of the service or console run (a failed start-up must not end with 0, or
    // neither a script nor the service manager can tell).
    void SetExitCode(int code) { exitCode_ = code; }

    int RunAsService();
    int RunConsole();
    int Install();
    int Uninstall();
    int StartService();
    int StopService();
    int QueryService();

private:
    std::shared_ptr<Platform::EventSink> Sink();
    int RunServiceBody(std::unique_ptr<Platform::StatusReporter> reporter, std::vector<int> signals);

    std::string verb_;
    std::vector<std::string> unknown_;
    std::vector<std::string> appendArguments_;
    std::vector<std::string> nameOptions_; // the name options as given, for the installed command line
    bool consoleMode_ = false;
    int exitCode_ = 0;
    std::unique_ptr<Platform::StatusReporter> reporter_;
    uint32_t checkpoint_ = 0;
    uint32_t waitHint_ = 0;
    std::shared_ptr<Platform::EventSink> sink_;
};
