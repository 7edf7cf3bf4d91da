// The General page standalone on the offscreen platform: controls by their names with their
// filters, load and store, the enabling rules, the per-entity correction, and its two buttons.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "common/AppFolders.h"
#include "configurator/ui/pages/CConfiguratorPageGeneral.h"
#include "configurator/ui/controls/CEditEx.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

using TestSupport::Control;

// The application before the page.
struct GuiApplication {
    // Built in a member declared before the page, so a GUI application exists before the page's
    // widgets are made, since members are initialised in declaration order.
    GuiApplication() { TestSupport::EnsureGuiApplication(); }
};

// Each test gets a fresh default configuration, fake services and a page on them. SetUp only
// attaches the configuration, so the controls hold nothing from it until a test calls enter.
struct CConfiguratorPageGeneralTest : testing::Test {
    void SetUp() override { page.SetConfiguration(&configuration); }
    // Typed shortcuts to Control for the three kinds of control these tests read, each looked up
    // on the page by its control name.
    CEditEx& Field(ControlName id) { return Control<CEditEx>(page, id); }
    QCheckBox& Box(ControlName id) { return Control<QCheckBox>(page, id); }
    QComboBox& List(ControlName id) { return Control<QComboBox>(page, id); }

    GuiApplication application;
    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    // Declared after the fakes because the services hold references to prompter, files and
    // launcher, which must already be constructed.
    CConfiguratorPageGeneral page{PageServices{prompter, files, launcher}};
};

TEST_F(CConfiguratorPageGeneralTest, LoadsEveryControlAndStoresThemBack)
{
    configuration.logmode = 1;
    // 15000 is not among the listed levels. The test expects the list to show WARN and leave to
    // store 30000, so an in-between level is stored back as the level the list shows.
    configuration.loglevel = 15000;
    configuration.logmaxsize = 409600;
    configuration.logmaxcount = 7;
    configuration.aetitle = "ROUTER_7";
    configuration.maxassociations = 40;
    configuration.maxassociationsae = 4;
    configuration.maxpdu = 32768;
    configuration.enablepseudo = true;
    configuration.enablesearchforall = false;
    configuration.enableinsecure = false;
    configuration.insecureport = 0;
    configuration.enablesecure = true;
    configuration.secureport = 2762;
    page.enter();

    EXPECT_EQ(page.Caption(), "General");
    EXPECT_EQ(List(ControlNames::General::kLogMode).currentText(), "Daily");
    EXPECT_EQ(List(ControlNames::General::kLogLevel).currentText(), "WARN");
    // The level list holds seven entries.
    EXPECT_EQ(List(ControlNames::General::kLogLevel).count(), 7);
    const std::pair<ControlName, const char*> fields[] = {
        {ControlNames::General::kLogMaxSize, "409600"},      {ControlNames::General::kLogMaxCount, "7"},
        {ControlNames::General::kAETitle, "ROUTER_7"},       {ControlNames::General::kMaxAssociations, "40"},
        {ControlNames::General::kMaxAssociationsPerAE, "4"}, {ControlNames::General::kMaxPdu, "32768"},
        {ControlNames::General::kInsecurePort, "0"},         {ControlNames::General::kSecurePort, "2762"}};
    // Streaming id.name into the failure message names the control whose text differs.
    for (const auto& [id, text] : fields)
        EXPECT_EQ(Field(id).text(), text) << id.name;
    EXPECT_TRUE(Box(ControlNames::General::kPseudonymisation).isChecked());
    EXPECT_FALSE(Box(ControlNames::General::kSearchForAll).isChecked());
    EXPECT_FALSE(Box(ControlNames::General::kAllowInsecure).isChecked());
    EXPECT_TRUE(Box(ControlNames::General::kAllowSecure).isChecked());
    // Daily: no size, a count; the plain port only with its box.
    EXPECT_FALSE(Field(ControlNames::General::kLogMaxSize).isEnabled());
    EXPECT_TRUE(Field(ControlNames::General::kLogMaxCount).isEnabled());
    EXPECT_FALSE(Field(ControlNames::General::kInsecurePort).isEnabled());
    EXPECT_TRUE(Field(ControlNames::General::kSecurePort).isEnabled());

    // Unticked with port 0 the page is left, and both ports are stored as shown.
    Field(ControlNames::General::kMaxAssociationsPerAE).setText(QStringLiteral("9"));
    // ASSERT because the checks below read values that only a successful leave stores; an empty
    // message list means no prompt was shown.
    ASSERT_TRUE(page.leave());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(configuration.loglevel, 30000);
    EXPECT_EQ(configuration.logmode, 1);
    EXPECT_EQ(configuration.maxassociationsae, 9);
    EXPECT_EQ(configuration.insecureport, 0);
    EXPECT_EQ(configuration.secureport, 2762);
    EXPECT_EQ(configuration.aetitle, "ROUTER_7");
}

