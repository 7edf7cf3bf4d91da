// The TLS settings dialog's values against the configuration: the sorted lists, the cipher list
// as stored, a round trip through router.xml, and the trusted directory of the Import command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/core/controls/SortedListBoxLogic.h"
#include "support/TestSupport.h"
#include "configurator/core/dialogs/TLSDlgLogic.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;
using Names = std::vector<std::string>;

// The default stored text names AES128 first. The form shows the TLS names sorted, and "3DES"
// sorts before "AES", so Store writes the two back in reverse order.
TEST(TlsSettingsForm, DefaultCipherListStoresInTheListBoxOrder)
{
    DcmConfiguration configuration;
    configuration.dhparamfile = "/etc/quendra/dh.pem";
    ASSERT_EQ(configuration.cyphersuites, "AES128-SHA:DES-CBC3-SHA");
    TlsSettingsForm form;
    form.Load(configuration);
    EXPECT_EQ(form.cipherSuites, (Names{"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA"}));
    form.Store(configuration);
    EXPECT_EQ(configuration.cyphersuites, "DES-CBC3-SHA:AES128-SHA");
    EXPECT_EQ(configuration.dhparamfile, "/etc/quendra/dh.pem") << "not part of the dialog";
}

TEST(TlsSettingsForm, CipherListsAsStored)
{
    // The stored field holds the configuration text before Load, the shown field holds the list
    // the form then holds, and the storedAgain field holds the text Store writes back.
    struct Case {
        const char* stored;
        Names shown;
        const char* storedAgain;
    } cases[] = {
        // A name the catalogue does not know stays, and the list keeps its written order.
        {"AES256-SHA:ECDHE-RSA-AES256-GCM-SHA384",
         {"TLS_RSA_WITH_AES_256_CBC_SHA", "ECDHE-RSA-AES256-GCM-SHA384"},
         "AES256-SHA:ECDHE-RSA-AES256-GCM-SHA384"},
        {"CUSTOM", {"CUSTOM"}, "CUSTOM"},
        // OpenSSL's words are read in order: none of them moves, nor a suite among them.
        {"ALL:-aNULL", {"ALL", "-aNULL"}, "ALL:-aNULL"},
        {"DEFAULT:+AES256-SHA:@STRENGTH", {"DEFAULT", "+AES256-SHA", "@STRENGTH"}, "DEFAULT:+AES256-SHA:@STRENGTH"},
        {"DES-CBC3-SHA:AES128-SHA:!aNULL",
         {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA", "!aNULL"},
         "DES-CBC3-SHA:AES128-SHA:!aNULL"},
        {"AES256-SHA:HIGH:AES128-SHA",
         {"TLS_RSA_WITH_AES_256_CBC_SHA", "HIGH", "TLS_RSA_WITH_AES_128_CBC_SHA"},
         "AES256-SHA:HIGH:AES128-SHA"},
        // Only catalogue suites: sorted by their TLS names, as the list box shows them.
        {"AES256-SHA:AES128-SHA",
         {"TLS_RSA_WITH_AES_128_CBC_SHA", "TLS_RSA_WITH_AES_256_CBC_SHA"},
         "AES128-SHA:AES256-SHA"},
        {"", {}, ""},
        {":", {}, ""},
    };
    // The rule across the cases: a list of catalogue suites only is sorted by TLS name, but any
    // word outside the catalogue keeps the whole list in written order. Empty items are dropped,
    // so ":" gives an empty list and an empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DcmConfiguration configuration;
        configuration.cyphersuites = c.stored;
        TlsSettingsForm form;
        form.Load(configuration);
        EXPECT_EQ(form.cipherSuites, c.shown);
        form.Store(configuration);
        EXPECT_EQ(configuration.cyphersuites, c.storedAgain);
    }

    // Every suite deleted: an empty text.
    DcmConfiguration configuration;
    // Loading the default list first gives the clear two suites to remove.
    TlsSettingsForm form;
    form.Load(configuration);
    form.cipherSuites.clear();
    form.Store(configuration);
    EXPECT_EQ(configuration.cyphersuites, "");
}

TEST(TlsSettingsForm, ListsSortWithoutRegardToCaseAndKeepDuplicates)
{
    // These results fit a comparison that folds to lower case. At the seventh character, '_'
    // (0x5F) meets 'E', which folds to 'e' (0x65), so "TLS_DH_anon" sorts first. Folding to upper
    // case would give 'E' (0x45) and the opposite order. A text that is a prefix of another sorts
    // first.
    EXPECT_LT(CompareNoCase("TLS_RSA_WITH_3DES_EDE_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA"), 0);
    EXPECT_EQ(CompareNoCase("/Certs/A.pem", "/certs/a.PEM"), 0);
    EXPECT_LT(CompareNoCase("TLS_DH_anon_WITH_DES_CBC_SHA", "TLS_DHE_DSS_WITH_DES_CBC_SHA"), 0) << "'_' before letters";
    EXPECT_LT(CompareNoCase("abc", "ABCD"), 0);

    Names files;
    // InsertSorted keeps every duplicate and places a new text after those that compare equal to
    // it. So the three spellings of b.pem stay in the order they arrived.
    for (const char* file : {"/pki/b.pem", "/pki/C.pem", "/pki/a.pem", "/PKI/b.pem", "/pki/b.pem"})
        InsertSorted(files, file);
    EXPECT_EQ(files, (Names{"/pki/a.pem", "/pki/b.pem", "/PKI/b.pem", "/pki/b.pem", "/pki/C.pem"}))
        << "equal texts keep the order in which they came";

    DcmConfiguration configuration;
    // Load sorts the trusted files and Store writes them in that order. So the duplicate "/z.pem"
    // survives and "/a.pem" moves to the front.
    configuration.trustedcertfiles = {"/z.pem", "/a.pem", "/z.pem"};
    TlsSettingsForm form;
    form.Load(configuration);
    form.Store(configuration);
    EXPECT_EQ(configuration.trustedcertfiles, (Names{"/a.pem", "/z.pem", "/z.pem"}));
}

