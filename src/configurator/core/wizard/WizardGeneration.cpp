#include "configurator/core/wizard/WizardGeneration.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

namespace {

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

// Saves the configuration over `path`, keeping a file that is there as its replaced copy first;
// nothing is replaced when that copy cannot be made.
bool SaveKeepingTheOldFile(DcmConfiguration& config, const std::string& path, const WizardReport& report)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        const std::string copy = DcmConfiguration::ReplacedCopyPath(path);
        std::string error;
        if (!DcmConfiguration::KeepCopy(path, copy, error)) {
            Report(report, WizardProgress::kError,
                   "Error: the existing file '" + path + "' could not be kept as '" + copy + "' (" + error +
                       "); it is not replaced.");
            return false;
        }
    }
    return config.SaveXMLConfiguration(path);
}

} // namespace

std::string ReplacedFilesNotice(const WizardSettings& settings)
{
    std::vector<std::string> files{settings.fileA};
    if (settings.environment == kWizardTwoNetworks)
        files.push_back(settings.fileB);
    std::string notice;
    for (const std::string& file : files) {
        std::error_code ec;
        if (file.empty() || !std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
            continue;
        if (!notice.empty())
            notice += "\n";
        notice += "The existing file " + file + " is replaced; a copy of it is kept as " +
                  DcmConfiguration::ReplacedCopyPath(file) + ".";
    }
    return notice;
}

bool BuildTwoRouterConfigurations(const WizardReport& report, DcmConfiguration& routerA, DcmConfiguration& routerB,
                                  const WizardSettings& settings)
{
    if (settings.environment != kWizardTwoNetworks)
        Report(report, WizardProgress::kError, "Error: wrong environment");
    CopyCommonSettings(routerA, settings);
    CopyCommonSettings(routerB, settings);
    if (settings.modalitiesA.empty() || settings.modalitiesB.empty()) {
        Report(report, WizardProgress::kError, "Error: no modalities");
        return false;
    }
    AddAsEntered(routerA, settings.modalitiesA);
    AddThroughRouter(routerA, settings.modalitiesB, settings.hostB, settings);
    AddThroughRouter(routerB, settings.modalitiesA, settings.hostA, settings);
    AddAsEntered(routerB, settings.modalitiesB);
    return true;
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
    return true;
}

void CreateConfiguration(const WizardSettings& settings, const WizardReport& report, std::chrono::milliseconds pause)
{
    Report(report, WizardProgress::kStart, "Start ... please wait.");
    Pause(pause);
    if (settings.environment == kWizardTwoNetworks) {
        auto routerA = std::make_unique<DcmConfiguration>();
        auto routerB = std::make_unique<DcmConfiguration>();
        if (!BuildTwoRouterConfigurations(report, *routerA, *routerB, settings))
            return;
        Pause(pause);
        if (SaveKeepingTheOldFile(*routerA, settings.fileA, report))
            Report(report, WizardProgress::kSaved, "Configuration of Router A saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration of Router A not saved.");
        Pause(pause);
        if (SaveKeepingTheOldFile(*routerB, settings.fileB, report))
            Report(report, WizardProgress::kSaved, "Configuration of Router B saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration of Router B not saved.");
    } else {
        auto router = std::make_unique<DcmConfiguration>();
        if (!BuildSingleRouterConfiguration(report, *router, settings))
            return;
        if (SaveKeepingTheOldFile(*router, settings.fileA, report))
            Report(report, WizardProgress::kSaved, "Configuration saved.");
        else
            Report(report, WizardProgress::kError, "Error: Configuration not saved.");
    }
    Pause(pause);
}

int CreateConfigurationThread(const WizardSettings& settings, const WizardReport& report,
                              std::chrono::milliseconds pause) noexcept
{
    try {
        CreateConfiguration(settings, report, pause);
    } catch (...) {
        try {
            Report(report, WizardProgress::kError, "Exception in 'CreateConfiguration()'");
            Report(report, WizardProgress::kFailure, "Failure: an error occured");
        } catch (...) {
        }
        return 1;
    }
    try {
        Report(report, WizardProgress::kFinished, "Finished.");
    } catch (...) {
        return 1;
    }
    return 0;
}

bool WizardWorker::Start(const WizardSettings& settings, WizardReport report, std::chrono::milliseconds pause,
                         std::string& error)
{
    Join();
    try {
        thread_ = std::thread(
            [&settings, report = std::move(report), pause] { CreateConfigurationThread(settings, report, pause); });
    } catch (const std::system_error& e) {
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
