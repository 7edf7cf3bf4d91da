/*
 * Runs Orthanc as a child process for tests, configured through a JSON file in its own temporary
 * folder. AddModality and CheckCalledAETitle only record settings, so they must precede Start,
 * which renders them into orthanc.json on every attempt. Start takes a free port, launches Orthanc
 * and polls it with echoscu until a C-ECHO succeeds; if Orthanc exits or 30 seconds pass, it stops
 * the process and tries a new port, up to three times. Stop, also run by the destructor, escalates
 * from SIGTERM to SIGKILL, and Diagnostics collects the configuration and output.
 */
#include "support/OrthancPeer.h"

#include <csignal>
#include <thread>

namespace TestSupport {

namespace {

std::string OrthancProgram()
{
    // Debian installs it under /usr/sbin, which a user's PATH may lack.
    return fs::exists("/usr/sbin/Orthanc") ? "/usr/sbin/Orthanc" : "Orthanc";
}

} // namespace

OrthancPeer::OrthancPeer(std::string aeTitle) : aeTitle_(std::move(aeTitle))
{
}

OrthancPeer::~OrthancPeer()
{
    Stop();
}

OrthancPeer& OrthancPeer::AddModality(const std::string& aeTitle, int port)
{
    // Kept in call order; the port is the one the entity itself listens on.
    modalities_.emplace_back(aeTitle, port);
    return *this;
}

OrthancPeer& OrthancPeer::CheckCalledAETitle(bool check)
{
    checkCalled_ = check;
    return *this;
}

bool OrthancPeer::Start()
{
    // Both folders must exist before Orthanc reads a configuration naming them.
    fs::create_directories(dir_ / "storage");
    fs::create_directories(dir_ / "index");
    // The port from FreePort can be taken by someone else before Orthanc binds it, so a failed
    // start is retried with a new port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        std::string modalities;
        for (const auto& [title, port] : modalities_)
            modalities += std::string(modalities.empty() ? "" : ",\n") + "    \"" + title + "\": [\"" + title +
                          "\", \"127.0.0.1\", " + std::to_string(port) + "]";
        // Rewritten each attempt because DicomPort changes.
        WriteFile(dir_ / "orthanc.json", "{\n"
                                         "  \"Name\": \"" +
                                             aeTitle_ +
                                             "\",\n"
                                             "  \"StorageDirectory\": \"" +
                                             (dir_ / "storage").string() +
                                             "\",\n"
                                             "  \"IndexDirectory\": \"" +
                                             (dir_ / "index").string() +
                                             "\",\n"
                                             "  \"Plugins\": [],\n"
                                             "  \"HttpServerEnabled\": false,\n"
                                             "  \"RemoteAccessAllowed\": false,\n"
                                             "  \"DicomServerEnabled\": true,\n"
                                             "  \"DicomAet\": \"" +
                                             aeTitle_ +
                                             "\",\n"
                                             "  \"DicomPort\": " +
                                             std::to_string(port_) +
                                             ",\n"
                                             "  \"DicomCheckCalledAet\": " +
                                             (checkCalled_ ? "true" : "false") +
                                             ",\n"
                                             "  \"StorageCompression\": false,\n"
                                             "  \"DicomModalities\": {\n" +
                                             modalities +
                                             "\n  }\n"
                                             "}\n");
        // A launch failure is not a port problem, so it ends Start without retrying.
        if (!process_.Start({OrthancProgram(), (dir_ / "orthanc.json").string()}, {}, dir_.path()))
            return false;
        // Each attempt gets its own 30-second budget.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Stops polling as soon as Orthanc exits, so an early exit moves straight to the next
        // attempt.
        while (process_.Running() && std::chrono::steady_clock::now() < end) {
            // Calls Orthanc's own AE title, so the probe also passes when DicomCheckCalledAet is
            // true.
            if (Run({"echoscu", "-aet", "PROBE", "-aec", aeTitle_, "127.0.0.1", std::to_string(port_)}).code == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // Ends the process so process_ can be started again on the next port.
        Stop();
    }
    return false;
}

void OrthancPeer::Stop()
{
    // A no-op when nothing runs, so the destructor after a failed Start or a second Stop does
    // nothing.
    if (!process_.Running())
        return;
    process_.Signal(SIGTERM);
    // A negative result is treated as a time-out: the process is killed and then waited for
    // without limit.
    if (process_.Wait(std::chrono::seconds(20)) < 0) {
        process_.Signal(SIGKILL);
        process_.Wait();
    }
}

std::string OrthancPeer::Diagnostics() const
{
    return "orthanc.json:\n" + ReadFile(dir_ / "orthanc.json") + "\nstdout:\n" + process_.Stdout() + "\nstderr:\n" +
           process_.Stderr();
}

} // namespace TestSupport
