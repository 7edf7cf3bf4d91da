#pragma once
// The configuration sheet's work that needs no window: reading router.xml when the sheet is
// built, the checks of the whole configuration before it is saved, asking the pages, and writing
// router.xml. The sheet (CConfiguratorSheet) shows the boxes and switches the pages.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DcmConfiguration;
class SheetPage;

namespace Telvane {

// The pages by their place in the sheet.
enum SheetPageIndex : int {
    kPageGeneral = 0,
    kPageCodecSettings = 1,
    kPageEntities = 2,
    kPageAccess = 3,
    kPageForward = 4,
    kPageAEMapping = 5,
    kPageAttributes = 6,
    kPagePlugins = 7,
    kPageCount = 8,
};

// The tab captions in sheet order.
extern const char* const kPageCaptions[kPageCount];

extern const char* const kSavedMessage;
extern const char* const kSaveFailedMessage;
extern const char* const kQueryCloseMessage;

// Where the sheet writes to the program's log.
class SheetLog {
public:
    virtual ~SheetLog() = default;
    virtual void Debug(const std::string& message) = 0;
    virtual void Warn(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
};

// The path of router.xml; may throw std::filesystem::filesystem_error when its folder cannot be
// created. The program uses GetConfigurationFile.
using ConfigurationFileSource = std::function<std::filesystem::path()>;

// What reading router.xml at the sheet's start gave.
struct LoadResult {
    std::string path;        // the file read; empty when its folder could not be made
    bool loaded = false;     // ReadXMLConfiguration's result
    bool missing = false;    // there was no file: the quiet case of a first start
    std::string problem;     // why it could not be read (ReadXMLConfiguration's reason)
    std::string folderError; // for the user when the folder could not be made: names it and why
    // The modalities of the file that the reader dropped (an earlier one has the AE title), one
    // text each: "'<name>' (AE title <title>, host <host>, port <port>), whose AE title is that of
    // '<earlier name>'".
    std::vector<std::string> droppedEntities;
    // The file is there and unreadable, and Telvane cannot even keep a copy of it (a folder, a
    // pipe, a file this user may not read): why, for the box at the start. Empty otherwise.
    std::string notCopyable;

    // A file is there but could not be read: the user is told at once, and a save that would
    // replace it asks first and keeps it (KeepUnreadableFile).
    bool Unreadable() const { return !loaded && !missing && folderError.empty() && !path.empty(); }
};

// Reads router.xml into the configuration. A folder that cannot be made leaves the configuration
// at its defaults and says so in folderError; no exception leaves.
LoadResult LoadConfiguration(DcmConfiguration& configuration, const ConfigurationFileSource& file);

// Logs what LoadConfiguration did ("Load configuration from: ", then "Configuration loaded" or
// "Failed to initialize configuration", with the reason when a file was there).
void LogLoadResult(const LoadResult& result, SheetLog& log);

// The box shown at the start for an unreadable file: the file, the reason, and what a save does:
// ask first and keep a copy (under the name DcmConfiguration::NewCopyPath gives), or, for an
// object that cannot be copied, that it cannot be replaced and has to be moved away first.
std::string UnreadableFileMessage(const LoadResult& result);
// The box shown at the start for the modalities the reader dropped: which, and that a save leaves
// them out of the file. Empty when none was dropped.
std::string DroppedEntitiesMessage(const LoadResult& result);
// What "Save and Exit" does about an unreadable file, asked just before it writes.
struct UnreadableFilePlan {
    enum class Step { Write, Ask, Refuse } step = Step::Write;
    std::string text; // Ask: the question; Refuse: the box that says why and what to do
};
// Write when the file is gone meanwhile; Refuse while it is still something that cannot be
// copied (the user has to move it away); else Ask, naming the copy that will be kept.
UnreadableFilePlan PlanReplacingUnreadableFile(const LoadResult& result);
// Keeps the unreadable file under a new name (DcmConfiguration::KeepNewCopy; an older copy is
// never replaced) before it is written over (nothing to keep when it is gone meanwhile). False
// with the text of the box that says why it could not be kept; the file is then not replaced.
bool KeepUnreadableFile(const LoadResult& result, std::string& message);

// A test of the whole configuration that failed: its text and the page that fixes it.
struct ConfigurationProblem {
    std::string text;
    int page = kPageGeneral;
};

// The five tests in their order; the first that fails, or nothing when all pass.
std::optional<ConfigurationProblem> CheckConfiguration(const DcmConfiguration& configuration);

// Asks every page that was ever shown, in sheet order, to validate and store its controls. A
// page other than the current one (index `current`; -1 for none) first takes the
// configuration's values again: it stored its controls when it was left, and what changed the
// configuration since (a plug-in's dialog, another page) must not be written over by them.
// Returns the index of the first page that refused (it has told the user why), or -1.
int LeaveShownPages(const std::vector<SheetPage*>& pages, int current);

// Writes router.xml ("Save configuration to: ", then "Configuration saved" or "Failed to save
// configuration"). False when the file or its folder could not be written; no exception leaves.
bool SaveConfiguration(DcmConfiguration& configuration, const ConfigurationFileSource& file, SheetLog& log);

// "Save and Exit" without the windows: the checks on the configuration as it is, then the shown
// pages (LeaveShownPages; `current` is the page on show), then `beforeWrite` (when given; false
// stops: it has told the user why), then the file. The sheet ends only on Saved.
enum class SaveStep { CheckFailed, PageRefused, Stopped, SaveFailed, Saved };
struct SaveOutcome {
    SaveStep step = SaveStep::Saved;
    ConfigurationProblem problem; // CheckFailed: what failed
    int page = -1;                // PageRefused: the page that refused
};
SaveOutcome SaveAndExit(DcmConfiguration& configuration, const std::vector<SheetPage*>& pages, int current,
                        const ConfigurationFileSource& file, SheetLog& log,
                        const std::function<bool()>& beforeWrite = {});

} // namespace Telvane
