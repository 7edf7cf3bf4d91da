/*
 * Carries out the sheet's steps that need no window. LoadConfiguration reads router.xml into a
 * LoadResult, which the log and message functions turn into text, and which the unreadable-file
 * plan and keep-copy steps use again at save time. SaveAndExit chains the whole-configuration
 * checks, the shown pages storing their controls, the caller's beforeWrite hook and the write, and
 * the first step that fails ends it. Loading and saving turn exceptions from the file source,
 * reader and writer into results or log records.
 */
#include "configurator/core/app/ConfiguratorSheetLogic.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "configurator/core/app/SheetPage.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

// The order must match SheetPageIndex, since the captions are indexed by it.
const char* const kPageCaptions[kPageCount] = {
    "General",       "Compression settings", "DICOM Modalities", "Access control",
    "Forward rules", "AE title mapping",     "Attributes",       "Plugins",
};

const char* const kSavedMessage = "The changes in the configuration were saved successfully.\n\n"
                                  "The Quendra Service Application has to be restarted in order to apply the changes.";
const char* const kSaveFailedMessage =
    "The changes in the configuration could not be saved. Refer to the log files for further information.";
const char* const kQueryCloseMessage = "Changes made will not be saved. Do you really want to close?\n";

namespace {

std::string FolderErrorText(const std::filesystem::filesystem_error& e)
{
    // An error without a path falls back to the exception's own what() text.
    std::filesystem::path folder = e.path1();
    if (folder.empty())
        return std::string("The configuration folder could not be created: ") + e.what();
    return "The configuration folder \"" + folder.string() + "\" could not be created: " + e.code().message() +
           ".\n\nThe program goes on with the default configuration.";
}

} // namespace

LoadResult LoadConfiguration(DcmConfiguration& configuration, const ConfigurationFileSource& file)
{
    LoadResult result;
    try {
        // Calling the source may create the folder. If it fails, nothing is read, the
        // configuration stays at its defaults, and path stays empty.
        result.path = file().string();
    } catch (const std::filesystem::filesystem_error& e) {
        result.folderError = FolderErrorText(e);
        return result;
    } catch (const std::exception& e) {
        result.folderError = std::string("The configuration folder could not be created: ") + e.what();
        return result;
    }
    std::error_code ec;
    // The file counts as missing only when the existence check succeeds and finds nothing. An
    // error in the check counts as not missing, so a file that cannot be examined is treated as
    // unreadable.
    result.missing = !std::filesystem::exists(result.path, ec) && !ec;
    try {
        result.loaded = configuration.ReadXMLConfiguration(result.path, &result.problem);
    } catch (const std::exception& e) {
        // The reader reports its own problems; a configuration that could not be read stays at
        // what was read so far.
        result.loaded = false;
        result.problem = e.what();
    }
    if (result.Unreadable()) {
        std::string why;
        // The copy check is made now, so the box at the start can already say whether a save could
        // replace the file.
        if (!DcmConfiguration::CanKeepCopy(result.path, why))
            result.notCopyable = why;
    } else if (result.loaded) {
        // Dropped modalities are reported only after a successful read.
        for (const DcmConfiguration::DroppedEntity& dropped : configuration.droppedEntities) {
            const DcmEntity& entity = dropped.entity;
            result.droppedEntities.push_back("'" + entity.alias + "' (AE title " + entity.aetitle + ", host " +
                                             entity.hostname + ", port " + std::to_string(entity.port) +
                                             "), whose AE title is that of '" + dropped.keptAlias + "'");
        }
    }
    return result;
}

void LogLoadResult(const LoadResult& result, SheetLog& log)
{
    log.Debug("Load configuration from: " + result.path);
    if (result.loaded) {
        log.Debug("Configuration loaded");
    } else {
        if (!result.folderError.empty())
            log.Error(result.folderError);
        log.Error("Failed to initialize configuration");
        // The reason is logged only when a file was actually there, not for a first start or a
        // folder error.
        if (result.Unreadable())
            log.Error("Cannot read " + result.path + ": " + result.problem);
    }
    for (const std::string& dropped : result.droppedEntities)
        log.Warn("Modality " + dropped + " is dropped from " + result.path +
                 " (AE titles must be unique); a save leaves it out of the file");
}

std::string UnreadableFileMessage(const LoadResult& result)
{
    // This avoids a doubled full stop. "bad XML." is kept as it is, while "bad XML" gets a "."
    // added.
    const bool stop = !result.problem.empty() && result.problem.back() == '.';
    const std::string head = "The configuration file\n\n" + result.path + "\n\ncould not be read: " + result.problem +
                             (stop ? "" : ".") + "\n\nTelvane shows the default configuration. ";
    if (!result.notCopyable.empty())
        return head + "It cannot replace this file, since it cannot keep a copy of it (" + result.notCopyable +
               "): move it away (rename or remove it) before you save, and \"Save and Exit\" writes a new file.";
    return head + "Saving would replace the file: you are asked first, and the file is then kept as " +
           DcmConfiguration::NewCopyPath(result.path) + ".";
}

std::string DroppedEntitiesMessage(const LoadResult& result)
{
    if (result.droppedEntities.empty())
        return {};
    std::string list;
    for (const std::string& dropped : result.droppedEntities)
        list += "\t" + dropped + "\n";
    return "The configuration file\n\n" + result.path +
           "\n\nholds modalities whose AE title an earlier modality has. AE titles must be unique: only the first "
           "is used, and these are not shown:\n\n" +
           list +
           "\n\"Save and Exit\" leaves them out of the file. To keep one, add it again with an AE title of its "
           "own.";
}