// A fresh configuration: index 0 enables both log fields, while index -1 (no choice) disables
// both, so the rule goes by the selected entry and treats none as disabling.
TEST_F(CConfiguratorPageGeneralTest, TheControlsFollowTheirBoxesAndTheLogMode)
{
    page.enter();
    List(ControlNames::General::kLogMode).setCurrentIndex(0);
    EXPECT_TRUE(Field(ControlNames::General::kLogMaxSize).isEnabled());
    EXPECT_TRUE(Field(ControlNames::General::kLogMaxCount).isEnabled());
    List(ControlNames::General::kLogMode).setCurrentIndex(-1);
    EXPECT_FALSE(Field(ControlNames::General::kLogMaxSize).isEnabled());
    EXPECT_FALSE(Field(ControlNames::General::kLogMaxCount).isEnabled());

    // The click leaves the box unticked, so a fresh configuration starts with plain connections
    // allowed. The secure port is enabled after its click, so that box starts unticked.
    QTest::mouseClick(&Box(ControlNames::General::kAllowInsecure), Qt::LeftButton);
    EXPECT_FALSE(Box(ControlNames::General::kAllowInsecure).isChecked());
    EXPECT_FALSE(Field(ControlNames::General::kInsecurePort).isEnabled());
    QTest::mouseClick(&Box(ControlNames::General::kAllowSecure), Qt::LeftButton);
    EXPECT_TRUE(Field(ControlNames::General::kSecurePort).isEnabled());
}

TEST_F(CConfiguratorPageGeneralTest, FieldsRefuseWhatTheRouterWouldNotRead)
{
    page.enter();
    auto& aetitle = Field(ControlNames::General::kAETitle);
    aetitle.clear();
    // Typed "AB-c_9 x" ends as "ABc_9x": the hyphen and the space are refused, while the
    // lower-case letters and the underscore pass.
    QTest::keyClicks(&aetitle, "AB-c_9 x");
    EXPECT_EQ(aetitle.text(), "ABc_9x");
    // Sixteen characters fill the title, so the seventeenth keystroke is dropped.
    aetitle.setText(QStringLiteral("ABCDEFGHIJKLMNOP"));
    QTest::keyClicks(&aetitle, "Q");
    EXPECT_EQ(aetitle.text(), "ABCDEFGHIJKLMNOP");

    auto& associations = Field(ControlNames::General::kMaxAssociations);
    associations.clear();
    // "101" ends as "10" because the third keystroke would go past 100. The following setText of
    // "1024" is refused too, so the filter also applies to text set from code.
    QTest::keyClicks(&associations, "101");
    EXPECT_EQ(associations.text(), "10");
    associations.setText(QStringLiteral("1024"));
    EXPECT_EQ(associations.text(), "10");

    // An emptied association field is refused, not stored as 0.
    associations.clear();
    // Leave fails with one prompt giving the 1-100 range, and the configuration keeps 25, the
    // value a fresh configuration holds.
    EXPECT_FALSE(page.leave());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Invalid value for 'Max. associations' (1-100)");
    EXPECT_EQ(configuration.maxassociations, 25);
}

TEST_F(CConfiguratorPageGeneralTest, PerEntityAboveTheTotalIsShownCorrected)
{
    page.enter();
    Field(ControlNames::General::kMaxAssociations).setText(QStringLiteral("10"));
    Field(ControlNames::General::kMaxAssociationsPerAE).setText(QStringLiteral("20"));
    // A per-entity value of 20 above a total of 10 fails the first leave, and the field is
    // rewritten to 10. The configuration keeps its 15 until the second leave stores the corrected
    // 10.
    EXPECT_FALSE(page.leave());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "'Max. associations per entity (AE)' can not be greater than 'Max. associations'.");
    EXPECT_EQ(Field(ControlNames::General::kMaxAssociationsPerAE).text(), "10");
    EXPECT_EQ(configuration.maxassociationsae, 15);
    EXPECT_TRUE(page.leave());
    EXPECT_EQ(configuration.maxassociationsae, 10);
}

TEST_F(CConfiguratorPageGeneralTest, AdvancedOpensTheTlsDialogAndTheLogFolderOpensOnTheDesktop)
{
    page.enter();
    auto& advanced = Control<QPushButton>(page, ControlNames::General::kTlsSettings);
    EXPECT_TRUE(advanced.isEnabled());
    QString title;
    // The fake prompter hands each dialog it runs to onExec; the title is captured here because
    // the dialog is gone once click returns.
    prompter.onExec = [&](QDialog& dialog) { title = dialog.windowTitle(); };
    advanced.click();
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(title, "Advanced TLS/SSL Settings");

    Control<QPushButton>(page, ControlNames::General::kOpenLogFolder).click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    // The launcher gets the path from GetLogFolder(false), compared as a string.
    EXPECT_EQ(launcher.opened[0].toStdString(), GetLogFolder(false).string());

    // Without a configuration the handlers do nothing.
    CConfiguratorPageGeneral alone{PageServices{prompter, files, launcher}};
    Control<QPushButton>(alone, ControlNames::General::kTlsSettings).click();
    Control<QPushButton>(alone, ControlNames::General::kOpenLogFolder).click();
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(launcher.opened.size(), 1u);
}

} // namespace
