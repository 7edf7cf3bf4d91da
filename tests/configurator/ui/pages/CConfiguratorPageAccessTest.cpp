// The "Access control" page on the offscreen platform: the modality list and the details of the
// selected modality, the lists' and buttons' enabling, ">>" taking the chosen rows in list order,
// "<<", "Allow all:" switching the entry while its list is kept, the question on leaving, and a
// new activation after entities changed; screenshots for review.

#include <gtest/gtest.h>

#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "configurator/ui/pages/CConfiguratorPageAccess.h"
#include "support/EntityBuilder.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;
using TestSupport::Entity;

namespace {

QStringList Items(QListWidget& list)
{
    QStringList items;
    for (int row = 0; row < list.count(); ++row)
        items << list.item(row)->text();
    return items;
}

struct CConfiguratorPageAccessTest : testing::Test {
    // CT1 allows all; PACS1 allows the CT; MR1 allows nobody; US1 has no access entry.
    void SetUp() override
    {
        for (const auto& [alias, title] : {std::pair{"CT", "CT1"}, {"MR", "MR1"}, {"PACS", "PACS1"}, {"US", "US1"}})
            configuration.entities.AddEntity(Entity(title).Alias(alias).Host(std::string("host-") + title));
        auto& access = configuration.entities.accesslist;
        access.emplace_back("CT1", true);
        access.emplace_back("PACS1", true);
        access.AddEntity("PACS1", *configuration.entities.GetEntity("CT1"));
        access.emplace_back("MR1", false);
        page.SetConfiguration(&configuration);
        page.resize(640, 360);
        page.show();
        page.enter();
    }

    QListWidget& List(ControlName id) { return Control<QListWidget>(page, id); }
    QString Text(ControlName id) { return Control<QLabel>(page, id).text(); }
    QCheckBox& AllowAll() { return Control<QCheckBox>(page, ControlNames::Access::kAllowAll); }
    QPushButton& Button(ControlName id) { return Control<QPushButton>(page, id); }
    void SelectModality(const QString& alias)
    {
        List(ControlNames::Access::kModalities)
            .setCurrentItem(List(ControlNames::Access::kModalities).findItems(alias, Qt::MatchExactly).front());
    }
    DcmAccess& Entry(const std::string& title) { return *configuration.entities.accesslist.FindAccess(title); }

    // The application comes before the page below.
    struct Application {
        Application() { TestSupport::EnsureGuiApplication(); }
    } application;
    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    CConfiguratorPageAccess page{PageServices{prompter, files, launcher}};
};

} // namespace

