/*
 * Builds the router's XML configuration in memory and runs the router as a child process against a
 * private folder tree, for tests. RouterXml keeps section attributes, entities, access entries,
 * trusted certificates and raw child XML, and Text() writes them in a fixed section order.
 * RouterFixture owns one builder, picks the ports and sets them into it, and writes router.xml on
 * the first Launch unless a test has already written or removed it. Start then waits on the status
 * block for the running state and on the kernel's TCP tables for the listening port. The log and
 * status queries read files and shared memory only, so they work both during a run and after it.
 */
#include "support/RouterFixture.h"

#include "common/DcmStatus.h"
#include "support/StatusBlockSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>

namespace TestSupport {

namespace {

// Replaces the four characters that would break a double-quoted XML attribute; for example "a<b"
// becomes "a&lt;b". Other characters, including the apostrophe, pass through unchanged.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Writes each pair as ` name="value"` with a leading space, in the map's key order; only the
// values are escaped.
std::string Attributes(const std::map<std::string, std::string>& attributes)
{
    std::string out;
    for (const auto& [name, value] : attributes)
        out += " " + name + "=\"" + Escape(value) + "\"";
    return out;
}

// Sections in the order the configuration writer uses.
const char* const kSectionOrder[] = {"common", "dicom",    "ssl",     "jpeg",       "jpeg2000",
                                     "jpegls", "entities", "forward", "attributes", "aemapping"};

// The process id keeps names apart across parallel test processes, and the counter keeps them
// apart within one process. The gtest test name is appended only when a test is running, and the
// result is cut to 120 characters.
std::string UniqueStatusName()
{
    static std::atomic<int> counter{0};
    std::string name = "QuendraTest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + test->name();
    return name.substr(0, 120);
}

} // namespace

// ---- RouterXml ----------------------------------------------------------------------------------

RouterXml::RouterXml()
{
    Set("common", "loglevel", 0);
    Set("dicom", "aetitle", std::string("ROUTER"));
    Set("attributes", "enable", false);
}

// Looks a section up by a linear search and appends an empty one when it is missing, so sections
// keep the order of their first use. A section that is not in kSectionOrder is stored here but
// never written by Text().
std::map<std::string, std::string>& RouterXml::Section(const std::string& name)
{
    for (auto& [section, attributes] : sections_)
        if (section == name)
            return attributes;
    sections_.emplace_back(name, std::map<std::string, std::string>{});
    return sections_.back().second;
}

RouterXml& RouterXml::Set(const std::string& section, const std::string& attribute, const std::string& value)
{
    Section(section)[attribute] = value;
    return *this;
}

RouterXml& RouterXml::Set(const std::string& section, const std::string& attribute, int value)
{
    return Set(section, attribute, std::to_string(value));
}

RouterXml& RouterXml::Set(const std::string& section, const std::string& attribute, bool value)
{
    return Set(section, attribute, std::string(value ? "true" : "false"));
}

// Unlike Section, this never adds a section; a missing section and a missing attribute both give
// "".
std::string RouterXml::Get(const std::string& section, const std::string& attribute) const
{
    for (const auto& [name, attributes] : sections_) {
        if (name != section)
            continue;
        const auto it = attributes.find(attribute);
        return it == attributes.end() ? std::string() : it->second;
    }
    return {};
}

RouterXml& RouterXml::Unset(const std::string& section, const std::string& attribute)
{
    // Goes through Section, so unsetting an attribute of an unknown section still creates that
    // section, empty. Text() then writes it as a bare element.
    Section(section).erase(attribute);
    return *this;
}

RouterXml& RouterXml::Entity(const std::string& aeTitle, int port, const std::map<std::string, std::string>& attributes)
{
    std::map<std::string, std::string> entity = {
        {"alias", aeTitle}, {"aetitle", aeTitle}, {"hostname", "127.0.0.1"}, {"port", std::to_string(port)}};
    for (const auto& [name, value] : attributes)
        entity[name] = value;
    entities_.push_back(std::move(entity));
    return *this;
}

RouterXml& RouterXml::Access(const std::string& calledAETitle, const std::vector<std::string>& callers)
{
    access_.emplace_back(calledAETitle, callers);
    return *this;
}

RouterXml& RouterXml::TrustedCertificate(const std::string& file)
{
    trusted_.push_back(file);
    return *this;
}

RouterXml& RouterXml::Child(const std::string& section, const std::string& xml)
{
    // Repeated calls for the same section append, so their fragments appear in the order of the
    // calls.
    children_[section] += xml;
    return *this;
}

std::string RouterXml::Text() const
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<vedazoriv version=\"3\">\n";
    auto find = [this](const std::string& name) -> const std::map<std::string, std::string>* {
        for (const auto& [section, attributes] : sections_)
            if (section == name)
                return &attributes;
        return nullptr;
    };
    auto child = [this](const std::string& name) {
        const auto it = children_.find(name);
        return it == children_.end() ? std::string() : it->second;
    };
    // A section is written when it has attributes or inner XML; an empty element is self-closed.
    for (const char* name : kSectionOrder) {
        const std::string section = name;
        const auto* attributes = find(section);
        std::string inner = child(section);
        // Trusted certificate files go after the raw "ssl" children.
        if (section == "ssl" && !trusted_.empty()) {
            inner += "<trustedcertfiles>";
            for (const auto& file : trusted_)
                inner += "<trustedcertfile filename=\"" + Escape(file) + "\" />";
            inner += "</trustedcertfiles>";
        }
        // The entities section is rebuilt from scratch: the entity list, then the access list,
        // then the raw children, which were read into `inner` above and are appended again here
        // after the lists. It is skipped only when all three are empty.
        if (section == "entities") {
            if (entities_.empty() && access_.empty() && inner.empty())
                continue;
            inner = "\n    <entitylist>\n";
            for (const auto& entity : entities_)
                inner += "      <entity" + Attributes(entity) + " />\n";
            inner += "    </entitylist>\n    <accesslist>\n";
            for (const auto& [called, callers] : access_) {
                inner += "      <access aetitle=\"" + Escape(called) + "\" allowall=\"" +
                         (callers.empty() ? "true" : "false") + "\">";
                for (const auto& caller : callers)
                    inner += "<accessentries alias=\"" + Escape(caller) + "\" />";
                inner += "</access>\n";
            }
            inner += "    </accesslist>\n  " + child(section);
        }
        if (attributes == nullptr && inner.empty())
            continue;
        out << "  <" << section << (attributes ? Attributes(*attributes) : std::string());
        if (inner.empty())
            out << " />\n";
        else
            out << ">" << inner << "</" << section << ">\n";
    }
    // Children registered under "" go inside the root element, after every section.
    out << child("") << "</vedazoriv>\n";
    return out.str();
}

