/*
 * Builds, reads and splits systemd unit files for the installed service. UnitFileText checks every
 * setting and quotes the ExecStart words and Environment entries so that SplitUnitWords, through
 * ReadUnitFile, reads the same words back; any invalid setting yields an empty text instead of a
 * partial file. SplitArguments splits a plain argument string with simple double quotes.
 */
#include "platform/ServiceUnit.h"

#include "platform/ServiceEnvironment.h"
#include "platform/ServiceManager.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace Platform {

// One to 200 letters, digits, '_', '-' or '.', not starting with '.', so the name works as a file
// stem with no path separator: "my.svc" passes, ".x" and "a b" do not.
bool IsValidServiceName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// A control character such as a newline would split the one-line setting, and a trailing backslash
// would continue the line in unit-file syntax; empty text passes.
bool IsValidUnitText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return text.empty() || text.back() != '\\';
}

std::filesystem::path UnitFilePath(const std::string& name)
{
    return UnitDirectory() / (name + ".service");
}

// Escapes backslash and quote and doubles '%' and '$' so systemd takes them literally: a$b becomes
// "a$$b".
std::string QuoteUnitWord(const std::string& word)
{
    std::string quoted = "\"";
    for (char c : word) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '%': quoted += "%%"; break;
        case '$': quoted += "$$"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

// Leaves '$' single, matching SplitUnitWords reading Environment values without the "$$" rule.
std::string QuoteUnitEnvironment(const std::string& entry)
{
    std::string quoted = "\"";
    for (char c : entry) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '%': quoted += "%%"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

std::string UnitFileText(const ServiceUnitSettings& settings)
{
    // The first command word must be an absolute path and the restart delay non-negative; an empty
    // result means nothing may be installed.
    if (!IsValidServiceName(settings.name) || !IsValidUnitText(settings.description) || settings.command.empty() ||
        settings.command.front().empty() || settings.command.front().front() != '/' || settings.restartSeconds < 0)
        return {};
    std::string environment;
    for (const auto& entry : settings.environment) {
        const auto equals = entry.find('=');
        // Each entry needs a name before '=': "A=1" passes, while "=1" or "A" empties the whole
        // result.
        if (!IsValidUnitText(entry) || equals == std::string::npos || equals == 0)
            return {};
        environment += "Environment=" + QuoteUnitEnvironment(entry) + "\n";
    }
    std::string execStart;
    for (const auto& word : settings.command) {
        if (!IsValidUnitText(word))
            return {};
        if (!execStart.empty())
            execStart += ' ';
        // Example: {"/opt/q/srv", "-name:a b"} gives ExecStart="/opt/q/srv" "-name:a b".
        execStart += QuoteUnitWord(word);
    }
    std::string description;
    // The description is written unquoted, so only '%' is doubled.
    for (char c : settings.description)
        description += c == '%' ? std::string("%%") : std::string(1, c);

    std::string text;
    text += "# Installed by \"" + settings.command.front() + " -install\"; removed by \"-uninstall\".\n";
    text += "# Also driven by the program's -start, -stop and -status.\n";
    text += "[Unit]\n";
    text += "Description=" + description + "\n";
    text += "After=network-online.target\n";
    text += "Wants=network-online.target\n";
    text += "\n[Service]\n";
    // With Type=notify systemd counts the service as started only at the READY=1 that
    // SystemdStatusReporter sends for Running.
    text += "Type=notify\n";
    text += "NotifyAccess=main\n";
    text += environment;
    text += "ExecStart=" + execStart + "\n";
    text += "KillSignal=SIGTERM\n";
    text += "TimeoutStopSec=220\n";
    // Room for many connections at once (each association, each request still being read, each
    // outgoing association and spool file holds a descriptor) above the usual soft limit of 1024.
    text += "LimitNOFILE=" + std::to_string(kServiceOpenFileLimit) + "\n";
    // Without restart on failure no RestartSec is written, and ReadUnitFile then reads 0.
    if (settings.restartOnFailure) {
        text += "Restart=on-failure\n";
        text += "RestartSec=" + std::to_string(settings.restartSeconds) + "\n";
    } else {
        text += "Restart=no\n";
    }
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

namespace {

// Splits quoted words; "%%" is always one '%', "$$" one '$' only where `dollars` (ExecStart).
bool SplitUnitWords(const std::string& text, std::vector<std::string>& words, bool dollars)
{
    // A backslash takes the next character literally; an unquoted word ends at a space or tab, a
    // quoted one at its closing quote. An unclosed quote or no word gives false. Example with
    // dollars: "/bin/x" "a%%b" c$$d gives /bin/x, a%b and c$d.
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        bool quoted = false;
        if (text[i] == '"') {
            quoted = true;
            ++i;
        }
        bool closed = !quoted;
        while (i < text.size()) {
            const char c = text[i];
            // The word ends at the closing quote even with no space after it, so "a"b gives two
            // words.
            if (quoted && c == '"') {
                closed = true;
                ++i;
                break;
            }
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\' && i + 1 < text.size()) {
                word += text[i + 1];
                i += 2;
                continue;
            }
            if ((c == '%' || (c == '$' && dollars)) && i + 1 < text.size() && text[i + 1] == c) {
                word += c;
                i += 2;
                continue;
            }
            word += c;
            ++i;
        }
        if (!closed)
            return false;
        words.push_back(word);
    }
    return !words.empty();
}

} // namespace

// ExecStart uses the "$$" rule because QuoteUnitWord doubles '$'.
bool SplitUnitCommandLine(const std::string& text, std::vector<std::string>& words)
{
    return SplitUnitWords(text, words, true);
}

bool ReadUnitFile(const std::filesystem::path& unitFile, ServiceUnitSettings& settings, std::string& error)
{
    std::ifstream in(unitFile);
    if (!in) {
        error = kServiceNotInstalledText;
        return false;
    }
    // The reset drops anything the caller's object held; the name comes from the file,
    // "srv.service" giving "srv".
    settings = ServiceUnitSettings();
    settings.name = unitFile.stem().string();
    settings.restartOnFailure = false; // systemd's default when the file says nothing
    settings.restartSeconds = 0;
    bool command = false;
    std::string line;
    while (std::getline(in, line)) {
        // Matches "Key=" only at the start of a line, so ExecStartPre= or a key with spaces is not
        // taken; sections are not checked.
        auto value = [&](const char* key) -> std::optional<std::string> {
            const std::string prefix = std::string(key) + "=";
            if (line.rfind(prefix, 0) != 0)
                return std::nullopt;
            return line.substr(prefix.size());
        };
        // Only the first ExecStart counts; an unusable one ends the read with failure even if a
        // later line would do.
        if (auto v = value("ExecStart"); v && !command) {
            command = SplitUnitCommandLine(*v, settings.command) && !settings.command.front().empty() &&
                      settings.command.front()[0] == '/';
            if (!command)
                break;
        } else if (auto e = value("Environment")) {
            std::vector<std::string> entries;
            // Entries with no name before '=' are dropped one by one without failing the read.
            if (SplitUnitWords(*e, entries, false))
                for (const auto& entry : entries)
                    if (entry.find('=') != std::string::npos && entry.front() != '=')
                        settings.environment.push_back(entry);
        } else if (auto r = value("Restart")) {
            // Any other value, "always" included, reads as no restart on failure.
            settings.restartOnFailure = *r == "on-failure";
        } else if (auto u = value("User")) {
            settings.user = *u;
        } else if (auto n = value("LimitNOFILE")) {
            char* end = nullptr;
            const unsigned long limit = std::strtoul(n->c_str(), &end, 10);
            // Only a plain positive decimal counts; "infinity", "-1" (which strtoul would wrap) or
            // trailing text keep the default.
            if (end != n->c_str() && *end == '\0' && (*n)[0] != '-' && limit > 0)
                settings.openFileLimit = limit;
        } else if (auto s = value("RestartSec")) {
            char* end = nullptr;
            const long seconds = std::strtol(s->c_str(), &end, 10);
            // Accepts "30" or "30s" from 0 to 86400; another unit such as "1min" keeps 0.
            if (end != s->c_str() && (*end == '\0' || std::string(end) == "s") && seconds >= 0 && seconds <= 86400)
                settings.restartSeconds = static_cast<int>(seconds);
        }
    }
    if (command)
        return true;
    error = "The service's unit file has no usable ExecStart line: " + unitFile.string();
    return false;
}

// Parses the whole file through ReadUnitFile, with its errors, and keeps only the command words.
bool ReadUnitCommand(const std::filesystem::path& unitFile, std::vector<std::string>& words, std::string& error)
{
    ServiceUnitSettings settings;
    if (!ReadUnitFile(unitFile, settings, error))
        return false;
    words = settings.command;
    return true;
}

// Splits on spaces and tabs outside double quotes; a quote only toggles quoting, has no escape and
// still marks a word, so a "b c" "" gives a, b c and an empty word.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

} // namespace Platform
