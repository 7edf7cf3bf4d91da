// The echo test without a peer: the calling AE title and the access warning, the report lines'
// prefixes and their length.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configurator/core/dialogs/DcmEchoTest.h"
#include "support/EntityBuilder.h"
#include "configurator/core/controls/TransferSyntaxName.h"
#include "Dicom/config/DcmEntities.h"

using TestSupport::Entity;

namespace {

// PACS admits only CT1; VIEW admits every configured entity.
DcmEntities Modalities()
{
    // Every entity is added with access, and then the PACS access list gets only CT1. MR1 is
    // therefore refused by PACS.
    DcmEntities entities;
    for (const auto& e : {Entity("CT1").Alias("ct"), Entity("MR1").Alias("mr"), Entity("PACS").Alias("pacs"),
                          Entity("VIEW").Alias("view")})
        entities.AddEntityWithAccess(e);
    entities.accesslist.AddEntity("PACS", Entity("CT1").Alias("ct"));
    return entities;
}

std::string Warning(const std::string& choice, const std::string& remote)
{
    // Two tab-prefixed lines, each ending in "\r\n", that name the chosen AE and the remote. With
    // an empty choice the title slot is simply left empty.
    return "WARNING:\t" + choice + " not in router access list for " + remote +
           "\r\nWARNING:\tRouter will refuse real requests of " + choice + " to " + remote + "\r\n";
}

} // namespace

TEST(EchoPlan, CallingTitleAndAccessWarning)
{
    const DcmEntities modalities = Modalities();
    struct Case {
        const char* what;
        const char* remote;
        bool useHostList;
        const char* choice;
        const char* calling;
        std::string warning;
    } cases[] = {
        {"router AE title: no warning, whatever the access list says", "PACS", false, "MR1", "ROUTER", ""},
        {"an allowed host-list AE", "PACS", true, "CT1", "CT1", ""},
        {"allow-all admits a configured AE", "VIEW", true, "MR1", "MR1", ""},
        {"a refused host-list AE: warned, and still the calling AE", "PACS", true, "MR1", "MR1",
         Warning("MR1", "PACS")},
        {"nothing selected: the router AE title, the warning names an empty title", "PACS", true, "", "ROUTER",
         Warning("", "PACS")},
        {"a remote without an access entry refuses everybody", "NOENTRY", true, "CT1", "CT1",
         Warning("CT1", "NOENTRY")},
    };
    // Address and port stay fixed while remote, host-list use and choice vary. Without the host
    // list the calling title is the local "ROUTER" and no warning appears. With it, the choice is
    // the calling title even when refused, and an empty choice falls back to ROUTER but still
    // warns.
    for (const auto& c : cases) {
        Telvane::EchoSettings settings;
        settings.remoteAETitle = c.remote;
        settings.address = "127.0.0.1";
        settings.port = 104;
        settings.useHostList = c.useHostList;
        settings.localAETitle = "ROUTER";
        settings.hostListChoice = c.choice;
        const Telvane::EchoPlan plan = Telvane::PlanEcho(modalities, settings);
        EXPECT_EQ(plan.callingAETitle, c.calling) << c.what;
        EXPECT_EQ(plan.warning, c.warning) << c.what;
    }
}

TEST(EchoReport, PrefixPerLevel)
{
    struct Case {
        int level;
        const char* line;
    } cases[] = {
        {0, "TRACE:\tx"},     {10000, "DEBUG:\tx"}, {20000, "INFO:\tx"}, {30000, "WARN:\tx"},
        {40000, "ERROR:\tx"}, {50000, "FATAL:\tx"}, {25000, "x"},        {-1, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvane::FormatEchoReport(c.level, "x"), c.line) << c.level;
}

// Long texts are cut after 9999 characters, never inside a UTF-8 sequence; nothing overruns.
TEST(EchoReport, LongTextsAreCutBetweenCharacters)
{
    std::string text;
    // Each pass adds two characters in five bytes, so 6000 passes make 12000 characters, more than
    // the 9999 limit.
    for (int i = 0; i < 6000; ++i)
        text += "\xc3\xa4\xe2\x82\xac"; // "ä€": 2 + 3 bytes
    const std::string line = Telvane::FormatEchoReport(40000, text);
    ASSERT_EQ(line.substr(0, 7), "ERROR:\t");
    const std::string body = line.substr(7);
    // 9999 characters are 4999 whole pairs (24995 bytes) plus one two-byte "ä", which makes 24997
    // bytes.
    EXPECT_EQ(body.size(), 4999u * 5 + 2) << "9999 characters: 4999 pairs and one \"ä\"";
    // The body must be a prefix of the input, so the cut changed and added nothing.
    EXPECT_EQ(body, text.substr(0, body.size()));

    const std::string shortText = "Status '0x0000: Success'";
    EXPECT_EQ(Telvane::FormatEchoReport(20000, shortText), "INFO:\t" + shortText);

    // The SCU formats into a string of any length before the cut: a report of an AE title far
    // longer than any buffer arrives whole up to the limit.
    std::vector<std::string> lines;
    // The callback receives each report line, and the test collects them in lines.
    Telvane::DcmEchoScuGui scu([&](std::string reported) { lines.push_back(std::move(reported)); });
    const std::string longTitle(20000, 'A');
    // The fixed text "Can not connect to '" is 20 characters, so only 9999 - 20 A's fit. The rest
    // of the title and "(refused)" are cut.
    scu.Report(DcmBaseSCU::kError, "Can not connect to '%s' (%s)", longTitle.c_str(), "refused");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR:\tCan not connect to '" + std::string(9999 - 20, 'A'));
}