TEST_F(CConfiguratorPageAccessTest, ShowsEachModalitysEntry)
{
    EXPECT_EQ(page.Caption(), "Access control");
    EXPECT_EQ(Items(List(ControlNames::Access::kModalities)), (QStringList{"CT", "MR", "PACS", "US"}));
    EXPECT_EQ(List(ControlNames::Access::kModalities).currentRow(), 0) << "the first modality is selected";

    // Allow all: checked, both lists empty and disabled, nothing to move.
    EXPECT_EQ(Text(ControlNames::Access::kAlias), "CT");
    EXPECT_EQ(Text(ControlNames::Access::kAETitle), "CT1");
    EXPECT_EQ(Text(ControlNames::Access::kHostName), "host-CT1");
    EXPECT_TRUE(AllowAll().isChecked());
    EXPECT_FALSE(List(ControlNames::Access::kAvailable).isEnabled());
    EXPECT_FALSE(List(ControlNames::Access::kAllowed).isEnabled());
    EXPECT_FALSE(Button(ControlNames::Access::kAllow).isEnabled());
    EXPECT_FALSE(Button(ControlNames::Access::kDisallow).isEnabled());
    TestSupport::SaveScreenshot(page, "configurator-page-access-allow-all");

    SelectModality("PACS");
    EXPECT_EQ(Text(ControlNames::Access::kAETitle), "PACS1");
    EXPECT_FALSE(AllowAll().isChecked());
    EXPECT_TRUE(List(ControlNames::Access::kAvailable).isEnabled());
    EXPECT_EQ(Items(List(ControlNames::Access::kAvailable)), (QStringList{"MR", "US"}))
        << "neither itself nor the CT it allows";
    EXPECT_EQ(Items(List(ControlNames::Access::kAllowed)), (QStringList{"CT"}));
    EXPECT_TRUE(Button(ControlNames::Access::kAllow).isEnabled());
    EXPECT_TRUE(Button(ControlNames::Access::kDisallow).isEnabled());
    List(ControlNames::Access::kAvailable).item(1)->setSelected(true);
    TestSupport::SaveScreenshot(page, "configurator-page-access-list");

    // No access entry: the details, empty lists that keep their state; "Allow all:" stays off.
    SelectModality("US");
    EXPECT_EQ(Text(ControlNames::Access::kHostName), "host-US1");
    EXPECT_EQ(List(ControlNames::Access::kAvailable).count() + List(ControlNames::Access::kAllowed).count(), 0);
    EXPECT_TRUE(List(ControlNames::Access::kAvailable).isEnabled());
    AllowAll().click();
    EXPECT_FALSE(AllowAll().isChecked());
    EXPECT_EQ(configuration.entities.accesslist.FindAccess("US1"), nullptr);
}

TEST_F(CConfiguratorPageAccessTest, MovesAndAllowAllActOnTheEntry)
{
    SelectModality("MR");
    EXPECT_EQ(Items(List(ControlNames::Access::kAvailable)), (QStringList{"CT", "PACS", "US"}));
    EXPECT_FALSE(Button(ControlNames::Access::kDisallow).isEnabled()) << "nothing allowed yet";
    // Chosen from the bottom up: they are still allowed in list order.
    List(ControlNames::Access::kAvailable).item(2)->setSelected(true);
    List(ControlNames::Access::kAvailable).item(0)->setSelected(true);
    Button(ControlNames::Access::kAllow).click();
    EXPECT_EQ(List(ControlNames::Access::kModalities).currentItem()->text(), "MR") << "the modality stays selected";
    EXPECT_EQ(Items(List(ControlNames::Access::kAllowed)), (QStringList{"CT", "US"}));
    EXPECT_EQ(Items(List(ControlNames::Access::kAvailable)), (QStringList{"PACS"}));
    List(ControlNames::Access::kAvailable).item(0)->setSelected(true);
    Button(ControlNames::Access::kAllow).click();
    EXPECT_EQ(Items(List(ControlNames::Access::kAllowed)), (QStringList{"CT", "US", "PACS"}))
        << "after those already allowed";
    EXPECT_EQ(List(ControlNames::Access::kAvailable).count(), 0);
    EXPECT_FALSE(Button(ControlNames::Access::kAllow).isEnabled());

    // Allow all keeps the list in the entry and shows it again when switched off.
    AllowAll().click();
    EXPECT_TRUE(Entry("MR1").allowall);
    EXPECT_TRUE(AllowAll().isChecked());
    EXPECT_EQ(List(ControlNames::Access::kAllowed).count(), 0);
    EXPECT_FALSE(List(ControlNames::Access::kAllowed).isEnabled());
    EXPECT_EQ(Entry("MR1").entities.size(), 3u);
    AllowAll().click();
    EXPECT_FALSE(Entry("MR1").allowall);
    EXPECT_EQ(Items(List(ControlNames::Access::kAllowed)), (QStringList{"CT", "US", "PACS"}));

    List(ControlNames::Access::kAllowed).item(0)->setSelected(true);
    List(ControlNames::Access::kAllowed).item(2)->setSelected(true);
    Button(ControlNames::Access::kDisallow).click();
    EXPECT_EQ(Items(List(ControlNames::Access::kAllowed)), (QStringList{"US"}));
    EXPECT_EQ(Items(List(ControlNames::Access::kAvailable)), (QStringList{"CT", "PACS"}));
    List(ControlNames::Access::kAllowed).item(0)->setSelected(true);
    Button(ControlNames::Access::kDisallow).click();
    EXPECT_FALSE(Entry("MR1").allowall) << "an emptied list does not allow all";
    EXPECT_FALSE(Button(ControlNames::Access::kDisallow).isEnabled());
}

