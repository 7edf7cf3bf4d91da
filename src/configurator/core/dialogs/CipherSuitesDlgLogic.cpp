/*
 * A fixed table pairs each catalogued TLS cipher-suite name with its OpenSSL name and descriptive
 * text, and every lookup is a linear scan for an exact match. Two pairs of functions convert the
 * stored colon-separated OpenSSL list: ParseCipherList and BuildCipherList keep only catalogue
 * suites, while CipherListItems and CipherListText keep every other part verbatim, so editing in
 * the dialog drops neither keywords nor unknown names. IsCipherSuiteOffered asks the linked
 * OpenSSL library by applying a name to a throwaway SSL_CTX, and caches each answer behind a
 * mutex.
 */
#include "configurator/core/dialogs/CipherSuitesDlgLogic.h"

#include <map>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace Telvane {

namespace {

// Every field points to a string literal in the static catalogue, so the pointers returned by the
// lookups stay valid for the whole run of the program.
struct CipherSuite {
    const char* tlsName;
    const char* openSSLName;
    const char* keyExchange;
    const char* encryption;
    const char* secureHash;
    // Empty for suites with nothing to add; DescribeCipherSuite passes it out unchanged.
    const char* note;
};

// The note of TLS_DH_anon_WITH_RC4_128_MD5 begins with ": ", unlike its neighbours; it is shown
// as it always was.
const CipherSuite kCatalogue[] = {
    {"TLS_RSA_WITH_NULL_MD5", "NULL-MD5", "RSA", "none", "MD5", "UNENCRYPTED, NO CONFIDENTIALITY"},
    {"TLS_RSA_WITH_NULL_SHA", "NULL-SHA", "RSA", "none", "SHA-1", "UNENCRYPTED, NO CONFIDENTIALITY"},
    {"TLS_RSA_EXPORT_WITH_RC4_40_MD5", "EXP-RC4-MD5", "RSA (max. 512 bit)", "RC4 with 40 bit key", "MD5", ""},
    {"TLS_RSA_WITH_RC4_128_MD5", "RC4-MD5", "RSA", "RC4 with 128 bit key", "MD5", ""},
    {"TLS_RSA_WITH_RC4_128_SHA", "RC4-SHA", "RSA", "RC4 with 128 bit key", "SHA-1", ""},
    {"TLS_RSA_EXPORT_WITH_RC2_CBC_40_MD5", "EXP-RC2-CBC-MD5", "RSA (max. 512 bit)", "RC2 (CBC mode) with 40 bit key",
     "MD5", ""},
    {"TLS_RSA_WITH_IDEA_CBC_SHA", "IDEA-CBC-SHA", "RSA", "IDEA (CBC mode, 128 bit key)", "SHA-1", ""},
    {"TLS_RSA_EXPORT_WITH_DES40_CBC_SHA", "EXP-DES-CBC-SHA", "RSA (max. 512 bit)", "DES (CBC mode) with 40 bit key",
     "SHA-1", ""},
    {"TLS_RSA_WITH_DES_CBC_SHA", "DES-CBC-SHA", "RSA", "DES (CBC mode) with 56 bit key", "SHA-1", ""},
    {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "DES-CBC3-SHA", "RSA", "3DES (EDE CBC mode) with 168 bit key", "SHA-1", ""},
    {"TLS_DHE_DSS_EXPORT_WITH_DES40_CBC_SHA", "EXP-EDH-DSS-DES-CBC-SHA",
     "Ephemeral Diffie-Hellman (max. 512 bit) with DSS certificate signature", "DES (CBC mode) with 40 bit key",
     "SHA-1", "provides forward secrecy"},
    {"TLS_DHE_DSS_WITH_DES_CBC_SHA", "EDH-DSS-DES-CBC-SHA", "Ephemeral Diffie-Hellman with DSS certificate signature",
     "DES (CBC mode) with 56 bit key", "SHA-1", "provides forward secrecy"},
    {"TLS_DHE_DSS_WITH_3DES_EDE_CBC_SHA", "EDH-DSS-DES-CBC3-SHA",
     "Ephemeral Diffie-Hellman with DSS certificate signature", "3DES (EDE CBC mode) with 168 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DHE_RSA_EXPORT_WITH_DES40_CBC_SHA", "EXP-EDH-RSA-DES-CBC-SHA",
     "Ephemeral Diffie-Hellman (max. 512 bit) with RSA certificate signature", "DES (CBC mode) with 40 bit key",
     "SHA-1", "provides forward secrecy"},
    {"TLS_DHE_RSA_WITH_DES_CBC_SHA", "EDH-RSA-DES-CBC-SHA", "Ephemeral Diffie-Hellman with RSA certificate signature",
     "DES (CBC mode) with 56 bit key", "SHA-1", "provides forward secrecy"},
    {"TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA", "EDH-RSA-DES-CBC3-SHA",
     "Ephemeral Diffie-Hellman with RSA certificate signature", "3DES (EDE CBC mode) with 168 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DH_anon_EXPORT_WITH_RC4_40_MD5", "EXP-ADH-RC4-MD5", "Anonymous Diffie-Hellman (max. 512 bit), no signatures",
     "RC4 with 40 bit key", "MD5", "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_DH_anon_WITH_RC4_128_MD5", "ADH-RC4-MD5", "Anonymous Diffie-Hellman, no signatures", "RC4 with 128 bit key",
     "MD5", ": anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_DH_anon_EXPORT_WITH_DES40_CBC_SHA", "EXP-ADH-DES-CBC-SHA",
     "Anonymous Diffie-Hellman (max. 512 bit), no signatures", "DES (CBC mode) with 40 bit key", "SHA-1",
     "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_DH_anon_WITH_DES_CBC_SHA", "ADH-DES-CBC-SHA", "Anonymous Diffie-Hellman, no signatures",
     "DES (CBC mode) with 56 bit key", "SHA-1", "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_DH_anon_WITH_3DES_EDE_CBC_SHA", "ADH-DES-CBC3-SHA", "Anonymous Diffie-Hellman, no signatures",
     "3DES (EDE CBC mode) with 168 bit key", "SHA-1",
     "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_RSA_EXPORT1024_WITH_DES_CBC_SHA", "EXP1024-DES-CBC-SHA", "RSA (max. 1024 bit)",
     "DES (CBC mode) with 56 bit key", "SHA-1", ""},
    {"TLS_RSA_EXPORT1024_WITH_RC4_56_SHA", "EXP1024-RC4-SHA", "RSA (max. 1024 bit)", "RC4 with 56 bit key", "SHA-1",
     ""},
    {"TLS_DHE_DSS_EXPORT1024_WITH_DES_CBC_SHA", "EXP1024-DHE-DSS-DES-CBC-SHA",
     "Ephemeral Diffie-Hellman (max. 1024 bit) with DSS certificate signature", "DES (CBC mode) with 56 bit key",
     "SHA-1", "provides forward secrecy"},
    {"TLS_DHE_DSS_EXPORT1024_WITH_RC4_56_SHA", "EXP1024-DHE-DSS-RC4-SHA",
     "Ephemeral Diffie-Hellman (max. 1024 bit) with DSS certificate signature", "RC4 with 56 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DHE_DSS_WITH_RC4_128_SHA", "DHE-DSS-RC4-SHA", "Ephemeral Diffie-Hellman with DSS certificate signature",
     "RC4 with 128 bit key", "SHA-1", "provides forward secrecy"},
    {"TLS_RSA_EXPORT_WITH_RC4_56_MD5", "EXP1024-RC4-MD5", "RSA (max. 512 bit)", "RC4 with 56 bit key", "MD5", ""},
    {"TLS_RSA_EXPORT_WITH_RC2_CBC_56_MD5", "EXP1024-RC2-CBC-MD5", "RSA (max. 512 bit)",
     "RC2 (CBC mode) with 56 bit key", "MD5", ""},
    {"TLS_RSA_WITH_AES_128_CBC_SHA", "AES128-SHA", "RSA", "AES (CBC mode) with 128 bit key", "SHA-1", ""},
    {"TLS_DHE_DSS_WITH_AES_128_CBC_SHA", "DHE-DSS-AES128-SHA",
     "Ephemeral Diffie-Hellman with DSS certificate signature", "AES (CBC mode) with 128 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA", "DHE-RSA-AES128-SHA",
     "Ephemeral Diffie-Hellman with RSA certificate signature", "AES (CBC mode) with 128 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DH_anon_WITH_AES_128_CBC_SHA", "ADH-AES128-SHA", "Anonymous Diffie-Hellman, no signatures",
     "AES (CBC mode) with 128 bit key", "SHA-1", "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
    {"TLS_RSA_WITH_AES_256_CBC_SHA", "AES256-SHA", "RSA", "AES (CBC mode) with 256 bit key", "SHA-1", ""},
    {"TLS_DHE_DSS_WITH_AES_256_CBC_SHA", "DHE-DSS-AES256-SHA",
     "Ephemeral Diffie-Hellman with DSS certificate signature", "AES (CBC mode) with 256 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA", "DHE-RSA-AES256-SHA",
     "Ephemeral Diffie-Hellman with RSA certificate signature", "AES (CBC mode) with 256 bit key", "SHA-1",
     "provides forward secrecy"},
    {"TLS_DH_anon_WITH_AES_256_CBC_SHA", "ADH-AES256-SHA", "Anonymous Diffie-Hellman, no signatures",
     "AES (CBC mode) with 256 bit key", "SHA-1", "anonymous cipher suite, susceptible to man-in-the-middle attacks"},
};

// Returns the first entry whose TLS name matches in full, case included, or nullptr; the pointer
// is into kCatalogue.
const CipherSuite* FindByTlsName(const std::string& name)
{
    for (const CipherSuite& suite : kCatalogue)
        if (name == suite.tlsName)
            return &suite;
    return nullptr;
}

// The same scan over the OpenSSL column, used to turn stored list parts back into TLS names.
const CipherSuite* FindByOpenSSLName(const std::string& name)
{
    for (const CipherSuite& suite : kCatalogue)
        if (name == suite.openSSLName)
            return &suite;
    return nullptr;
}

// The non-empty parts of a cipher list, in order.
std::vector<std::string> SplitCipherList(const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    // Looping while begin <= size lets a final part without a trailing colon be taken; after it
    // end equals size and begin becomes size + 1, which ends the loop. "A::B:" gives {"A", "B"},
    // and "" gives nothing.
    while (begin <= text.size()) {
        std::string::size_type end = text.find(':', begin);
        if (end == std::string::npos)
            end = text.size();
        // Leading, doubled and trailing colons produce empty ranges, and those are skipped.
        if (end > begin)
            parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

} // namespace

// The order follows kCatalogue, so a list built from this shows the suites in table order.
std::vector<std::string> GetCipherSuiteNames()
{
    std::vector<std::string> names;
    for (const CipherSuite& suite : kCatalogue)
        names.emplace_back(suite.tlsName);
    return names;
}

std::string CipherSuiteToOpenSSL(const std::string& tlsName)
{
    // An unknown name yields an empty string, which BuildCipherList, IsSortableCipherList and
    // CipherListText treat as "not a catalogue suite".
    const CipherSuite* suite = FindByTlsName(tlsName);
    return suite != nullptr ? suite->openSSLName : std::string();
}

std::string CipherSuiteFromOpenSSL(const std::string& openSSLName)
{
    const CipherSuite* suite = FindByOpenSSLName(openSSLName);
    return suite != nullptr ? suite->tlsName : std::string();
}

bool DescribeCipherSuite(const std::string& tlsName, std::string& keyExchange, std::string& encryption,
                         std::string& secureHash, std::string& note)
{
    const CipherSuite* suite = FindByTlsName(tlsName);
    if (suite == nullptr)
        return false;
    keyExchange = suite->keyExchange;
    encryption = suite->encryption;
    secureHash = suite->secureHash;
    note = suite->note;
    return true;
}

bool ParseCipherList(const std::string& text, std::vector<std::string>& list)
{
    if (text.empty())
        return false;
    list.clear();
    // "RC4-MD5:FOO" fills {"TLS_RSA_WITH_RC4_128_MD5"} and returns true; "FOO:BAR" leaves the list
    // empty and returns false; "FOO" alone leaves it empty but returns true.
    for (const std::string& part : SplitCipherList(text)) {
        std::string tlsName = CipherSuiteFromOpenSSL(part);
        if (!tlsName.empty())
            list.push_back(std::move(tlsName));
    }
    // One name without ":" counts as a success even when it is unknown.
    return text.find(':') == std::string::npos || !list.empty();
}

bool BuildCipherList(std::string& text, const std::vector<std::string>& list)
{
    // Cleared first, so a false result always comes with empty text.
    // {"TLS_RSA_WITH_AES_128_CBC_SHA", "X", "TLS_RSA_WITH_AES_256_CBC_SHA"} gives
    // "AES128-SHA:AES256-SHA".
    text.clear();
    for (const std::string& name : list) {
        const std::string openSSLName = CipherSuiteToOpenSSL(name);
        if (openSSLName.empty())
            continue;
        // The colon goes only between kept names, so a skipped name leaves no empty part behind.
        if (!text.empty())
            text += ':';
        text += openSSLName;
    }
    return !text.empty();
}

std::vector<std::string> CipherListItems(const std::string& text)
{
    std::vector<std::string> items;
    for (std::string& part : SplitCipherList(text)) {
        const std::string tlsName = CipherSuiteFromOpenSSL(part);
        // "ALL:-aNULL:AES128-SHA" gives {"ALL", "-aNULL", "TLS_RSA_WITH_AES_128_CBC_SHA"}; an
        // unknown part is moved out because the split result is not used again.
        items.push_back(tlsName.empty() ? std::move(part) : tlsName);
    }
    return items;
}

bool IsSortableCipherList(const std::vector<std::string>& items)
{
    // An empty item list counts as sortable, since no item fails the lookup.
    for (const std::string& item : items)
        if (CipherSuiteToOpenSSL(item).empty())
            return false;
    return true;
}

std::string CipherListText(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        const std::string openSSLName = CipherSuiteToOpenSSL(item);
        if (!text.empty())
            text += ':';
        // A catalogue TLS name turns back into its OpenSSL name, and any other item, such as
        // "-aNULL", is written unchanged, so {"ALL", "-aNULL", "TLS_RSA_WITH_AES_128_CBC_SHA"}
        // gives "ALL:-aNULL:AES128-SHA".
        text += openSSLName.empty() ? item : openSSLName;
    }
    return text;
}

bool IsCipherSuiteOffered(const std::string& openSSLName)
{
    // Function-local statics are initialised once; the lock is also held across the OpenSSL probe,
    // so each name is probed only once even when calls run concurrently.
    static std::mutex mutex;
    static std::map<std::string, bool> offered;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = offered.find(openSSLName);
    if (known != offered.end())
        return known->second;

    bool result = false;
    // If no context can be created, result stays false, and that answer is cached like any other.
    if (SSL_CTX* context = SSL_CTX_new(TLS_method())) {
        // Fails when the text selects no suite for TLS 1.2 and below.
        result = SSL_CTX_set_cipher_list(context, openSSLName.c_str()) == 1;
        SSL_CTX_free(context);
    }
    // Both failures put entries on OpenSSL's per-thread error queue; clearing it keeps them out of
    // later error reports on this thread.
    ERR_clear_error();
    // The map gains one entry per distinct name asked about and is never pruned.
    offered.emplace(openSSLName, result);
    return result;
}

} // namespace Telvane
