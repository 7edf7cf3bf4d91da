#pragma once
// "Forward Settings" without its widgets: the values of its fields, their ranges, the check of
// OK and the writing into the configuration.

#include <string>

class DcmConfiguration;

namespace Telvane {

class CheckPrompt;

// The fields as CEditEx reads them (an empty field reads 0; waitTimeEmpty tells it apart).
struct ForwardSettingsValues {
    bool asynchron = true;
    unsigned retries = 0;
    unsigned waitTime = 0;
    bool waitTimeEmpty = false;
    std::string storeFolder;
};
inline constexpr unsigned kMaxForwardRetries = 65535;
inline constexpr unsigned kMinForwardWaitTime = 1;
inline constexpr unsigned kMaxForwardWaitTime = 65535;

ForwardSettingsValues LoadForwardSettings(const DcmConfiguration& configuration);
// An empty (or 0) wait time is refused: the router would drop it and wait its default instead.
// A retry count of 0 is kept (the router corrects it with a warning).
bool CheckForwardSettings(const ForwardSettingsValues& values, CheckPrompt& prompt);
void StoreForwardSettings(const ForwardSettingsValues& values, DcmConfiguration& configuration);

} // namespace Telvane