// ---- RouterFixture ------------------------------------------------------------------------------

RouterFixture::RouterFixture() : root_("quendra-router"), port_(FreePort()), statusName_(UniqueStatusName())
{
    fs::create_directories(root_ / "data" / "Quendra" / "conf");
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "units");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "tmp");
    // The ports are set here because Start may later replace them if the bind fails.
    config_.Set("dicom", "enableinsecure", true).Set("dicom", "insecureport", port_);
}

RouterFixture::~RouterFixture()
{
    // The router is killed rather than terminated, and the wait is bounded, so a hung router
    // cannot stall the test run.
    if (child_.Running()) {
        child_.Signal(SIGKILL);
        child_.Wait(std::chrono::seconds(10));
    }
    // The block's objects outlive their openers: remove them.
    status_.reset();
    StatusTest::UnlinkBlock(statusName_);
}

int RouterFixture::EnableTls()
{
    // The loop repeats until the TLS port differs from the plain port, so the two listeners never
    // share a port.
    do
        tlsPort_ = FreePort();
    while (tlsPort_ == port_);
    config_.Set("dicom", "enablesecure", true).Set("dicom", "secureport", tlsPort_);
    return tlsPort_;
}

void RouterFixture::UsePlugins(const std::vector<fs::path>& plugins)
{
    plugins_ = plugins;
}

void RouterFixture::SetEnvironment(const std::string& name, const std::optional<std::string>& value)
{
    extraEnv_[name] = value;
}

fs::path RouterFixture::DataFolder() const
{
    return root_ / "data" / "Quendra";
}
fs::path RouterFixture::ConfigurationFile() const
{
    return DataFolder() / "conf" / "router.xml";
}
fs::path RouterFixture::LogFile() const
{
    return DataFolder() / "log" / "router.log";
}

