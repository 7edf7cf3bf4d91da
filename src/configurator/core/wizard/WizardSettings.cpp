/*
 * Holds the wizard's page logic without widgets. Step 1 decides its buttons from the chosen
 * environment and hosts, then stores them into WizardSettings. Steps 2 to 4 derive their buttons
 * from the port text, the modality lists and router B's file, and the texts the pages show are
 * built here. The pages call these functions with what the user entered and act on the returned
 * button masks, messages and paths. No state is kept between calls; the only shared data is the
 * constant syntax table. ChooseRouterBFolder alone touches the file system, resolving links and
 * testing write access.
 */
#include "configurator/core/wizard/WizardSettings.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "configurator/core/controls/SortedListBoxLogic.h"
#include "configurator/core/controls/TransferSyntaxName.h"

namespace fs = std::filesystem;

namespace Telvane {

// Indexed by the row of step 1's syntax list, so its order follows that list; its size is fixed by
// kWizardSyntaxCount in the header.
const int kWizardSyntaxNumbers[kWizardSyntaxCount] = {2, 0, 3, 21, 4, 5, 22, 24, 25, 26, 27, 23};

WizardStep1State CheckWizardStep1(const WizardStep1Fields& fields)
{
    // Starts with no button, so a page with no environment chosen, or with an empty host, keeps
    // Next off.
    WizardStep1State state;
    if (fields.environment == kWizardSingleNetwork) {
        if (!fields.host.empty())
            state.buttons = kWizardNext;
    } else if (fields.environment == kWizardTwoNetworks) {
        if (!fields.hostA.empty() && !fields.hostB.empty()) {
            // Equal hosts win over the syntax: "RouterA" and "routera" set hostsEqual and leave
            // Next off even with a syntax chosen, because the syntax is only looked at for
            // different hosts.
            if (CompareStringsNoCase(fields.hostA, fields.hostB) == 0)
                state.hostsEqual = true;
            else if (fields.syntaxNumber != -1)
                state.buttons = kWizardNext;
        }
    }
    return state;
}

void StoreWizardStep1(const WizardStep1Fields& fields, WizardSettings& settings)
{
    settings.environment = fields.environment;
    // The single-network branch leaves hostB and transferSyntax untouched, so values from an
    // earlier pass through the two-router environment stay in the settings; any other environment,
    // including none, takes the two-host branch.
    if (fields.environment == kWizardSingleNetwork) {
        settings.hostA = fields.host;
    } else {
        settings.hostA = fields.hostA;
        settings.hostB = fields.hostB;
        settings.transferSyntax = fields.syntaxNumber;
    }
}

int WizardPortValue(std::string_view text)
{
    int value = 0;
    // from_chars takes an optional minus but no plus or spaces, and the whole text must be
    // consumed: "80" gives 80; " 80", "80a" and "" give 0; "-5" gives -5; "99999999999" is out of
    // range and gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

unsigned WizardStep2Buttons(std::string_view portText)
{
    const int port = WizardPortValue(portText);
    // Zero and negative values from WizardPortValue fail here, so text that is not a number only
    // enables Back.
    if (port >= kWizardPortMinimum && port <= kWizardPortMaximum)
        return kWizardBack | kWizardNext;
    return kWizardBack;
}

std::string StepWizardPort(std::string_view portText, int delta)
{
    // The up arrow reports a negative delta, hence the inverted sign. Text that is not a number
    // counts as 0: up gives "1", and down gives -1, clamped to "1"; "65535" up gives 65536,
    // clamped to "65535".
    int port = WizardPortValue(portText) + (delta < 0 ? 1 : -1);
    if (port < kWizardPortMinimum)
        port = kWizardPortMinimum;
    if (port > kWizardPortMaximum)
        port = kWizardPortMaximum;
    return std::to_string(port);
}

std::string WizardQualityText(int quality)
{
    return std::to_string(quality) + "%";
}

std::string WizardDeviationText(int deviation)
{
    return std::to_string(deviation);
}

std::string WizardRatioText(int ratio)
{
    return "1:" + std::to_string(ratio);
}

std::vector<std::string> WizardModalityRow(const DcmEntity& entity, int number)
{
    return {std::to_string(number),
            entity.alias,
            entity.aetitle,
            entity.hostname,
            std::to_string(static_cast<unsigned>(entity.port)),
            GetTransferSyntaxName(entity.preferredsyntax)};
}

unsigned WizardStep3Buttons(int environment, const DcmEntityList& networkA, const DcmEntityList& networkB)
{
    bool next = false;
    // Network B only counts with two routers; a single router needs at least two modalities in
    // network A and ignores B.
    if (environment == kWizardTwoNetworks)
        next = !networkA.empty() && !networkB.empty();
    else
        next = networkA.size() >= 2;
    return next ? kWizardBack | kWizardNext : kWizardBack;
}

std::string DeleteWizardModalityQuestion(const std::string& aetitle)
{
    return "Do you really want to delete the modality '" + aetitle + "'?";
}

std::vector<std::string> SharedAETitles(const DcmEntityList& networkA, const DcmEntityList& networkB)
{
    std::vector<std::string> titles;
    // An AE title that appears twice in network A and once in network B is listed twice; the order
    // is network A's.
    for (const DcmEntity& entity : networkA) {
        if (DcmEntities::HasEntity(networkB, entity.aetitle))
            titles.push_back(entity.aetitle);
    }
    return titles;
}

std::string SharedAETitleWarning(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return {};
    std::string list;
    for (const std::string& title : titles)
        list += "\t" + title + "\n";
    return "These AE titles are used in network A and in network B:\n\n" + list +
           "\nEach router keeps only the modality of network A under such a title; the modality of network B "
           "with the same AE title is not written into either configuration and cannot be reached.\n\n"
           "Give every modality its own AE title to reach both.";
}

std::vector<std::string> SharedNames(const DcmEntityList& networkA, const DcmEntityList& networkB)
{
    std::vector<std::string> names;
    for (const DcmEntity& entity : networkA) {
        if (DcmEntities::HasEntityWithAlias(networkB, entity.alias))
            names.push_back(entity.alias);
    }
    return names;
}

std::string SharedNameMessage(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string list;
    for (const std::string& name : names)
        list += "\t" + name + "\n";
    return "These names are used in network A and in network B:\n\n" + list +
           "\nBoth networks' modalities go into each router's file, where every modality needs a name of its "
           "own. Rename or delete one of each pair to go on.";
}

unsigned WizardStep4Buttons(int environment, const std::string& fileB)
{
    // Router A's file is not checked here; only the two-router environment needs fileB before
    // Next.
    if (environment == kWizardTwoNetworks && fileB.empty())
        return kWizardBack;
    return kWizardBack | kWizardNext;
}

namespace {

// The path with every link resolved as far as it exists, for comparing locations.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and appends the rest as written;
    // on any error the lexically normal form is used, so the comparison falls back to the spelling
    // of the path.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return path.lexically_normal();
    return resolved;
}

} // namespace

WizardFolderChoice ChooseRouterBFolder(const std::string& folder, const std::string& ownFile,
                                       const std::function<int(const std::string&)>& ensureFolder)
{
    WizardFolderChoice choice;
    const fs::path chosen(folder);
    // Paths are compared after resolving, so a chosen folder that is a link to the folder of
    // ownFile counts as the same location. This branch returns before ensureFolder and the access
    // test, so neither runs for that folder.
    if (Resolved(chosen) == Resolved(fs::path(ownFile).parent_path())) {
        choice.fileB = (chosen / "router_b.xml").string();
        choice.notice = true;
        choice.message = "The files for router A and B have the same location.\nThe file for router B will be changed "
                         "to:\n\n\t" +
                         choice.fileB +
                         "\n\nKeep in mind to rename the file back to 'router.xml' when applying it to the system "
                         "of router B!";
        return choice;
    }
    // ensureFolder runs first and may create the folder; access is only tried when it reports 0.
    // Both write and search permission are needed to create router.xml inside the folder.
    if (ensureFolder(folder) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0) {
        choice.fileB = (chosen / "router.xml").string();
        return choice;
    }
    // fileB stays empty and notice stays false, which marks the message as an error.
    choice.message = kNoAccessMessage;
    return choice;
}

} // namespace Telvane
