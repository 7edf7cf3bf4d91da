#pragma once
// "Add/Edit a modality" without its widgets: the values of its fields, how a modality record
// is loaded into them and stored from them, the enabling rules and the ordered checks of OK and
// of the Ping button. The dialog checks new names and AE titles against any entity list: the
// sheet's configured modalities or a list of the wizard.

#include <cstdint>
#include <string>
#include <string_view>

#include "Dicom/config/DcmEntities.h"

namespace Telvane {

// The preferred-transfer-syntax list: the toolkit's transfer-syntax number of each item, in list
// order. Items 0 to 2 are the uncompressed syntaxes.
inline constexpr int kPreferredSyntaxCount = 12;
extern const int kPreferredSyntaxNumbers[kPreferredSyntaxCount];
inline constexpr int kFirstCompressedSyntaxIndex = 3;
// The list index that shows a stored preferred syntax: the item of that number; 0 (explicit
// little endian) for -1 and for every number that is not in the list.
int PreferredSyntaxIndex(int number);

// The field rules of the dialog: characters besides ASCII letters and digits, and the most
// characters each field takes.
inline constexpr std::u16string_view kNameExtraChars = u" ()_=+-*&^%$#@!:;.,><?";
inline constexpr int kNameMaxLength = 128;
inline constexpr std::u16string_view kAETitleExtraChars = u"_=+-*&^%$#@!:;.,><?";
inline constexpr int kAETitleMaxLength = 16;
inline constexpr std::u16string_view kHostNameExtraChars = u"._-";
inline constexpr int kHostNameMaxLength = 253;
// The address field takes IPv4 and IPv6 literals (IsValidIpAddress decides on OK).
inline constexpr std::u16string_view kIpAddressChars = u"0123456789abcdefABCDEF.:";
inline constexpr int kIpAddressMaxLength = 45;
inline constexpr std::int64_t kPortMaximum = 65535;

// The certificate-verification choices, by their stored number.
inline constexpr const char* kModalityVerificationItems[3] = {"Require", "Check (if present)", "Ignore"};

enum class AddressChoice : int { HostName = 0, IpAddress = 1 };

// What the fields hold, texts in UTF-8.
struct ModalityForm {
    std::string name;
    std::string aeTitle;
    AddressChoice addressChoice = AddressChoice::HostName;
    std::string hostName;     // the host-name field
    std::string ipAddress;    // the IP-address field
    std::uint32_t port = 104; // CEditEx::GetValue of the port field (an empty field reads 0)
    bool enableConversion = true;
    int syntaxIndex = 0; // index into kPreferredSyntaxNumbers; -1 when nothing is chosen
    bool deflatedNonImage = false;
    bool secure = false;
    bool anonymous = false;
    std::string privateKeyFile;
    std::string certificateFile;
    std::string password;
    int certVerification = 0; // index into kModalityVerificationItems
};

// The fields for a record. A host that IsValidIpAddress accepts (IPv4 or IPv6) goes into the
// address field with "IP Address" chosen, any other into the host-name field. Deflation shows
// only with a compressed syntax chosen and a stored syntax other than -1. A verification number
// outside the list shows as "Require".
ModalityForm LoadModalityForm(const DcmEntity& record);

// Which controls are enabled.
struct ModalityEnabling {
    bool hostName = true;         // the host-name field
    bool ipAddress = false;       // the IP-address field
    bool anonymous = false;       // "Anonymous" and the verification list
    bool keyFiles = false;        // key file, certificate file (with their buttons) and password
    bool syntax = true;           // the syntax list and its label
    bool deflatedNonImage = true; // "Deflated syntax for non-image objects"
};
// Address by the choice; the TLS controls with "Secure connection" (the key files only when not
// anonymous); the syntax list with conversion; deflation with conversion and a compressed
// syntax, the only ones it concerns.
ModalityEnabling GetModalityEnabling(const ModalityForm& form);

// The OK checks in order; the message of the first that fails, empty when all pass. The record
// is the one the dialog opened with: an empty alias means a new modality. Names and AE titles
// are compared exactly with those in entities; when adding the name is tested first, when
// editing the AE title (and an unchanged name or AE title is the record's own).
// otherNetwork, when given (the wizard's other network), holds names that are taken too: the
// wizard writes both networks' modalities into each configuration, where names must be unique.
std::string CheckModalityForm(const ModalityForm& form, const DcmEntity& record, const DcmEntityList& entities,
                              const DcmEntityList* otherNetwork = nullptr);

// The question asked when an edit gives the modality an AE title that already has an access
// entry of its own (one left from a modality deleted or renamed earlier; no configured modality
// has that title): it says whom that entry lets call, that the entry is removed, and what the
// modality has afterwards: its own access rights, or, when it has no entry of its own, none (nobody
// may call it). Empty when the AE title is unchanged or has no entry.
std::string StaleAccessQuestion(const ModalityForm& form, const DcmEntity& record, const DcmAccessList& access);

// Writes the fields into the record (after CheckModalityForm passed): the host from the chosen
// field only; authenticate = secure and not anonymous; key, certificate and password only when
// they were asked for (secure and not anonymous), else empty; verification 0 when not secure.
void StoreModalityForm(const ModalityForm& form, DcmEntity& record);

// The Ping button: the host to ping from the chosen field, or the message that stops it.
struct ModalityPingTarget {
    std::string host;
    std::string error; // not empty: show it and do not ping
};
ModalityPingTarget GetModalityPingTarget(const ModalityForm& form);

} // namespace Telvane
