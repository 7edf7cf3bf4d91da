// The cipher-suite catalogue: the 36 suites both ways, their descriptions, the parse and build
// of stored cipher lists, the dialog's pass-through form, and which suites OpenSSL still offers.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "configurator/core/dialogs/CipherSuitesDlgLogic.h"

using namespace Telvane;
using Names = std::vector<std::string>;

namespace {

// Two catalogue suites, by TLS name, used both as expected parse results and as builder input.
// Their OpenSSL names are "AES128-SHA" and "DES-CBC3-SHA".
const char* const kAes128 = "TLS_RSA_WITH_AES_128_CBC_SHA";
const char* const k3Des = "TLS_RSA_WITH_3DES_EDE_CBC_SHA";

} // namespace

TEST(CipherSuites, CatalogueMapsEverySuiteBothWaysInOrder)
{
    // The expected catalogue, in order, as pairs of TLS name and OpenSSL name. GetCipherSuiteNames
    // must return exactly these 36 TLS names in this order, and each pair must map in both
    // directions.
    const std::pair<const char*, const char*> rows[] = {
        {"TLS_RSA_WITH_NULL_MD5", "NULL-MD5"},
        {"TLS_RSA_WITH_NULL_SHA", "NULL-SHA"},
        {"TLS_RSA_EXPORT_WITH_RC4_40_MD5", "EXP-RC4-MD5"},
        {"TLS_RSA_WITH_RC4_128_MD5", "RC4-MD5"},
        {"TLS_RSA_WITH_RC4_128_SHA", "RC4-SHA"},
        {"TLS_RSA_EXPORT_WITH_RC2_CBC_40_MD5", "EXP-RC2-CBC-MD5"},
        {"TLS_RSA_WITH_IDEA_CBC_SHA", "IDEA-CBC-SHA"},
        {"TLS_RSA_EXPORT_WITH_DES40_CBC_SHA", "EXP-DES-CBC-SHA"},
        {"TLS_RSA_WITH_DES_CBC_SHA", "DES-CBC-SHA"},
        {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "DES-CBC3-SHA"},
        {"TLS_DHE_DSS_EXPORT_WITH_DES40_CBC_SHA", "EXP-EDH-DSS-DES-CBC-SHA"},
        {"TLS_DHE_DSS_WITH_DES_CBC_SHA", "EDH-DSS-DES-CBC-SHA"},
        {"TLS_DHE_DSS_WITH_3DES_EDE_CBC_SHA", "EDH-DSS-DES-CBC3-SHA"},
        {"TLS_DHE_RSA_EXPORT_WITH_DES40_CBC_SHA", "EXP-EDH-RSA-DES-CBC-SHA"},
        {"TLS_DHE_RSA_WITH_DES_CBC_SHA", "EDH-RSA-DES-CBC-SHA"},
        {"TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA", "EDH-RSA-DES-CBC3-SHA"},
        {"TLS_DH_anon_EXPORT_WITH_RC4_40_MD5", "EXP-ADH-RC4-MD5"},
        {"TLS_DH_anon_WITH_RC4_128_MD5", "ADH-RC4-MD5"},
        {"TLS_DH_anon_EXPORT_WITH_DES40_CBC_SHA", "EXP-ADH-DES-CBC-SHA"},
        {"TLS_DH_anon_WITH_DES_CBC_SHA", "ADH-DES-CBC-SHA"},
        {"TLS_DH_anon_WITH_3DES_EDE_CBC_SHA", "ADH-DES-CBC3-SHA"},
        {"TLS_RSA_EXPORT1024_WITH_DES_CBC_SHA", "EXP1024-DES-CBC-SHA"},
        {"TLS_RSA_EXPORT1024_WITH_RC4_56_SHA", "EXP1024-RC4-SHA"},
        {"TLS_DHE_DSS_EXPORT1024_WITH_DES_CBC_SHA", "EXP1024-DHE-DSS-DES-CBC-SHA"},
        {"TLS_DHE_DSS_EXPORT1024_WITH_RC4_56_SHA", "EXP1024-DHE-DSS-RC4-SHA"},
        {"TLS_DHE_DSS_WITH_RC4_128_SHA", "DHE-DSS-RC4-SHA"},
        {"TLS_RSA_EXPORT_WITH_RC4_56_MD5", "EXP1024-RC4-MD5"},
        {"TLS_RSA_EXPORT_WITH_RC2_CBC_56_MD5", "EXP1024-RC2-CBC-MD5"},
        {"TLS_RSA_WITH_AES_128_CBC_SHA", "AES128-SHA"},
        {"TLS_DHE_DSS_WITH_AES_128_CBC_SHA", "DHE-DSS-AES128-SHA"},
        {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA", "DHE-RSA-AES128-SHA"},
        {"TLS_DH_anon_WITH_AES_128_CBC_SHA", "ADH-AES128-SHA"},
        {"TLS_RSA_WITH_AES_256_CBC_SHA", "AES256-SHA"},
        {"TLS_DHE_DSS_WITH_AES_256_CBC_SHA", "DHE-DSS-AES256-SHA"},
        {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA", "DHE-RSA-AES256-SHA"},
        {"TLS_DH_anon_WITH_AES_256_CBC_SHA", "ADH-AES256-SHA"},
    };
    const Names names = GetCipherSuiteNames();
    // ASSERT stops the test on a size mismatch, so the indexed loop below never reads past the end
    // of rows.
    ASSERT_EQ(names.size(), std::size(rows));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(rows[i].first);
        EXPECT_EQ(names[i], rows[i].first) << "row " << i + 1;
        EXPECT_EQ(CipherSuiteToOpenSSL(rows[i].first), rows[i].second);
        EXPECT_EQ(CipherSuiteFromOpenSSL(rows[i].second), rows[i].first);
        std::string kx, enc, hash, note;
        // Here only key exchange, encryption and hash must be non-empty. The note may be empty, as
        // it is for 3DES in the next test.
        EXPECT_TRUE(DescribeCipherSuite(rows[i].first, kx, enc, hash, note));
        EXPECT_FALSE(kx.empty() || enc.empty() || hash.empty());
    }
    // Unknown, differently cased, or the other kind of name: not in the catalogue.
    for (const char* name : {"", "aes128-sha", "AES128-SHA ", "TLS_RSA_WITH_AES_128_CBC_SHA"}) {
        SCOPED_TRACE(name);
        // The reverse lookup is exact. Lower case, a trailing space, or a TLS name given where an
        // OpenSSL name belongs all yield an empty string.
        EXPECT_EQ(CipherSuiteFromOpenSSL(name), "");
    }
    for (const char* name : {"", "tls_rsa_with_aes_128_cbc_sha", "AES128-SHA"}) {
        SCOPED_TRACE(name);
        // The forward lookup is just as exact: an OpenSSL name passed as a TLS name gives "".
        EXPECT_EQ(CipherSuiteToOpenSSL(name), "");
    }
}

TEST(CipherSuites, DescriptionsAsTheCatalogueWritesThem)
{
    // The expected parts as the catalogue writes them, including the leading ": " on one anonymous
    // note and the empty note on plain RSA suites.
    struct Case {
        const char* name;
        const char* keyExchange;
        const char* encryption;
        const char* hash;
        const char* note;
    } cases[] = {
        {"TLS_RSA_WITH_NULL_MD5", "RSA", "none", "MD5", "UNENCRYPTED, NO CONFIDENTIALITY"},
        {k3Des, "RSA", "3DES (EDE CBC mode) with 168 bit key", "SHA-1", ""},
        {"TLS_DH_anon_WITH_RC4_128_MD5", "Anonymous Diffie-Hellman, no signatures", "RC4 with 128 bit key", "MD5",
         ": anonymous cipher suite, susceptible to man-in-the-middle attacks"},
        {"TLS_DH_anon_WITH_DES_CBC_SHA", "Anonymous Diffie-Hellman, no signatures", "DES (CBC mode) with 56 bit key",
         "SHA-1", "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
        {"TLS_DHE_DSS_EXPORT1024_WITH_DES_CBC_SHA",
         "Ephemeral Diffie-Hellman (max. 1024 bit) with DSS certificate signature", "DES (CBC mode) with 56 bit key",
         "SHA-1", "provides forward secrecy"},
        {"TLS_RSA_WITH_IDEA_CBC_SHA", "RSA", "IDEA (CBC mode, 128 bit key)", "SHA-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every output starts as "x", so a match shows that DescribeCipherSuite overwrote all
        // four, including the ones set to an empty note.
        std::string kx = "x", enc = "x", hash = "x", note = "x";
        EXPECT_TRUE(DescribeCipherSuite(c.name, kx, enc, hash, note));
        EXPECT_EQ(kx, c.keyExchange);
        EXPECT_EQ(enc, c.encryption);
        EXPECT_EQ(hash, c.hash);
        EXPECT_EQ(note, c.note);
    }
    // An OpenSSL name is not a catalogue name. The call returns false and leaves all four outputs
    // exactly as they were.
    std::string kx = "kept", enc = "kept", hash = "kept", note = "kept";
    EXPECT_FALSE(DescribeCipherSuite("AES128-SHA", kx, enc, hash, note));
    EXPECT_EQ(kx + enc + hash + note, "keptkeptkeptkept");
}

TEST(CipherSuites, ParseCipherList)
{
    // The cases fix these rules. Unknown names are skipped, empty pieces are ignored, and
    // duplicates are kept in order. A text that holds a ':' but yields no known suite fails, as
    // ":", "FOO:BAR" and the lower-case pair do. A single unknown name without ':' succeeds with
    // an empty list.
    struct Case {
        const char* text;
        bool ok;
        Names list;
    } cases[] = {
        {"AES128-SHA:DES-CBC3-SHA", true, {kAes128, k3Des}},
        {"DES-CBC3-SHA:AES128-SHA", true, {k3Des, kAes128}},
        {"UNKNOWN-CIPHER", true, {}}, // one unknown name without ":" reports success
        {"AES128-SHA:", true, {kAes128}},
        {":", false, {}},
        {"::", false, {}},
        {"FOO:BAR", false, {}},
        {"FOO::AES128-SHA", true, {kAes128}},
        {"aes128-sha", true, {}}, // names are case-sensitive
        {"aes128-sha:des-cbc3-sha", false, {}},
        {"AES128-SHA:AES128-SHA", true, {kAes128, kAes128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts as {"stale"}, so each expected list shows the old content is replaced,
        // even when parsing fails, as ":" gives {}.
        Names list = {"stale"};
        EXPECT_EQ(ParseCipherList(c.text, list), c.ok);
        EXPECT_EQ(list, c.list);
    }
    // An empty text is the only case shown that returns false and also leaves the list untouched.
    Names untouched = {"kept"};
    EXPECT_FALSE(ParseCipherList("", untouched));
    EXPECT_EQ(untouched, Names{"kept"});
}

TEST(CipherSuites, BuildCipherList)
{
    // Names that are not catalogue TLS names are skipped: unknown ones, OpenSSL names and wrongly
    // cased ones. If nothing is left the call fails. The text starts as "stale" and the expected
    // "" shows it is overwritten even on failure.
    struct Case {
        Names list;
        bool ok;
        const char* text;
    } cases[] = {
        {{kAes128, k3Des}, true, "AES128-SHA:DES-CBC3-SHA"},
        {{k3Des}, true, "DES-CBC3-SHA"},
        {{}, false, ""},
        {{"NOT-A-SUITE", "AES128-SHA"}, false, ""}, // OpenSSL names are no TLS names
        {{"NOT-A-SUITE", kAes128, "tls_rsa_with_3des_ede_cbc_sha"}, true, "AES128-SHA"},
    };
    for (const Case& c : cases) {
        // A case has no name, so the whole input list labels any failure.
        SCOPED_TRACE(testing::PrintToString(c.list));
        std::string text = "stale";
        EXPECT_EQ(BuildCipherList(text, c.list), c.ok);
        EXPECT_EQ(text, c.text);
    }
}

TEST(CipherSuites, DialogFormKeepsNamesTheCatalogueDoesNotKnow)
{
    // Modern suites and OpenSSL keywords pass through as written; catalogue suites by TLS name.
    const Names items = CipherListItems("ECDHE-RSA-AES128-GCM-SHA256:AES256-SHA::HIGH:!aNULL:");
    // "ECDHE-RSA-AES128-GCM-SHA256", "HIGH" and "!aNULL" are kept as written, while "AES256-SHA"
    // becomes its TLS name. The empty pieces from "::" and the trailing ':' are dropped.
    // CipherListText reverses this, so the round trip returns the input without its empty pieces.
    EXPECT_EQ(items, (Names{"ECDHE-RSA-AES128-GCM-SHA256", "TLS_RSA_WITH_AES_256_CBC_SHA", "HIGH", "!aNULL"}));
    EXPECT_EQ(CipherListText(items), "ECDHE-RSA-AES128-GCM-SHA256:AES256-SHA:HIGH:!aNULL");
    EXPECT_TRUE(CipherListItems("").empty());
    // Both an empty text and a lone ':' give no items, and no items give an empty text.
    EXPECT_TRUE(CipherListItems(":").empty());
    EXPECT_EQ(CipherListText({}), "");
    // Catalogue TLS names come out as OpenSSL names, in the order given, joined by ':'.
    EXPECT_EQ(CipherListText({k3Des, kAes128}), "DES-CBC3-SHA:AES128-SHA");
}

TEST(CipherSuites, OpenSSLOffersTheTenSuitesItStillHas)
{
    // Each catalogue suite is checked by its OpenSSL name, and a set makes the comparison
    // independent of order. The test requires exactly these ten of the 36 from the OpenSSL it runs
    // against.
    std::set<std::string> offered;
    for (const std::string& name : GetCipherSuiteNames())
        if (IsCipherSuiteOffered(CipherSuiteToOpenSSL(name)))
            offered.insert(CipherSuiteToOpenSSL(name));
    EXPECT_EQ(offered, (std::set<std::string>{"NULL-MD5", "NULL-SHA", "AES128-SHA", "AES256-SHA", "DHE-DSS-AES128-SHA",
                                              "DHE-RSA-AES128-SHA", "ADH-AES128-SHA", "DHE-DSS-AES256-SHA",
                                              "DHE-RSA-AES256-SHA", "ADH-AES256-SHA"}));
    // An empty name and a name OpenSSL doesn't know are both reported as not offered.
    EXPECT_FALSE(IsCipherSuiteOffered(""));
    EXPECT_FALSE(IsCipherSuiteOffered("NO-SUCH-SUITE"));
}
