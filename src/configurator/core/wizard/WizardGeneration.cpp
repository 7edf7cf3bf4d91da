/*
 * Builds the router configurations from the wizard's settings and writes them, reporting each step
 * through a callback, normally on a worker thread. CreateConfiguration fills one or two
 * DcmConfiguration objects, refuses to write when two modalities share a name, and saves each file
 * through SaveKeepingTheOldFile. WizardRunFiles remembers, under a mutex, which files a run copied
 * or wrote. A later run therefore neither copies its own output again nor overwrites the copy of
 * the original, and Notice can describe what will happen to each file.
 */
#include "configurator/core/wizard/WizardGeneration.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

namespace {

// A zero or negative pause skips the sleep.
void Pause(std::chrono::milliseconds pause)
{
    if (pause.count() > 0)
        std::this_thread::sleep_for(pause);
}

void CopyCommonSettings(DcmConfiguration& config, const WizardSettings& settings)
{
    config.logmode = settings.logMode;
    config.logmaxsize = settings.logMaxSize;
    config.logmaxcount = settings.logMaxCount;
    config.loglevel = settings.logLevel;
    config.insecureport = settings.listenPort;
    // The PDU size is always the fixed value for new configurations, because no wizard setting
    // feeds it.
    config.maxpdu = static_cast<int>(kNewConfigurationMaxPDU);
    config.codecparams.jpeg.quality = settings.jpegQuality;
    config.codecparams.jpeg2000.ratio = settings.jpeg2000Ratio;
    config.codecparams.jpegls.deviation = static_cast<uint16_t>(settings.jpegLsDeviation);
}

// A new entity with only the values the wizard asks for, and its allow-all access entry; a
// second entity or entry with the same AE title is dropped.
void AddModality(DcmConfiguration& config, const DcmEntity& modality)
{
    DcmEntity entity;
    entity.alias = modality.alias;
    entity.aetitle = modality.aetitle;
    entity.hostname = modality.hostname;
    entity.port = modality.port;
    entity.preferredsyntax = modality.preferredsyntax;
    config.entities.AddEntity(entity);
    config.entities.accesslist.Add(DcmAccess(modality.aetitle, true));
}

// The modalities of the other network, reached through the other router.
void AddThroughRouter(DcmConfiguration& config, const DcmEntityList& modalities, const std::string& routerHost,
                      const WizardSettings& settings)
{
    // The modality is a copy, so the settings' lists stay unchanged. Seen from this router, each
    // remote modality lives at the other router's host and listening port and is sent in the
    // wizard's transfer syntax.
    for (DcmEntity modality : modalities) {
        modality.hostname = routerHost;
        modality.port = settings.listenPort;
        modality.preferredsyntax = settings.transferSyntax;
        AddModality(config, modality);
    }
}

void AddAsEntered(DcmConfiguration& config, const DcmEntityList& modalities)
{
    for (const DcmEntity& modality : modalities)
        AddModality(config, modality);
}

void Report(const WizardReport& report, int code, const std::string& text)
{
    report(WizardProgress{code, text});
}

// Saves the configuration over `path`, keeping the file that is there first as `files` says;
// nothing is replaced when that copy cannot be made.
bool SaveKeepingTheOldFile(DcmConfiguration& config, const std::string& path, WizardRunFiles& files,
                           const WizardReport& report)
{
    std::string copy, error;
    if (!files.KeepBeforeWriting(path, copy, error)) {
        Report(report, WizardProgress::kError,
               "Error: the existing file '" + path + "' could not be kept as '" + copy + "' (" + error +
                   "); it is not replaced.");
        return false;
    }
    if (!config.SaveXMLConfiguration(path))
        return false;
    files.Written(path);
    return true;
}

// The names that two modalities of the configuration have, each once, in list order.
std::vector<std::string> RepeatedNames(const DcmEntityList& entities)
{
    std::vector<std::string> names;
    for (auto entity = entities.begin(); entity != entities.end(); ++entity) {
        // Only the modalities before this one are searched, so a name counts as repeated from its
        // second occurrence. Example: aliases A, B, A, A give ["A"].
        const bool again = std::any_of(entities.begin(), entity,
                                       [&](const DcmEntity& earlier) { return earlier.alias == entity->alias; });
        if (again && std::find(names.begin(), names.end(), entity->alias) == names.end())
            names.push_back(entity->alias);
    }
    return names;
}

// Two modalities of one name in a configuration would make a rule to the second go to the first:
// the configurations are not written. However the steps were walked (the name check of step 3
// depends on the environment chosen at the time), this is the last word.
bool NamesAreUnique(const WizardReport& report, std::initializer_list<const DcmConfiguration*> configurations,
                    const std::string& where)
{
    std::vector<std::string> names;
    // Each configuration is searched by itself, so a name that appears once in each of two
    // configurations is not a repeat. Repeats found in several configurations are listed once.
    for (const DcmConfiguration* config : configurations)
        for (const std::string& name : RepeatedNames(config->entities.entitylist))
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    if (names.empty())
        return true;
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "'" : ", '") + name + "'";
    Report(report, WizardProgress::kError,
           "Error: two modalities have the name " + list + where +
               "; give each its own name in step 3. No file is written.");
    return false;
}