std::map<std::string, std::optional<std::string>> RouterFixture::Environment() const
{
    // extraEnv_ is applied after these defaults and so overrides them. Entries with no value keep
    // that variable out of the router's environment.
    std::map<std::string, std::optional<std::string>> env = {
        {"PROGRAMDATA", (root_ / "data").string()},
        {"QUENDRA_STATUS_NAME", statusName_},
        {"QUENDRA_RUN_DIR", (root_ / "run").string()},
        {"QUENDRA_UNIT_DIR", (root_ / "units").string()},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        // The router's system temporary folder (forwarding falls back to it and looks through it
        // at start-up): private, so routers of other tests never see each other's spool.
        {"TMPDIR", (root_ / "tmp").string()},
        {"NOTIFY_SOCKET", std::nullopt},
        {"QUENDRA_SERVICE_NAME", std::nullopt},
        {"QUENDRA_PIDFILE_FD", std::nullopt},
        {"TCP_NODELAY", std::string("1")},
    };
    for (const auto& [name, value] : extraEnv_)
        env[name] = value;
    return env;
}

void RouterFixture::WriteConfiguration()
{
    WriteConfiguration(config_.Text());
    // The flag is set after the text overload has cleared it; this tells Start that it may rewrite
    // the ports and the file.
    configurationFromBuilder_ = true;
}

void RouterFixture::WriteConfiguration(const std::string& text)
{
    WriteFile(ConfigurationFile(), text);
    configurationWritten_ = true;
    configurationFromBuilder_ = false;
}

fs::path RouterFixture::Program() const
{
    const fs::path built = BinDir() / "Router";
    if (plugins_.empty())
        return built;
    // The router looks for plug-ins beside its program file: give it a folder of its own.
    const fs::path bin = root_ / "bin";
    const fs::path program = bin / "Router";
    // The private program folder is filled once: plug-ins changed after the first Launch are not
    // copied again.
    if (!fs::exists(program)) {
        fs::create_directories(bin / "plugins");
        std::error_code ec;
        fs::create_hard_link(built, program, ec);
        // A hard link can fail, for example across file systems, and then a full copy is made
        // instead.
        if (ec)
            fs::copy_file(built, program);
        for (const auto& plugin : plugins_)
            fs::copy_file(plugin, bin / "plugins" / plugin.filename());
    }
    return program;
}

bool RouterFixture::Launch()
{
    // A file written or removed earlier counts as written, so a test's own text, or the absence of
    // the file, is kept.
    if (!configurationWritten_)
        WriteConfiguration();
    std::vector<std::string> argv = launchPrefix_;
    argv.push_back(Program().string());
    argv.push_back("-console");
    return child_.Start(argv, Environment(), root_.path());
}

void RouterFixture::RemoveConfiguration()
{
    std::error_code ec;
    fs::remove(ConfigurationFile(), ec);
    // Marked as written so that Launch does not recreate the file, and as not from the builder so
    // that Start will not retry on new ports.
    configurationWritten_ = true;
    configurationFromBuilder_ = false;
}

bool RouterFixture::Listening(int port)
{
    char local[32];
    // The tables give the port as four upper-case hex digits after a colon. For example, port 104
    // becomes ":0068", which is matched against the end of the local address.
    std::snprintf(local, sizeof local, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream in(ReadFile(table));
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, localAddress, remoteAddress, state;
            fields >> slot >> localAddress >> remoteAddress >> state;
            // "0A" is the kernel's state code for a listening socket; connected or closing sockets
            // with the same local port are skipped.
            if (state == "0A" && localAddress.size() > 5 &&
                localAddress.compare(localAddress.size() - 5, 5, local) == 0)
                return true;
        }
    }
    return false;
}