TEST_F(CConfiguratorPageAccessTest, LeavingAsksForEveryModalityThatAllowsNobody)
{
    // PACS1 emptied with "<<": two entries allow nobody (PACS1, then MR1 in access-list order).
    SelectModality("PACS");
    List(ControlNames::Access::kAllowed).item(0)->setSelected(true);
    Button(ControlNames::Access::kDisallow).click();

    prompter.answers = {Prompter::Answer::No, Prompter::Answer::Yes};
    EXPECT_FALSE(page.leave()) << "Yes: the user edits the list";
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].text,
              "The modality 'PACS' has no entries in its access\nlist 'Modalities allowed'. No modality will be\n"
              "able to connect to 'PACS'. Do you want to edit the\naccess list before leaving this page?");
    EXPECT_TRUE(prompter.messages[0].question);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
    EXPECT_TRUE(prompter.messages[1].text.startsWith("The modality 'MR' has"));

    prompter.messages.clear();
    prompter.answers = {Prompter::Answer::No, Prompter::Answer::No};
    EXPECT_TRUE(page.leave()) << "No for each lets the page go";
    EXPECT_EQ(prompter.messages.size(), 2u);

    AllowAll().click(); // PACS allows all again
    SelectModality("MR");
    AllowAll().click();
    prompter.messages.clear();
    EXPECT_TRUE(page.leave());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(CConfiguratorPageAccessTest, ActivationShowsEntitiesChangedElsewhere)
{
    SelectModality("PACS");
    // On the Entities page: the CT is deleted (also from PACS1's list), a new modality added,
    // and two modalities share an alias.
    configuration.entities.RemoveEntity("CT1");
    configuration.entities.AddEntityWithAccess(Entity("NEW1").Alias("NEW").Host("host-NEW1"));
    configuration.entities.AddEntityWithAccess(Entity("MR2").Alias("MR").Host("host-MR2"));
    page.enter();
    EXPECT_EQ(Items(List(ControlNames::Access::kModalities)), (QStringList{"MR", "PACS", "US", "NEW", "MR"}));
    EXPECT_EQ(List(ControlNames::Access::kModalities).currentRow(), 0)
        << "each activation starts on the first modality";

    SelectModality("PACS");
    EXPECT_EQ(List(ControlNames::Access::kAllowed).count(), 0);
    EXPECT_EQ(Items(List(ControlNames::Access::kAvailable)), (QStringList{"MR", "US", "NEW", "MR"}));

    // The second "MR" row is the first entity with that alias.
    List(ControlNames::Access::kModalities).setCurrentRow(4);
    EXPECT_EQ(Text(ControlNames::Access::kAETitle), "MR1");
    EXPECT_FALSE(AllowAll().isChecked());
    List(ControlNames::Access::kModalities).setCurrentRow(3);
    EXPECT_TRUE(AllowAll().isChecked()) << "a new modality allows all";

    // With every modality gone nothing of the last one stays on show.
    for (const char* title : {"MR1", "MR2", "PACS1", "US1", "NEW1"})
        configuration.entities.RemoveEntity(title);
    page.enter();
    EXPECT_EQ(List(ControlNames::Access::kModalities).count(), 0);
    EXPECT_EQ(Text(ControlNames::Access::kAlias), "");
    AllowAll().click();
    EXPECT_FALSE(AllowAll().isChecked());
    EXPECT_TRUE(page.leave());
}
