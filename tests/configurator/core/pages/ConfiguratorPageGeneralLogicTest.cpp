// The General page's logic: the asymmetric log-level tables, the enabling rules of the log
// fields, and the ten checks on leaving the page (with the two association fields refusing what
// the router would not read).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeCheckPrompt.h"
#include "configurator/core/pages/ConfiguratorPageGeneralLogic.h"
#include "Dicom/config/DcmConfiguration.h"

namespace {

using namespace Telvane;

TEST(GeneralPageFormTest, LogLevelLoadAndStoreTables)
{
    // Exact multiples of 10000 from 0 to 60000 load as indexes 0 to 6. Any other level, such as
    // 15000, -1 or 70000, loads as index 3.
    const std::pair<int, int> load[] = {{0, 0},     {10000, 1}, {20000, 2}, {30000, 3}, {40000, 4},
                                        {50000, 5}, {60000, 6}, {15000, 3}, {-1, 3},    {70000, 3}};
    for (const auto& [level, index] : load)
        EXPECT_EQ(LogLevelToIndex(level), index) << level;
    // Indexes 0 to 6 store as index times 10000. An index out of range stores 20000, not the 30000
    // of index 3, which is the asymmetry between the tables.
    const std::pair<int, int> store[] = {{0, 0},     {1, 10000}, {2, 20000},  {3, 30000}, {4, 40000},
                                         {5, 50000}, {6, 60000}, {-1, 20000}, {7, 20000}};
    for (const auto& [index, level] : store)
        EXPECT_EQ(LogLevelFromIndex(index), level) << index;

    // A level between the named ones shows as WARN and is stored as 30000.
    DcmConfiguration configuration;
    configuration.loglevel = 15000;
    GeneralPageForm form;
    form.Load(configuration);
    EXPECT_EQ(form.logLevel, 3);
    // The round trip takes 15000 to index 3 and back to 30000, so an in-between level is not
    // preserved.
    form.Store(configuration);
    EXPECT_EQ(configuration.loglevel, 30000);
}

TEST(GeneralPageFormTest, LogFieldsFollowTheLogMode)
{
    // Mode 0 enables both fields and mode 1 only the count; any other mode, such as -1, enables
    // neither.
    EXPECT_TRUE(LogMaxSizeEnabled(0));
    EXPECT_TRUE(LogMaxCountEnabled(0));
    EXPECT_FALSE(LogMaxSizeEnabled(1));
    EXPECT_TRUE(LogMaxCountEnabled(1));
    EXPECT_FALSE(LogMaxSizeEnabled(-1));
    EXPECT_FALSE(LogMaxCountEnabled(-1));
}

TEST(GeneralPageFormTest, ValidateRunsTheChecksInOrder)
{
    // Each case starts from the defaults, breaks at most one field through `change`, and names the
    // single error expected.
    struct Case {
        const char* name;
        void (*change)(GeneralPageForm&);
        const char* error; // null: the page can be left
    };
    const Case cases[] = {
        {"defaults", [](GeneralPageForm&) {}, nullptr},
        {"size below the minimum, also in daily mode",
         [](GeneralPageForm& f) {
             // The size is checked even in mode 1, where LogMaxSizeEnabled says the field is
             // disabled.
             f.logMode = 1;
             // One byte below the 204800 minimum named in the message.
             f.logMaxSize = 204799;
         },
         "Invalid max size for log file (204800-2147483647 Byte)"},
        {"size emptied", [](GeneralPageForm& f) { f.logMaxSize.reset(); },
         "Invalid max size for log file (204800-2147483647 Byte)"},
        {"count negative", [](GeneralPageForm& f) { f.logMaxCount = -1; },
         "Invalid max count for log files (0-2147483647)"},
        {"no level", [](GeneralPageForm& f) { f.logLevel = -1; }, "Choose a LogLevel"},
        {"no connection type",
         [](GeneralPageForm& f) {
             f.enableInsecure = false;
             f.enableSecure = false;
         },
         "At least one type of connection (insecure or secure) have to be enabled."},
        {"insecure port 0", [](GeneralPageForm& f) { f.insecurePort = 0; },
         "Invalid port for insecure connections (1 - 65535)"},
        {"secure port emptied",
         [](GeneralPageForm& f) {
             f.enableSecure = true;
             f.securePort.reset();
         },
         "Invalid port for secure connections (1 - 65535)"},
        // Unticked, the ports are not checked for range, only for being different.
        {"unticked plain port 0",
         [](GeneralPageForm& f) {
             // With the plain port unticked, its 0 is not refused, since only enabled ports are
             // range-checked.
             f.enableInsecure = false;
             f.enableSecure = true;
             f.insecurePort = 0;
             f.securePort = 2762;
         },
         nullptr},
        {"equal ports, TLS unticked",
         [](GeneralPageForm& f) {
             // The ports must differ even when they pass their range checks.
             f.insecurePort = 104;
             f.securePort = 104;
         },
         "Ports for insecure and secure connections have to be different."},
        {"PDU too small", [](GeneralPageForm& f) { f.maxPdu = 4095; }, "PDU size invalid (4096-131072)"},
        {"PDU smallest", [](GeneralPageForm& f) { f.maxPdu = 4096; }, nullptr},
        {"AE title empty", [](GeneralPageForm& f) { f.aetitle.clear(); },
         "AE title can not be empty or greater than 16 characters."},
        {"AE title 17 characters", [](GeneralPageForm& f) { f.aetitle = "ABCDEFGHIJKLMNOPQ"; },
         "AE title can not be empty or greater than 16 characters."},
        {"associations emptied", [](GeneralPageForm& f) { f.maxAssociations.reset(); },
         "Invalid value for 'Max. associations' (1-100)"},
        {"per entity 0", [](GeneralPageForm& f) { f.maxAssociationsAE = 0; },
         "Invalid value for 'Max. associations per entity (AE)' (1-100)"},
        {"associations above what the router reads", [](GeneralPageForm& f) { f.maxAssociations = 101; },
         "Invalid value for 'Max. associations' (1-100)"},
    };
    // Every failing case shows exactly one message, so Validate stops at the first check that
    // fails. That covers the 4095 PDU below 4096, the 17-character AE title above 16, and 101
    // associations above 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmConfiguration configuration;
        GeneralPageForm form;
        form.Load(configuration);
        c.change(form);
        TestSupport::FakeCheckPrompt prompt;
        // Validate returns true only when nothing was shown. The fake prompt records each error as
        // "error: " followed by the message.
        EXPECT_EQ(form.Validate(prompt), c.error == nullptr);
        EXPECT_EQ(prompt.shown,
                  c.error ? std::vector<std::string>{std::string("error: ") + c.error} : std::vector<std::string>{});
    }
}

TEST(GeneralPageFormTest, PerEntityAboveTheTotalIsCorrectedForTheNextAttempt)
{
    GeneralPageForm form;
    form.Load(DcmConfiguration());
    // The per-entity value of 20 exceeds the total of 10, which no range check in the cases above
    // catches on its own.
    form.maxAssociations = 10;
    form.maxAssociationsAE = 20;
    TestSupport::FakeCheckPrompt prompt;
    EXPECT_FALSE(form.Validate(prompt));
    EXPECT_EQ(prompt.shown,
              std::vector<std::string>{
                  "error: 'Max. associations per entity (AE)' can not be greater than 'Max. associations'."});
    // The failed Validate lowered the per-entity value to the total, so the second attempt passes
    // with no change by the user.
    EXPECT_EQ(form.maxAssociationsAE, 10);
    EXPECT_TRUE(form.Validate(prompt));

    DcmConfiguration configuration;
    // Store writes the corrected value, so both limits reach the configuration as 10.
    form.Store(configuration);
    EXPECT_EQ(configuration.maxassociations, 10);
    EXPECT_EQ(configuration.maxassociationsae, 10);
}

} // namespace