bool RouterFixture::Start(std::chrono::milliseconds timeout)
{
    // This deadline bounds only the final listening wait, while each WaitForState gets the full
    // timeout of its own.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // A port can be taken by another test between its choice and the router's bind: then the
    // router ends at start-up, and it is started again on fresh ports (at most three times).
    for (int attempt = 1;; ++attempt) {
        if (!Launch())
            return false;
        if (WaitForState(2, timeout))
            break;
        // A retry happens only when the router has ended and its standard error mentions " in
        // use". It also needs the configuration to come from the builder, since that is the only
        // text Start can rewrite.
        const bool portTaken = !child_.Running() && child_.Stderr().find(" in use") != std::string::npos;
        if (!portTaken || attempt == 3 || !configurationFromBuilder_)
            return false;
        port_ = FreePort();
        config_.Set("dicom", "insecureport", port_);
        if (tlsPort_ != 0) {
            do
                tlsPort_ = FreePort();
            while (tlsPort_ == port_);
            config_.Set("dicom", "secureport", tlsPort_);
        }
        std::error_code ec;
        // The failed attempt's log is removed so that the log checks see only the router that
        // finally runs.
        fs::remove_all(DataFolder() / "log", ec);
        WriteConfiguration();
    }
    // The networks open right after the start-up has set the running state.
    const int port = config_.Get("dicom", "enableinsecure") == "false" ? tlsPort_ : port_;
    while (!Listening(port)) {
        if (std::chrono::steady_clock::now() > end || !child_.Running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int RouterFixture::Stop(std::chrono::milliseconds timeout)
{
    child_.Signal(SIGTERM);
    const int code = child_.Wait(timeout);
    // A timed-out stop still returns -1 after the kill; the code of the killed process is not
    // reported.
    if (code == -1) {
        child_.Signal(SIGKILL);
        child_.Wait(std::chrono::seconds(10));
    }
    return code;
}

int RouterFixture::WaitForExit(std::chrono::milliseconds timeout)
{
    return child_.Wait(timeout);
}

bool RouterFixture::Running()
{
    return child_.Running();
}

void RouterFixture::UseDataFolderStatusName()
{
    // The unique block is unlinked before its name is replaced, since the destructor unlinks only
    // the current name.
    StatusTest::UnlinkBlock(statusName_);
    statusName_ = DcmStatus::NameForDataFolder(DataFolder());
    // Because extraEnv_ overrides the defaults, this drops the variable that Environment would
    // otherwise set.
    extraEnv_["QUENDRA_STATUS_NAME"] = std::nullopt;
}

DcmStatus* RouterFixture::Status()
{
    // A router that stopped removed its block; after a restart the name leads to a new one.
    if (status_ && status_->IsOrphaned())
        status_.reset();
    if (!status_) {
        auto status = std::make_unique<DcmStatus>();
        status->SetRole(cSharedMemory::Role::Monitor);
        // A failed open caches nothing, so the next call tries again; this lets tests poll before
        // the router has made its block.
        if (!status->Open(statusName_.c_str()))
            return nullptr;
        status_ = std::move(status);
    }
    return status_.get();
}

int RouterFixture::State()
{
    DcmStatus* status = Status();
    return status != nullptr ? status->GetState() : -1;
}

bool RouterFixture::WaitForState(int state, std::chrono::milliseconds timeout)
{
    // A router that has ended changes state no more.
    WaitUntil([&] { return State() == state || !child_.Running(); }, timeout, std::chrono::milliseconds(5));
    // Checked again after the wait, because the wait also ends when the child exits or the timeout
    // passes.
    return State() == state;
}

std::string RouterFixture::Log() const
{
    return ReadFile(LogFile());
}

std::vector<RouterLogLine> RouterFixture::LogLines() const
{
    // "yymmdd:hhmmss LEVEL  text": the level is right-aligned in six characters.
    std::vector<RouterLogLine> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) {
        // The line must be long enough and have ':' after the date and a space after the time.
        // Other lines, such as continuations, are skipped.
        if (line.size() < 22 || line[6] != ':' || line[13] != ' ')
            continue;
        const std::string level = line.substr(14, 6);
        RouterLogLine entry;
        // The right-aligned level is trimmed; for example "  INFO" gives "INFO". The text starts
        // after the two spaces that follow the level.
        entry.level = level.substr(level.find_first_not_of(' '));
        entry.text = line.substr(22);
        lines.push_back(std::move(entry));
    }
    return lines;
}

bool RouterFixture::HasLogLine(const std::string& level, const std::string& text) const
{
    for (const auto& line : LogLines())
        if (line.level == level && line.text == text)
            return true;
    return false;
}

bool RouterFixture::LogContains(const std::string& level, const std::string& part) const
{
    for (const auto& line : LogLines())
        if (line.level == level && line.text.find(part) != std::string::npos)
            return true;
    return false;
}

bool RouterFixture::WaitForLogLine(const std::string& level, const std::string& text,
                                   std::chrono::milliseconds timeout) const
{
    // Each poll re-reads and re-parses the whole log file.
    return WaitUntil([&] { return HasLogLine(level, text); }, timeout, std::chrono::milliseconds(20));
}

std::string RouterFixture::Diagnostics() const
{
    return "--- stderr\n" + child_.Stderr() + "--- router.log\n" + Log() + "--- router.xml\n" +
           ReadFile(ConfigurationFile());
}

} // namespace TestSupport
