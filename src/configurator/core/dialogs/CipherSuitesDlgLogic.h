#pragma once
// The cipher-suite catalogue: 36 TLS cipher suites, each with its OpenSSL name and a short
// description, and the conversion between the stored cipher list (OpenSSL names joined by ":")
// and a list of TLS names. All names are exact: case-sensitive, compared in full.

#include <string>
#include <vector>

namespace Telvane {

// The 36 TLS names in catalogue order.
std::vector<std::string> GetCipherSuiteNames();
// The OpenSSL name of a TLS name; empty for a name not in the catalogue.
std::string CipherSuiteToOpenSSL(const std::string& tlsName);
// The TLS name of an OpenSSL name; empty for a name not in the catalogue.
std::string CipherSuiteFromOpenSSL(const std::string& openSSLName);
// The key exchange, encryption, secure hash and note (empty where the suite has none) of a
// suite. False for a name not in the catalogue; the outputs are then unchanged.
bool DescribeCipherSuite(const std::string& tlsName, std::string& keyExchange, std::string& encryption,
                         std::string& secureHash, std::string& note);

// The TLS names of the catalogue suites of a cipher list, in list order. An empty text gives
// false and leaves the list alone. Otherwise the list is refilled; names the catalogue does not
// know (and empty parts) are dropped. A text without ":" gives true even when its one name is
// unknown; a text with ":" gives true when at least one name was known.
bool ParseCipherList(const std::string& text, std::vector<std::string>& list);
// The cipher list of the catalogue suites of a list of TLS names, in list order (names not in
// the catalogue are skipped). False, with an empty text, when no name was known.
bool BuildCipherList(std::string& text, const std::vector<std::string>& list);

// The cipher list as the TLS settings dialog shows it: every non-empty part of the text, a
// catalogue suite by its TLS name, anything else (names the catalogue does not know, OpenSSL
// keywords) as written, so that nothing is lost when the dialog stores.
std::vector<std::string> CipherListItems(const std::string& text);
// Whether the dialog keeps these items (CipherListItems) in its sorted order: only when every item
// is a catalogue suite. OpenSSL reads the words of a cipher list in their order ("ALL:-aNULL"
// is not "-aNULL:ALL"), so a list that holds anything else (a keyword, an exclusion, a name the
// catalogue does not know) keeps the order it was written in, and a suite added to it goes last.
bool IsSortableCipherList(const std::vector<std::string>& items);
// The stored form of such items: each catalogue suite by its OpenSSL name, every other item as it
// stands, joined by ":"; empty for no items.
std::string CipherListText(const std::vector<std::string>& items);

// True when the OpenSSL library of this program offers the suite (OpenSSL name) for TLS
// connections up to version 1.2. The answer is worked out once per name.
bool IsCipherSuiteOffered(const std::string& openSSLName);

} // namespace Telvane