TEST(TlsSettingsForm, RoundTripThroughRouterXml)
{
    TestSupport::TempDir dir;
    const std::string path = (dir.path() / "router.xml").string();
    TlsSettingsForm form;
    form.privateKeyFile = "/etc/quendra/router.key";
    form.certificateFile = "/etc/quendra/router.pem";
    // The ampersand and angle brackets check that the pass phrase comes back unchanged after the
    // write to router.xml and the read from it.
    form.privatePassword = "s3cret & <pass>";
    form.trustedCertificateDir = "/etc/quendra/trusted";
    form.readSeedFile = "/var/lib/quendra/seed.in";
    form.writeSeedFile = "/var/lib/quendra/seed.out";
    form.certVerification = 2;
    form.trustedCertFiles = {"/etc/quendra/ca1.pem", "/etc/quendra/ca1.pem", "/etc/quendra/CA2.pem"};
    // "HIGH" is outside the catalogue, so this list keeps its order on Store. Each TLS name is
    // written as its OpenSSL name, which gives the text checked after reading.
    form.cipherSuites = {"HIGH", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA", "TLS_RSA_WITH_AES_128_CBC_SHA"};

    DcmConfiguration written;
    // The DH parameter file is set only on the configuration. Store leaves it alone, so it is
    // expected back after the file round trip.
    written.dhparamfile = "/etc/quendra/dh.pem";
    form.Store(written);
    ASSERT_TRUE(written.SaveXMLConfiguration(path));
    EXPECT_EQ(TestSupport::ReadFile(path).find("s3cret"), std::string::npos) << "the pass phrase is stored enciphered";

    DcmConfiguration read;
    ASSERT_TRUE(read.ReadXMLConfiguration(path));
    EXPECT_EQ(read.cyphersuites, "HIGH:DHE-RSA-AES256-SHA:AES128-SHA");
    EXPECT_EQ(read.dhparamfile, "/etc/quendra/dh.pem");
    TlsSettingsForm again;
    again.Load(read);
    EXPECT_EQ(again.privateKeyFile, form.privateKeyFile);
    EXPECT_EQ(again.certificateFile, form.certificateFile);
    EXPECT_EQ(again.privatePassword, form.privatePassword);
    EXPECT_EQ(again.trustedCertificateDir, form.trustedCertificateDir);
    EXPECT_EQ(again.readSeedFile, form.readSeedFile);
    EXPECT_EQ(again.writeSeedFile, form.writeSeedFile);
    EXPECT_EQ(again.certVerification, 2);
    EXPECT_EQ(again.trustedCertFiles, form.trustedCertFiles);
    EXPECT_EQ(again.cipherSuites, form.cipherSuites);
}

TEST(TlsSettingsForm, VerificationOutsideTheListShowsAsRequire)
{
    // Both stored values lie outside the form's choices, and each loads as index 0.
    for (int stored : {-1, 3}) {
        SCOPED_TRACE(stored);
        DcmConfiguration configuration;
        configuration.certverification = stored;
        TlsSettingsForm form;
        form.Load(configuration);
        EXPECT_EQ(form.certVerification, 0);
    }
}

TEST(TlsSettingsForm, TrustedDirectoryForTheImport)
{
    TestSupport::TempDir dir;
    // An empty path gives NotSet. An existing directory gives Ready, and so does a missing one,
    // whose levels are created.
    EXPECT_EQ(PrepareTrustedDirectory(""), TrustedDirState::NotSet);
    EXPECT_EQ(PrepareTrustedDirectory(dir.path().string()), TrustedDirState::Ready);
    const auto nested = dir.path() / "pki" / "trusted" / "certs";
    EXPECT_EQ(PrepareTrustedDirectory(nested.string()), TrustedDirState::Ready);
    EXPECT_TRUE(std::filesystem::is_directory(nested)) << "missing levels are created";

    // A regular file in the way gives NotCreated, both for its own path and for any path below it.
    TestSupport::WriteFile(dir.path() / "file", "x");
    EXPECT_EQ(PrepareTrustedDirectory((dir.path() / "file").string()), TrustedDirState::NotCreated);
    EXPECT_EQ(PrepareTrustedDirectory((dir.path() / "file" / "below").string()), TrustedDirState::NotCreated);
}
