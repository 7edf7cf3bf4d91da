// The wizard's rules without widgets: which buttons each step enables, the port's up-down
// control, the AE titles both networks share, and where router B's file goes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/EntityBuilder.h"
#include "support/TestSupport.h"
#include "configurator/core/wizard/WizardSettings.h"

using namespace Telvane;
using TestSupport::Entity;
namespace fs = std::filesystem;

// Each row gives the step 1 fields (environment, host A, host B, single host, transfer syntax),
// the expected button mask and the expected hostsEqual. Rows with no environment never get Next. A
// single network needs only the single host and ignores the syntax. Two networks need both hosts,
// a syntax of 0 or more (-1 is none), and hosts that differ by more than case. hostsEqual is
// reported even when the syntax is also missing.
TEST(WizardSettings, Step1Buttons)
{
    // what labels a failing row; buttons is the expected mask of kWizard flags; equal is the
    // expected hostsEqual.
    struct Case {
        const char* what;
        WizardStep1Fields fields;
        unsigned buttons;
        bool equal;
    } cases[] = {
        {"no environment", {kWizardNoEnvironment, "a", "b", "c", 2}, kWizardNone, false},
        {"single: a host", {kWizardSingleNetwork, "", "", "router", -1}, kWizardNext, false},
        {"single: no host", {kWizardSingleNetwork, "a", "b", "", 2}, kWizardNone, false},
        {"two: hosts and syntax", {kWizardTwoNetworks, "router-a", "router-b", "", 26}, kWizardNext, false},
        {"two: no syntax", {kWizardTwoNetworks, "router-a", "router-b", "", -1}, kWizardNone, false},
        {"two: syntax 0 is a choice", {kWizardTwoNetworks, "a", "b", "", 0}, kWizardNext, false},
        {"two: one host missing", {kWizardTwoNetworks, "router-a", "", "x", 2}, kWizardNone, false},
        {"two: equal hosts", {kWizardTwoNetworks, "pacs.local", "pacs.local", "", 2}, kWizardNone, true},
        {"two: hosts differing in case", {kWizardTwoNetworks, "Router_A", "rOUTER_a", "", 2}, kWizardNone, true},
        {"two: equal hosts, no syntax", {kWizardTwoNetworks, "a", "A", "", -1}, kWizardNone, true},
    };
    // Every row is checked on its own, and its label is streamed into both expectations so a
    // failure names the row.
    for (const Case& c : cases) {
        const WizardStep1State state = CheckWizardStep1(c.fields);
        EXPECT_EQ(state.buttons, c.buttons) << c.what;
        EXPECT_EQ(state.hostsEqual, c.equal) << c.what;
    }
}

// Only the fields of the chosen environment are kept. For a single network the single host lands
// in hostA, hostB is emptied and the syntax is stored as -1 although 26 was given. For two
// networks both hosts and 26 are kept, and the single host field is dropped.
TEST(WizardSettings, Step1StoresOnlyTheFieldsOfTheEnvironment)
{
    WizardSettings single;
    StoreWizardStep1({kWizardSingleNetwork, "ignored-a", "ignored-b", "router", 26}, single);
    EXPECT_EQ(single.environment, kWizardSingleNetwork);
    EXPECT_EQ(single.hostA, "router");
    EXPECT_EQ(single.hostB, "");
    EXPECT_EQ(single.transferSyntax, -1);

    WizardSettings two;
    StoreWizardStep1({kWizardTwoNetworks, "router-a", "router-b", "ignored", 26}, two);
    EXPECT_EQ(two.environment, kWizardTwoNetworks);
    EXPECT_EQ(two.hostA, "router-a");
    EXPECT_EQ(two.hostB, "router-b");
    EXPECT_EQ(two.transferSyntax, 26);
}

