// The General page standalone on the offscreen platform: controls by their ids with their
// filters, load and store, the enabling rules, the per-entity correction, and its two buttons.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "AppFolders.h"
#include "pages/CConfiguratorPageGeneral.h"
#include "controls/CEditEx.h"
#include "GuiTestSupport.h"
#include "config/DcmConfiguration.h"

namespace {

using testsupport::Control;

// The application before the page.
struct GuiApplication {
    GuiApplication() { testsupport::EnsureGuiApplication(); }
};

struct CConfiguratorPageGeneralTest : testing::Test {
    void SetUp() override { page.SetConfiguration(&configuration); }
    CEditEx& Field(const char* id) { return Control<CEditEx>(page, id); }
    QCheckBox& Box(const char* id) { return Control<QCheckBox>(page, id); }
    QComboBox& List(const char* id) { return Control<QComboBox>(page, id); }

    GuiApplication application;
    DcmConfiguration configuration;
    testsupport::FakePrompter prompter;
    testsupport::FakeFileChooser files;
    testsupport::FakeLauncher launcher;
    CConfiguratorPageGeneral page{PageServices{prompter, files, launcher}};
};

TEST_F(CConfiguratorPageGeneralTest, LoadsEveryControlAndStoresThemBack)
{
    configuration.logmode = 1;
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
    EXPECT_EQ(List("1089").currentText(), "Daily");
    EXPECT_EQ(List("1084").currentText(), "WARN");
    EXPECT_EQ(List("1084").count(), 7);
    const std::pair<const char*, const char*> fields[] = {{"1085", "409600"}, {"1090", "7"},  {"1015", "ROUTER_7"},
                                                          {"1010", "40"},     {"1019", "4"},  {"1011", "32768"},
                                                          {"1087", "0"},      {"1017", "2762"}};
    for (const auto& [id, text] : fields)
        EXPECT_EQ(Field(id).text(), text) << id;
    EXPECT_TRUE(Box("1086").isChecked());
    EXPECT_FALSE(Box("1013").isChecked());
    EXPECT_FALSE(Box("1016").isChecked());
    EXPECT_TRUE(Box("1018").isChecked());
    // Daily: no size, a count; the plain port only with its box.
    EXPECT_FALSE(Field("1085").isEnabled());
    EXPECT_TRUE(Field("1090").isEnabled());
    EXPECT_FALSE(Field("1087").isEnabled());
    EXPECT_TRUE(Field("1017").isEnabled());

    // Unticked with port 0 the page is left, and both ports are stored as shown.
    Field("1019").setText(QStringLiteral("9"));
    ASSERT_TRUE(page.leave());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(configuration.loglevel, 30000);
    EXPECT_EQ(configuration.logmode, 1);
    EXPECT_EQ(configuration.maxassociationsae, 9);
    EXPECT_EQ(configuration.insecureport, 0);
    EXPECT_EQ(configuration.secureport, 2762);
    EXPECT_EQ(configuration.aetitle, "ROUTER_7");
}

TEST_F(CConfiguratorPageGeneralTest, TheControlsFollowTheirBoxesAndTheLogMode)
{
    page.enter();
    List("1089").setCurrentIndex(0);
    EXPECT_TRUE(Field("1085").isEnabled());
    EXPECT_TRUE(Field("1090").isEnabled());
    List("1089").setCurrentIndex(-1);
    EXPECT_FALSE(Field("1085").isEnabled());
    EXPECT_FALSE(Field("1090").isEnabled());

    QTest::mouseClick(&Box("1016"), Qt::LeftButton);
    EXPECT_FALSE(Box("1016").isChecked());
    EXPECT_FALSE(Field("1087").isEnabled());
    QTest::mouseClick(&Box("1018"), Qt::LeftButton);
    EXPECT_TRUE(Field("1017").isEnabled());
}

TEST_F(CConfiguratorPageGeneralTest, FieldsRefuseWhatTheRouterWouldNotRead)
{
    page.enter();
    auto& aetitle = Field("1015");
    aetitle.clear();
    QTest::keyClicks(&aetitle, "AB-c_9 x");
    EXPECT_EQ(aetitle.text(), "ABc_9x");
    aetitle.setText(QStringLiteral("ABCDEFGHIJKLMNOP"));
    QTest::keyClicks(&aetitle, "Q");
    EXPECT_EQ(aetitle.text(), "ABCDEFGHIJKLMNOP");

    auto& associations = Field("1010");
    associations.clear();
    QTest::keyClicks(&associations, "101");
    EXPECT_EQ(associations.text(), "10");
    associations.setText(QStringLiteral("1024"));
    EXPECT_EQ(associations.text(), "10");

    // An emptied association field is refused, not stored as 0.
    associations.clear();
    EXPECT_FALSE(page.leave());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Invalid value for 'Max. associations' (1-100)");
    EXPECT_EQ(configuration.maxassociations, 25);
}

TEST_F(CConfiguratorPageGeneralTest, PerEntityAboveTheTotalIsShownCorrected)
{
    page.enter();
    Field("1010").setText(QStringLiteral("10"));
    Field("1019").setText(QStringLiteral("20"));
    EXPECT_FALSE(page.leave());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "'Max. associations per entity (AE)' can not be greater than 'Max. associations'.");
    EXPECT_EQ(Field("1019").text(), "10");
    EXPECT_EQ(configuration.maxassociationsae, 15);
    EXPECT_TRUE(page.leave());
    EXPECT_EQ(configuration.maxassociationsae, 10);
}

TEST_F(CConfiguratorPageGeneralTest, AdvancedOpensTheTlsDialogAndTheLogFolderOpensOnTheDesktop)
{
    page.enter();
    auto& advanced = Control<QPushButton>(page, "1088");
    EXPECT_TRUE(advanced.isEnabled());
    QString title;
    prompter.onExec = [&](QDialog& dialog) { title = dialog.windowTitle(); };
    advanced.click();
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(title, "Advanced TLS/SSL Settings");

    Control<QPushButton>(page, "1000").click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toStdString(), GetLogFolder(false).string());

    // Without a configuration the handlers do nothing.
    CConfiguratorPageGeneral alone{PageServices{prompter, files, launcher}};
    Control<QPushButton>(alone, "1088").click();
    Control<QPushButton>(alone, "1000").click();
    EXPECT_EQ(prompter.execCount, 1);
    EXPECT_EQ(launcher.opened.size(), 1u);
}

} // namespace