// The path by which the run knows a file: with its links resolved as far as they exist.
std::string RunKey(const std::string& path)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a path and
    // a link to it share a key. On an error, the path is only normalised lexically.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow the last link, so a dangling link counts as existing; an
    // error counts as not existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

bool WizardRunFiles::KeepBeforeWriting(const std::string& path, std::string& copy, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = RunKey(path);
    // A file already known to this run is not copied again. Its entry holds the path of the kept
    // copy, or is empty when the run created the file.
    if (files_.count(key) != 0 || !Exists(path))
        return true; // kept already, written by this run, or nothing to keep
    // Only the first write of a file in a run copies it, and the copy's path is remembered so the
    // notice can name it later.
    if (!DcmConfiguration::KeepNewCopy(path, copy, error))
        return false;
    files_[key] = copy;
    return true;
}

void WizardRunFiles::Written(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace does not overwrite, so a file whose copy was kept keeps that copy's path as its
    // value.
    files_.emplace(RunKey(path), std::string());
}

std::string WizardRunFiles::Notice(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (path.empty() || !Exists(path))
        return {};
    const auto known = files_.find(RunKey(path));
    if (known == files_.end()) {
        std::string why;
        if (!DcmConfiguration::CanKeepCopy(path, why))
            return "The existing " + path + " cannot be replaced: no copy of it can be kept (" + why +
                   "). Move it away, or go back and choose another folder.";
        const std::string copy = DcmConfiguration::NewCopyPath(path);
        return "The existing file " + path + " is replaced; a copy of it is kept as " + copy +
               (copy == path + ".bak" ? "." : " (the older copies beside it stay as they are).");
    }
    if (known->second.empty())
        return "The file " + path + ", written by this wizard, is written again.";
    return "The file " + path + " is written again; the copy of it as it was before this wizard stays in " +
           known->second + ".";
}

std::string ReplacedFilesNotice(const WizardSettings& settings, const WizardRunFiles& files)
{
    // File B is asked about only in the two-network environment.
    std::vector<std::string> paths{settings.fileA};
    if (settings.environment == kWizardTwoNetworks)
        paths.push_back(settings.fileB);
    std::string notice;
    for (const std::string& path : paths) {
        const std::string line = files.Notice(path);
        if (line.empty())
            continue;
        if (!notice.empty())
            notice += "\n";
        notice += line;
    }
    return notice;
}

bool BuildTwoRouterConfigurations(const WizardReport& report, DcmConfiguration& routerA, DcmConfiguration& routerB,
                                  const WizardSettings& settings)
{
    if (settings.environment != kWizardTwoNetworks)
        Report(report, WizardProgress::kError, "Error: wrong environment");
    // The common settings are copied before the modality check, so a failed build still leaves
    // them in both configurations.
    CopyCommonSettings(routerA, settings);
    CopyCommonSettings(routerB, settings);
    if (settings.modalitiesA.empty() || settings.modalitiesB.empty()) {
        Report(report, WizardProgress::kError, "Error: no modalities");
        return false;
    }
    // Router A lists its own network's modalities first, and router B lists the remote ones first.
    // Each router reaches the other network through the other router's host.
    AddAsEntered(routerA, settings.modalitiesA);
    AddThroughRouter(routerA, settings.modalitiesB, settings.hostB, settings);
    AddThroughRouter(routerB, settings.modalitiesA, settings.hostA, settings);
    AddAsEntered(routerB, settings.modalitiesB);
    return NamesAreUnique(report, {&routerA, &routerB}, " (in network A and in network B)");
}