// Port 0 is no port a router can listen on: Next needs 1..65535, also for an empty field.
TEST(WizardSettings, Step2PortAndUpDown)
{
    // In every row Back stays enabled. Next joins only for text that parses to 1..65535, so "0",
    // "", "65536" and a value past the int range all give Back alone.
    struct Case {
        const char* text;
        unsigned buttons;
    } buttons[] = {
        {"14000", kWizardBack | kWizardNext},
        {"1", kWizardBack | kWizardNext},
        {"65535", kWizardBack | kWizardNext},
        {"0", kWizardBack},
        {"", kWizardBack},
        {"65536", kWizardBack},
        {"99999999999", kWizardBack},
    };
    for (const Case& c : buttons)
        EXPECT_EQ(WizardStep2Buttons(c.text), c.buttons) << c.text;

    // A delta of -1 raises the port and +1 lowers it, clamped to 1..65535. For example "14000"
    // with -1 gives "14001", "" with -1 gives "1", "2" with +1 gives "1", and "1" or "65535" stay
    // put at their ends.
    struct Step {
        const char* text;
        int delta;
        const char* result;
    } steps[] = {
        {"14000", -1, "14001"}, {"14000", 1, "13999"},  {"", -1, "1"},
        {"1", 1, "1"},          {"65535", -1, "65535"}, {"2", 1, "1"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(StepWizardPort(s.text, s.delta), s.result) << s.text << " " << s.delta;
}

// Two networks need at least one entity in each list. A single network looks only at list a and
// needs two or more there: one in a gives Back even with two in b, while two in a give Next with b
// empty.
TEST(WizardSettings, Step3ButtonsPerEnvironment)
{
    const DcmEntityList none;
    const DcmEntityList one{Entity("CT1")};
    const DcmEntityList two{Entity("CT1"), Entity("MR1")};
    // The references point to the lists declared above in the same scope, so they stay valid for
    // the whole loop.
    struct Case {
        const char* what;
        int environment;
        const DcmEntityList& a;
        const DcmEntityList& b;
        unsigned buttons;
    } cases[] = {
        {"two networks, one each", kWizardTwoNetworks, one, one, kWizardBack | kWizardNext},
        {"two networks, B empty", kWizardTwoNetworks, two, none, kWizardBack},
        {"two networks, A empty", kWizardTwoNetworks, none, two, kWizardBack},
        {"single, one modality", kWizardSingleNetwork, one, two, kWizardBack},
        {"single, two modalities", kWizardSingleNetwork, two, none, kWizardBack | kWizardNext},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardStep3Buttons(c.environment, c.a, c.b), c.buttons) << c.what;
}

// Titles come back in list a's order, so PACS comes before MR1 although b names MR1 first. "pacs"
// does not match PACS, and CT1 is only in a. The warning puts each title on its own tab-indented
// line, and an empty list gives an empty warning.
TEST(WizardSettings, SharedAETitlesAreNamedInTheWarning)
{
    const DcmEntityList a{Entity("CT1"), Entity("PACS"), Entity("MR1")};
    const DcmEntityList b{Entity("MR1"), Entity("pacs"), Entity("PACS")};
    const auto shared = SharedAETitles(a, b);
    EXPECT_EQ(shared, (std::vector<std::string>{"PACS", "MR1"})) << "AE titles compare exactly";
    const std::string warning = SharedAETitleWarning(shared);
    EXPECT_NE(warning.find("\tPACS\n\tMR1\n"), std::string::npos) << warning;
    EXPECT_EQ(SharedAETitleWarning({}), "");
}

// A single network needs no file for router B; with two networks Next waits for a non-empty path.
TEST(WizardSettings, Step4Buttons)
{
    EXPECT_EQ(WizardStep4Buttons(kWizardSingleNetwork, ""), kWizardBack | kWizardNext);
    EXPECT_EQ(WizardStep4Buttons(kWizardTwoNetworks, ""), kWizardBack);
    EXPECT_EQ(WizardStep4Buttons(kWizardTwoNetworks, "/srv/b/router.xml"), kWizardBack | kWizardNext);
}

// Router B's folder: this machine's own conf folder (also through a link) gives router_b.xml
// without asking the folder check; another folder must pass the check and be writable.
TEST(WizardSettings, Step4ChoosesRouterBFile)
{
    // Fixture: router A's file sits in conf, "link" is a symlink to conf, and "other" is an
    // unrelated folder.
    TestSupport::TempDir root;
    const fs::path conf = root / "conf";
    const fs::path other = root / "other";
    fs::create_directories(conf);
    fs::create_directories(other);
    fs::create_directory_symlink(conf, root / "link");
    const std::string ownFile = (conf / "router.xml").string();

    // The check records every folder it is asked about and returns answer. As the calls below
    // show, 0 lets the folder be used and 2 refuses it.
    std::vector<std::string> checked;
    int answer = 0;
    const auto ensure = [&](const std::string& folder) {
        checked.push_back(folder);
        return answer;
    };

    // Both the folder itself and the link resolve to router A's folder. The file is renamed
    // router_b.xml and the notice is set, and both the file and the message use the path as given,
    // not the resolved one.
    for (const fs::path& same : {conf, root / "link"}) {
        const WizardFolderChoice choice = ChooseRouterBFolder(same.string(), ownFile, ensure);
        EXPECT_EQ(choice.fileB, (same / "router_b.xml").string());
        EXPECT_TRUE(choice.notice);
        EXPECT_EQ(choice.message, "The files for router A and B have the same location.\n"
                                  "The file for router B will be changed to:\n\n\t" +
                                      (same / "router_b.xml").string() +
                                      "\n\nKeep in mind to rename the file back to 'router.xml' when applying it to "
                                      "the system of router B!");
    }
    // Neither call reached the folder check.
    EXPECT_TRUE(checked.empty());

    // A different folder is checked exactly once, and the file keeps the name router.xml with no
    // message.
    const WizardFolderChoice usable = ChooseRouterBFolder(other.string(), ownFile, ensure);
    EXPECT_EQ(usable.fileB, (other / "router.xml").string());
    EXPECT_EQ(usable.message, "");
    EXPECT_EQ(checked, std::vector<std::string>{other.string()});

    // Paths are case-sensitive: CONF is another folder, here one that does not exist.
    answer = 2;
    // With answer 2 the check refuses: no file, no notice, only the access message.
    const WizardFolderChoice refused = ChooseRouterBFolder((root / "CONF").string(), ownFile, ensure);
    EXPECT_EQ(refused.fileB, "");
    EXPECT_FALSE(refused.notice);
    EXPECT_EQ(refused.message, "Could not access path. Make sure you have write permissions.\n");
}

// A folder that exists but that this user may not write is refused at once, not at the save.
TEST(WizardSettings, Step4RefusesAFolderThatCannotBeWritten)
{
    // root's writes ignore the 0555 mode, so the refusal could not be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    TestSupport::TempDir root;
    const fs::path locked = root / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    // The check answers 0, so the refusal can only come from the write test on the 0555 folder.
    // The mode is restored right after the call so the temporary folder can be removed.
    const WizardFolderChoice choice = ChooseRouterBFolder(locked.string(), (root / "conf" / "router.xml").string(),
                                                          [](const std::string&) { return 0; });
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(choice.fileB, "");
    EXPECT_EQ(choice.message, kNoAccessMessage);
}