UnreadableFilePlan PlanReplacingUnreadableFile(const LoadResult& result)
{
    UnreadableFilePlan plan;
    std::error_code ec;
    // symlink_status also counts a dangling link as present. If the path is gone, or the file was
    // readable, the plan stays Write with empty text.
    if (!result.Unreadable() || !std::filesystem::exists(std::filesystem::symlink_status(result.path, ec)))
        return plan;
    std::string why;
    if (!DcmConfiguration::CanKeepCopy(result.path, why)) {
        plan.step = UnreadableFilePlan::Step::Refuse;
        plan.text = "The configuration file " + result.path +
                    " cannot be replaced: Telvane cannot keep a copy of it (" + why +
                    "). Move it away (rename or remove it), then save again.";
        return plan;
    }
    plan.step = UnreadableFilePlan::Step::Ask;
    plan.text = "The configuration file\n\n" + result.path + "\n\ncould not be read when Telvane started (" +
                result.problem + "). Saving replaces it with the configuration shown here; the old file is kept as " +
                DcmConfiguration::NewCopyPath(result.path) + ".\n\nDo you want to replace it?";
    return plan;
}

bool KeepUnreadableFile(const LoadResult& result, std::string& message)
{
    std::error_code ec;
    // A path that is gone meanwhile leaves nothing to keep, so the write may go ahead.
    if (!std::filesystem::exists(std::filesystem::symlink_status(result.path, ec)))
        return true;
    std::string copy, error;
    if (DcmConfiguration::KeepNewCopy(result.path, copy, error))
        return true;
    message = "The configuration file " + result.path + " could not be kept as " + copy + " (" + error +
              "), so it is not replaced.";
    return false;
}

std::optional<ConfigurationProblem> CheckConfiguration(const DcmConfiguration& configuration)
{
    // The tests run in a fixed order and the first failure is returned, together with the page the
    // sheet should switch to.
    if (configuration.entities.entitylist.empty())
        return ConfigurationProblem{"There are no modalities defined.", kPageEntities};
    if (configuration.entities.accesslist.empty())
        return ConfigurationProblem{"There are no access rights defined.", kPageAccess};
    if (configuration.enableforward && configuration.forwardrules.empty())
        return ConfigurationProblem{"Forwarding is enabled but there are no forward rules defined.", kPageForward};
    if (configuration.enableattributes && configuration.attributes.empty())
        return ConfigurationProblem{"Attribute modifications are enabled but there are no rules defined.",
                                    kPageAttributes};
    if (configuration.enableaemapping && configuration.aemapping.Empty())
        return ConfigurationProblem{"AE title mapping is enabled but there are no rules defined.", kPageAEMapping};
    return std::nullopt;
}

int LeaveShownPages(const std::vector<SheetPage*>& pages, int current)
{
    for (std::size_t index = 0; index < pages.size(); ++index) {
        SheetPage* page = pages[index];
        // Null pages and pages never shown are skipped. Example: if pages 0 and 2 were shown and 2
        // is current, page 0 reloads and then leaves, and page 2 leaves as it is.
        if (page == nullptr || !page->wasShown())
            continue;
        if (static_cast<int>(index) != current)
            page->reload();
        // The loop stops at the first refusal, so later pages are not asked.
        if (!page->leave())
            return static_cast<int>(index);
    }
    return -1;
}

bool SaveConfiguration(DcmConfiguration& configuration, const ConfigurationFileSource& file, SheetLog& log)
{
    std::string path;
    try {
        // The same source as at load time. Here its failures become two error records instead of a
        // result.
        path = file().string();
    } catch (const std::filesystem::filesystem_error& e) {
        log.Error("Cannot create the configuration folder \"" + e.path1().string() + "\": " + e.code().message());
        log.Error("Failed to save configuration");
        return false;
    } catch (const std::exception& e) {
        log.Error(std::string("Cannot create the configuration folder: ") + e.what());
        log.Error("Failed to save configuration");
        return false;
    }
    log.Debug("Save configuration to: " + path);
    bool saved = false;
    try {
        // If the writer throws, saved stays false, so its error record is followed by the single
        // "Failed to save configuration".
        saved = configuration.SaveXMLConfiguration(path);
    } catch (const std::exception& e) {
        log.Error(std::string("Cannot write the configuration: ") + e.what());
    }
    if (!saved) {
        log.Error("Failed to save configuration");
        return false;
    }
    log.Debug("Configuration saved");
    return true;
}

SaveOutcome SaveAndExit(DcmConfiguration& configuration, const std::vector<SheetPage*>& pages, int current,
                        const ConfigurationFileSource& file, SheetLog& log, const std::function<bool()>& beforeWrite)
{
    SaveOutcome outcome;
    // outcome.page stays -1 except on PageRefused, and outcome.problem is filled only on
    // CheckFailed.
    if (auto problem = CheckConfiguration(configuration)) {
        outcome.step = SaveStep::CheckFailed;
        outcome.problem = *problem;
        return outcome;
    }
    outcome.page = LeaveShownPages(pages, current);
    if (outcome.page >= 0) {
        outcome.step = SaveStep::PageRefused;
        return outcome;
    }
    // An empty beforeWrite means there is nothing to ask, and the save goes on.
    if (beforeWrite && !beforeWrite()) {
        outcome.step = SaveStep::Stopped;
        return outcome;
    }
    outcome.step = SaveConfiguration(configuration, file, log) ? SaveStep::Saved : SaveStep::SaveFailed;
    return outcome;
}

} // namespace Telvane
