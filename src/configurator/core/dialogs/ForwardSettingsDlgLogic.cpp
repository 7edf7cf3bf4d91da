/*
 * Copies the forward settings between the configuration's int fields and the dialog's unsigned
 * fields. CheckForwardSettings runs between loading and storing, and it tests only the wait time.
 */
#include "configurator/core/dialogs/ForwardSettingsDlgLogic.h"

#include "configurator/core/controls/CheckPrompt.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

ForwardSettingsValues LoadForwardSettings(const DcmConfiguration& configuration)
{
    ForwardSettingsValues values;
    values.asynchron = configuration.asynchron;
    values.retries = static_cast<unsigned>(configuration.retries);
    values.waitTime = static_cast<unsigned>(configuration.waittime);
    values.storeFolder = configuration.storefolder;
    return values;
}

bool CheckForwardSettings(const ForwardSettingsValues& values, CheckPrompt& prompt)
{
    // Example: an empty field reads 0 and is caught by waitTimeEmpty, 0 also falls below the
    // minimum, and 65536 falls above the maximum. The retry count is not checked here.
    if (values.waitTimeEmpty || values.waitTime < kMinForwardWaitTime || values.waitTime > kMaxForwardWaitTime) {
        prompt.Error("Please, enter a value into the 'Waittime before retry' field between 1 and 65535.");
        return false;
    }
    return true;
}

void StoreForwardSettings(const ForwardSettingsValues& values, DcmConfiguration& configuration)
{
    configuration.asynchron = values.asynchron;
    configuration.retries = static_cast<int>(values.retries);
    configuration.waittime = static_cast<int>(values.waitTime);
    configuration.storefolder = values.storeFolder;
}

} // namespace Telvane
