#pragma once
// "Add/Edit AE mapping entry" without its widgets: the outgoing field's characters, the titles
// the dialog offers, and its checks of OK.

#include <string>
#include <vector>

class DcmConfiguration;

namespace Dicom {
class DcmAETitleMapping;
}

namespace Telvane {

class CheckPrompt;

// The dialog's outgoing field: letters, digits and these characters, at most this many.
inline constexpr char16_t kOutgoingExtraChars[] = u"_";
inline constexpr int kOutgoingTitleLimit = 16;

// The incoming titles the dialog offers: the AE title of every configured entity, in entity-list
// order; when adding (no incoming preset) those already mapped are left out.
std::vector<std::string> MappingIncomingChoices(const DcmConfiguration& configuration,
                                                const std::string& incomingPreset);

// The dialog's fields at OK.
struct MappingValues {
    bool incomingChosen = false; // a title of the list is selected
    std::string incoming;
    std::string outgoing;
    std::string oldIncoming; // the preset when editing, empty when adding
};
// The checks of OK in their order; the first that fails shows its text through prompt.Error and
// gives false: no incoming title chosen; no outgoing title; both equal (case-sensitive); the
// incoming title is another entry's (the entry edited keeps its own).
bool CheckMappingValues(const MappingValues& values, const Dicom::DcmAETitleMapping& mapping, CheckPrompt& prompt);

} // namespace Telvane