bool BuildSingleRouterConfiguration(const WizardReport& report, DcmConfiguration& router,
                                    const WizardSettings& settings)
{
    if (settings.environment != kWizardSingleNetwork)
        Report(report, WizardProgress::kError, "Error: wrong environment");
    CopyCommonSettings(router, settings);
    if (settings.modalitiesA.empty()) {
        Report(report, WizardProgress::kError, "Error: no modalities");
        return false;
    }
    AddAsEntered(router, settings.modalitiesA);
    return NamesAreUnique(report, {&router}, "");
}

void CreateConfiguration(const WizardSettings& settings, WizardRunFiles& files, const WizardReport& report,
                         std::chrono::milliseconds pause)
{
    Report(report, WizardProgress::kStart, "Start ... please wait.");
    Pause(pause);
    if (settings.environment == kWizardTwoNetworks) {
        auto routerA = std::make_unique<DcmConfiguration>();
        auto routerB = std::make_unique<DcmConfiguration>();
        // A failed build has already reported its error, so the run ends here without writing
        // either file.
        if (!BuildTwoRouterConfigurations(report, *routerA, *routerB, settings))
            return;
        Pause(pause);
        if (SaveKeepingTheOldFile(*routerA, settings.fileA, files, report))
            Report(report, WizardProgress::kSaved, "Configuration of Router A saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration of Router A not saved.");
        Pause(pause);
        // Router B is saved even when router A's save failed, and each outcome is reported on its
        // own.
        if (SaveKeepingTheOldFile(*routerB, settings.fileB, files, report))
            Report(report, WizardProgress::kSaved, "Configuration of Router B saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration of Router B not saved.");
    } else {
        auto router = std::make_unique<DcmConfiguration>();
        if (!BuildSingleRouterConfiguration(report, *router, settings))
            return;
        if (SaveKeepingTheOldFile(*router, settings.fileA, files, report))
            Report(report, WizardProgress::kSaved, "Configuration saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration not saved.");
    }
    Pause(pause);
}

int CreateConfigurationThread(const WizardSettings& settings, WizardRunFiles& files, const WizardReport& report,
                              std::chrono::milliseconds pause) noexcept
{
    try {
        // The function is noexcept, so every exception, including one thrown by the callback, is
        // caught here.
        CreateConfiguration(settings, files, report, pause);
    } catch (...) {
        // The reports are wrapped again because the callback itself may throw; the result is 1
        // either way.
        try {
            Report(report, WizardProgress::kError, "Exception in 'CreateConfiguration()'");
            Report(report, WizardProgress::kFailure, "Failure: an error occured");
        } catch (...) {
        }
        return 1;
    }
    try {
        // Finished is also reported after a run that stopped with an error report, because
        // CreateConfiguration returns normally in that case.
        Report(report, WizardProgress::kFinished, "Finished.");
    } catch (...) {
        return 1;
    }
    return 0;
}

bool WizardWorker::Start(const WizardSettings& settings, WizardRunFiles& files, WizardReport report,
                         std::chrono::milliseconds pause, std::string& error)
{
    // Joining first waits for a previous run, since assigning to a std::thread that is still
    // joinable would call std::terminate.
    Join();
    try {
        // settings and files are captured by reference, so the caller must keep both alive until
        // the thread is joined. The report callback is moved into the thread.
        thread_ = std::thread([&settings, &files, report = std::move(report), pause] {
            CreateConfigurationThread(settings, files, report, pause);
        });
    } catch (const std::system_error& e) {
        // std::thread throws system_error when no thread can be started; the reason goes into
        // error and nothing runs.
        error = e.what();
        return false;
    }
    return true;
}

void WizardWorker::Join()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace Telvane
