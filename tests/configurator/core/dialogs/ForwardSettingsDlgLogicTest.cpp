// The forward settings dialog's logic: an empty wait time is refused, the values are stored.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "configurator/core/dialogs/ForwardSettingsDlgLogic.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;
using TestSupport::FakeCheckPrompt;

TEST(ForwardSettingsDlgLogic, SettingsRefuseAnEmptyWaitTime)
{
    DcmConfiguration configuration;
    // A default configuration loads 3 retries and a wait time of 180.
    ForwardSettingsValues values = LoadForwardSettings(configuration);
    EXPECT_EQ(values.retries, 3u);
    EXPECT_EQ(values.waitTime, 180u);

    FakeCheckPrompt prompt;
    values.waitTime = 0;
    // The emptiness flag, set together with the 0, marks the field as not filled in; the message
    // quotes the allowed range of 1 to 65535.
    values.waitTimeEmpty = true;
    EXPECT_FALSE(CheckForwardSettings(values, prompt));
    EXPECT_EQ(prompt.shown,
              std::vector<std::string>{
                  "error: Please, enter a value into the 'Waittime before retry' field between 1 and 65535."});

    // Retries 0 and wait time 1, the lowest value the message allows, pass the check. Storing then
    // copies asynchron, retries, wait time and folder into the configuration.
    values = {false, 0, 1, false, "/var/spool/forward"};
    prompt.shown.clear();
    EXPECT_TRUE(CheckForwardSettings(values, prompt)) << "no retries is allowed";
    StoreForwardSettings(values, configuration);
    EXPECT_FALSE(configuration.asynchron);
    EXPECT_EQ(configuration.retries, 0);
    EXPECT_EQ(configuration.waittime, 1);
    EXPECT_EQ(configuration.storefolder, "/var/spool/forward");
}
