#pragma once
// A real router for tests: router.xml written from a small builder into a private data folder,
// free loopback ports, `Router -console` as a child process with its own status block, a wait
// for the running state, the stop, and the log.
//
//     RouterFixture router;
//     router.Config().Entity("MODALITY", 104).Entity("ARCHIVE", peer.Port()).Access("ARCHIVE");
//     ASSERT_TRUE(router.Start()) << router.Diagnostics();
//     ... echoscu/storescu against router.Port() ...
//     EXPECT_EQ(router.Stop(), 0);
//     EXPECT_TRUE(router.HasLogLine("INFO", "SCP-1: Association received from MODALITY@127.0.0.1"));

#include "support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DcmStatus;

namespace TestSupport {

// router.xml (version 3), section by section. Defaults of a test router: common loglevel 0
// (TRACE), dicom aetitle "ROUTER", an empty attribute-rule section; everything else is the
// configuration's own default unless set.
class RouterXml {
public:
    RouterXml();

    // An attribute of a section element ("common", "dicom", "ssl", "jpeg", "jpeg2000", "jpegls",
    // "forward", "attributes", "aemapping").
    RouterXml& Set(const std::string& section, const std::string& attribute, const std::string& value);
    RouterXml& Set(const std::string& section, const std::string& attribute, int value);
    RouterXml& Set(const std::string& section, const std::string& attribute, bool value);
    // The value set for a section's attribute; empty when not set.
    std::string Get(const std::string& section, const std::string& attribute) const;
    // Removes a section's attribute (so the configuration's default holds).
    RouterXml& Unset(const std::string& section, const std::string& attribute);

    // A configured entity; its alias is its AE title. `attributes` adds or overrides entity
    // attributes (for example {"preferredsyntax", "21"} or {"secure", "true"}).
    RouterXml& Entity(const std::string& aeTitle, int port, const std::map<std::string, std::string>& attributes = {});
    // An access entry for the called AE title: with no callers every configured entity may
    // call, else only the entities with these AE titles.
    RouterXml& Access(const std::string& calledAETitle, const std::vector<std::string>& callers = {});
    // A trusted certificate file of the router's TLS settings.
    RouterXml& TrustedCertificate(const std::string& file);
    // XML placed inside a section element after the builder's own children (forward rules into
    // "forward" as a "forwardlist", attribute rules into "attributes", "aemappinglist" into
    // "aemapping"), or with section "" inside the root element.
    RouterXml& Child(const std::string& section, const std::string& xml);

    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> sections_;
    std::map<std::string, std::string>& Section(const std::string& name);
    std::vector<std::map<std::string, std::string>> entities_;
    std::vector<std::pair<std::string, std::vector<std::string>>> access_;
    std::vector<std::string> trusted_;
    std::map<std::string, std::string> children_;
};

// One line of router.log: its level word ("TRACE" .. "FATAL") and its text.
struct RouterLogLine {
    std::string level;
    std::string text;
};

class RouterFixture {
public:
    // A private data folder (PROGRAMDATA), run, unit and temporary (TMPDIR) folders, a status
    // block of its own and a free plain port, already set into the configuration (dicom
    // insecureport, aetitle ROUTER).
    RouterFixture();
    // Kills a router that still runs.
    ~RouterFixture();
    RouterFixture(const RouterFixture&) = delete;
    RouterFixture& operator=(const RouterFixture&) = delete;

    RouterXml& Config() { return config_; }
    int Port() const { return port_; }
    // Switches TLS on with a free port (dicom enablesecure, secureport) and returns the port.
    int EnableTls();
    int TlsPort() const { return tlsPort_; }

    // Runs the router from a private copy of the program folder whose "plugins" folder holds
    // these plug-in files (the build's own program folder stays untouched). Call before Start.
    void UsePlugins(const std::vector<fs::path>& plugins);
    // Extra environment variables of the router process.
    void SetEnvironment(const std::string& name, const std::optional<std::string>& value);
    // Starts the router through this command, with the program and "-console" appended (for
    // example unshare(1) and a shell that mounts a small file system, then execs "$@"). The
    // command must exec the router in the end, so that the child process is the router.
    void LaunchThrough(const std::vector<std::string>& prefix) { launchPrefix_ = prefix; }

    // Writes router.xml as built (Start does it too) or the given text, or removes it.
    void WriteConfiguration();
    void WriteConfiguration(const std::string& text);
    void RemoveConfiguration();
    // Starts `Router -console` and waits until the status block says running (2) and the router
    // listens on its port (the plain one, else the TLS one). False when the router ended or did
    // not get there in time (see Diagnostics()). The wait makes no connection, so the first
    // association of a test is the router's association 1. When the port was taken meanwhile (the
    // router ends saying so), the router is started again on fresh ports: read Port()/TlsPort()
    // after Start.
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Starts `Router -console` without waiting (for start-ups that are meant to fail).
    bool Launch();
    // SIGTERM, then waits for the end; the exit code (-1 on time-out, then the router is
    // killed).
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits for the router to end by itself; the exit code or -1.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool Running();
    ChildProcess& Process() { return child_; }

    // The router finds its status block as it does outside tests: by its data folder (no
    // QUENDRA_STATUS_NAME); StatusName() becomes that block's name. Call before Start.
    void UseDataFolderStatusName();
    // The status block the router writes, opened like the monitor opens it (null when it could
    // not be opened; opened anew when the router has made a new block since), and its state (-1
    // when not open).
    DcmStatus* Status();
    int State();
    // Waits until the state is `state`.
    bool WaitForState(int state, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::string& StatusName() const { return statusName_; }

    fs::path DataFolder() const;        // <PROGRAMDATA>/Quendra
    fs::path ConfigurationFile() const; // conf/router.xml
    fs::path LogFile() const;           // log/router.log
    fs::path Folder() const { return root_.path(); }
    // The running router's process id (-1 when none was started).
    pid_t Pid() const { return child_.Pid(); }
    std::map<std::string, std::optional<std::string>> Environment() const;

    std::string Log() const;
    std::vector<RouterLogLine> LogLines() const;
    // A line with exactly this level and text.
    bool HasLogLine(const std::string& level, const std::string& text) const;
    // A line at this level whose text contains `part`.
    bool LogContains(const std::string& level, const std::string& part) const;
    // Waits until HasLogLine (level and exact text) holds.
    bool WaitForLogLine(const std::string& level, const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Standard error of the router, the log and the configuration, for failure messages.
    std::string Diagnostics() const;

private:
    fs::path Program() const;
    // True when a socket listens on the TCP port (read from the kernel's table, no connection).
    static bool Listening(int port);

    TempDir root_;
    RouterXml config_;
    int port_ = 0;
    int tlsPort_ = 0;
    std::string statusName_;
    std::vector<fs::path> plugins_;
    std::map<std::string, std::optional<std::string>> extraEnv_;
    std::vector<std::string> launchPrefix_;
    bool configurationWritten_ = false;
    bool configurationFromBuilder_ = false; // router.xml is the builder's text (ports may change)
    ChildProcess child_;
    std::unique_ptr<DcmStatus> status_;
};

} // namespace TestSupport
