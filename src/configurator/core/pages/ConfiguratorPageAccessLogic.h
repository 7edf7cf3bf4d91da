#pragma once
// The "Access control" page without its widgets: which calling modalities may reach each
// configured modality through the router. The page shows aliases and maps every alias back to
// the first entity that has it, so aliases are its keys; it keeps no copy of the access data and
// reads the configuration again for every view.

#include <optional>
#include <string>
#include <vector>

class DcmEntities;

namespace Telvane {

class CheckPrompt;

// The modality list: the alias of every configured entity, in entity-list order.
std::vector<std::string> AccessModalities(const DcmEntities& entities);
// The row selected after the modality list was filled again: the one selected before, or the
// first when none was or the old row is gone (-1 for an empty list).
int AccessModalityRow(int previousRow, int rows);

// What the page shows for the selected modality.
struct AccessDetails {
    // Alias, AE title and host name of the entity; empty when no entity has the alias.
    std::string alias;
    std::string aetitle;
    std::string hostname;
    bool allowAll = false; // "Allow all:" checked
    // Whether the two lists are enabled; no value when they keep the state they had (no entity
    // or no access entry for the alias).
    std::optional<bool> listsEnabled;
    std::vector<std::string> available; // "Modalities available ", entity-list order
    std::vector<std::string> allowed;   // "Modalities allowed", the entry's order
};
// The details of the modality with this alias. While the entry allows all, both lists are empty
// and disabled (the allowed entities stay in the entry). Otherwise "available" holds every other
// entity that the entry does not allow yet.
AccessDetails GetAccessDetails(const DcmEntities& entities, const std::string& alias);

// "Allow all:" clicked: inverts the flag of the modality's access entry (whatever the check box
// shows). False, and nothing changed, when the alias names no entity or the entity has no entry.
bool ToggleAllowAll(DcmEntities& entities, const std::string& alias);
// ">>": allows the entities named by the chosen aliases (in their order, after those already
// allowed); each switches "allow all" off. Aliases that name no entity, the modality itself and
// entities already allowed are passed over.
void AllowModalities(DcmEntities& entities, const std::string& alias, const std::vector<std::string>& chosen);
// "<<": removes the chosen aliases from the modality's allowed list. "Allow all" stays off, also
// when the list becomes empty.
void DisallowModalities(DcmEntities& entities, const std::string& alias, const std::vector<std::string>& chosen);

// The question asked on leaving the page for a modality that allows nobody.
std::string EmptyAccessQuestion(const std::string& alias);
// Leaving the page: for every access entry (in list order) of a configured entity that neither
// allows all nor lists an allowed entity, asks EmptyAccessQuestion through prompt.Confirm. Yes
// (the user wants to edit the list) keeps the page: false at once. No goes on; true after the
// last entry.
bool CanLeaveAccessPage(const DcmEntities& entities, CheckPrompt& prompt);

} // namespace Telvane
