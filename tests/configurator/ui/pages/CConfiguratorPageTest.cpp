// The page base: a page loads on every activation and is asked on leaving only when there is a
// configuration to edit; the sheet's save flow sees which pages were ever shown.

#include <gtest/gtest.h>

#include "configurator/ui/pages/CConfiguratorPage.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"

namespace {

class CountingPage : public CConfiguratorPage {
public:
    using CConfiguratorPage::CConfiguratorPage;
    int loads = 0;
    int leaves = 0;
    bool accept = true;

protected:
    void OnSetActive() override { ++loads; }
    bool OnKillActive() override
    {
        ++leaves;
        return accept;
    }
};

struct CConfiguratorPageTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    PageServices services{prompter, files, launcher};
};

TEST_F(CConfiguratorPageTest, LoadsOnEveryActivationAndAsksOnLeavingOnlyWithAConfiguration)
{
    CountingPage page("General", services);
    EXPECT_EQ(page.Caption(), "General");
    EXPECT_FALSE(page.wasShown());

    // Without a configuration the handlers do nothing and the page can always be left.
    page.enter();
    page.accept = false;
    EXPECT_TRUE(page.wasShown());
    EXPECT_TRUE(page.leave());
    EXPECT_EQ(page.loads, 0);
    EXPECT_EQ(page.leaves, 0);

    DcmConfiguration configuration;
    page.SetConfiguration(&configuration);
    EXPECT_EQ(page.GetConfiguration(), &configuration);
    page.enter();
    page.enter();
    EXPECT_EQ(page.loads, 2);
    EXPECT_FALSE(page.leave());
    page.accept = true;
    EXPECT_TRUE(page.leave());
    EXPECT_EQ(page.leaves, 2);
}

} // namespace
