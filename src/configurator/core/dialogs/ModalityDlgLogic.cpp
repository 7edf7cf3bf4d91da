/*
 * Moves a modality record into the dialog's form and back, derives which controls are enabled, and
 * runs the checks of OK and of Ping. LoadModalityForm turns stored numbers into list indexes and
 * an address choice, and StoreModalityForm reverses this. GetModalityEnabling is recomputed from
 * the form alone. CheckModalityForm returns the first failing message, and StaleAccessQuestion
 * builds the extra confirmation for an edit whose new AE title already has an access entry.
 */
#include "configurator/core/dialogs/ModalityDlgLogic.h"

#include "configurator/core/controls/EditExLogic.h"
#include "configurator/core/controls/Ping.h"

namespace Telvane {

const int kPreferredSyntaxNumbers[kPreferredSyntaxCount] = {2, 0, 3, 21, 4, 5, 22, 24, 25, 23, 26, 27};

// A linear search of the twelve items. For example, number 21 gives index 3, while -1 and any
// number not in the table give 0.
int PreferredSyntaxIndex(int number)
{
    for (int index = 0; index < kPreferredSyntaxCount; ++index) {
        if (kPreferredSyntaxNumbers[index] == number)
            return index;
    }
    return 0;
}

ModalityForm LoadModalityForm(const DcmEntity& record)
{
    ModalityForm form;
    form.name = record.alias;
    form.aeTitle = record.aetitle;
    // An empty stored host leaves both address fields empty and keeps the default HostName choice.
    if (!record.hostname.empty()) {
        if (IsValidIpAddress(record.hostname)) {
            form.addressChoice = AddressChoice::IpAddress;
            form.ipAddress = record.hostname;
        } else {
            form.addressChoice = AddressChoice::HostName;
            form.hostName = record.hostname;
        }
    }
    // A negative stored port shows as 0 rather than wrapping to a large unsigned value.
    form.port = record.port < 0 ? 0u : static_cast<std::uint32_t>(record.port);
    form.syntaxIndex = PreferredSyntaxIndex(record.preferredsyntax);
    form.deflatedNonImage =
        record.preferredsyntax != -1 && form.syntaxIndex >= kFirstCompressedSyntaxIndex && record.deflatednonimage;
    form.enableConversion = record.enableconversion;
    form.secure = record.secure;
    form.anonymous = !record.authenticate;
    form.privateKeyFile = record.privatekeyfile;
    form.certificateFile = record.certificatefile;
    form.password = record.privatepassword;
    // The stored number is kept only when it indexes kModalityVerificationItems; 3 or -1 shows as
    // 0.
    form.certVerification = record.certverification >= 0 && record.certverification <= 2 ? record.certverification : 0;
    return form;
}

ModalityEnabling GetModalityEnabling(const ModalityForm& form)
{
    ModalityEnabling enabling;
    enabling.ipAddress = form.addressChoice == AddressChoice::IpAddress;
    // The host-name field is the complement of the IP field, so exactly one address field is
    // enabled.
    enabling.hostName = !enabling.ipAddress;
    enabling.anonymous = form.secure;
    enabling.keyFiles = form.secure && !form.anonymous;
    enabling.syntax = form.enableConversion;
    enabling.deflatedNonImage = form.enableConversion && form.syntaxIndex >= kFirstCompressedSyntaxIndex;
    return enabling;
}

namespace {

// Builds a message that embeds the user's text between two fixed parts, used for the duplicate and
// Ping messages.
std::string WithText(std::string_view before, const std::string& text, std::string_view after)
{
    std::string message(before);
    message += text;
    message += after;
    return message;
}

} // namespace

std::string CheckModalityForm(const ModalityForm& form, const DcmEntity& record, const DcmEntityList& entities,
                              const DcmEntityList* otherNetwork)
{
    if (form.name.empty())
        return "Enter a name.";
    if (form.aeTitle.empty())
        return "Enter an AE Title.";
    // An unchanged AE title skips the character test, so a stored title that fails it can still be
    // saved unchanged.
    if (form.aeTitle != record.aetitle && HoldsUnreadableCharacter(form.aeTitle))
        return kUnreadableAETitleMessage;
    // The port is unsigned, so only the upper bound needs testing; an empty field reads 0 and
    // passes.
    if (form.port > static_cast<std::uint32_t>(kPortMaximum))
        return "Enter a port between 0 and 65535.";
    if (form.addressChoice == AddressChoice::IpAddress) {
        if (!IsValidIpAddress(form.ipAddress))
            return "Enter a valid IP address.";
    } else if (form.hostName.empty()) {
        return "Enter an hostname.";
    }
    // A syntax index of -1, meaning nothing is chosen, fails here.
    if (form.syntaxIndex < 0 || form.syntaxIndex >= kPreferredSyntaxCount)
        return "Choose a preferred transfer syntax";

    const bool adding = record.alias.empty();
    if (adding) {
        if (DcmEntities::HasEntityWithAlias(entities, form.name))
            return WithText("Modality with the name '", form.name, "' is already existing (can not add)");
        if (DcmEntities::HasEntity(entities, form.aeTitle))
            return WithText("Modality with the AE title '", form.aeTitle, "' is already existing (can not add)");
    } else {
        // Unchanged values are skipped so the record does not collide with itself. For example,
        // renaming "CT" to "MR" is refused only if another entity already holds "MR".
        if (form.aeTitle != record.aetitle && DcmEntities::HasEntity(entities, form.aeTitle))
            return WithText("Modality with the AE title '", form.aeTitle, "' is already existing (can not change)");
        if (form.name != record.alias && DcmEntities::HasEntityWithAlias(entities, form.name))
            return WithText("Modality with the name '", form.name, "' is already existing (can not change)");
    }
    // The other network is checked for names only, and only when the name is new or has changed.
    if (otherNetwork != nullptr && (adding || form.name != record.alias) &&
        DcmEntities::HasEntityWithAlias(*otherNetwork, form.name))
        return WithText("Modality with the name '", form.name,
                        adding ? "' is already existing in the other network (can not add)"
                               : "' is already existing in the other network (can not change)");

    // The password is never required; the two files are required only when they are asked for.
    if (form.secure && !form.anonymous) {
        if (form.privateKeyFile.empty())
            return "Choose a private key file.";
        if (form.certificateFile.empty())
            return "Choose a certificate file.";
    }
    // An empty string means every check passed.
    return {};
}

std::string StaleAccessQuestion(const ModalityForm& form, const DcmEntity& record, const DcmAccessList& access)
{
    // Only an edit that changes the AE title can meet another modality's leftover entry; a new
    // modality returns empty here.
    if (record.alias.empty() || form.aeTitle == record.aetitle)
        return {};
    const DcmAccess* stale = access.FindAccess(form.aeTitle);
    if (stale == nullptr)
        return {};
    std::string callers;
    // allowall is tested before the entity list, so an entry that allows all reads "every
    // configured modality" even if it also lists entities.
    if (stale->allowall) {
        callers = "every configured modality";
    } else if (stale->entities.empty()) {
        callers = "no modality";
    } else {
        callers = "the modalities";
        const char* separator = " ";
        // The first alias follows a space and later ones follow ", ", so two entities give "the
        // modalities 'A', 'B'".
        for (const DcmEntity& entity : stale->entities) {
            callers += separator + ("'" + entity.alias + "'");
            separator = ", ";
        }
    }
    // What the renamed modality has afterwards: its own entry under the new title, or none (the
    // stale entry goes either way, so nobody may then call it until it is given access rights).
    const std::string after =
        access.FindAccess(record.aetitle) != nullptr
            ? "' keeps its own access rights under the new AE title, and that entry is removed.\n\n"
            : "' has no access entry of its own: that entry is removed, and afterwards no modality may call '" +
                  form.aeTitle + "' until you give it access rights on the page \"Access control\".\n\n";
    return "The AE title '" + form.aeTitle + "' still has an access entry from an earlier modality: it lets " +
           callers + " call '" + form.aeTitle + "'.\n\n'" + form.name + after + "Do you want to change the AE title?";
}

void StoreModalityForm(const ModalityForm& form, DcmEntity& record)
{
    // Computed once, so authenticate and the clearing of the key file, certificate and password
    // all follow the same condition.
    const bool keyFilesRead = form.secure && !form.anonymous;
    record.alias = form.name;
    record.aetitle = form.aeTitle;
    // Only the chosen field's text is stored, and the other address field is dropped.
    record.hostname = form.addressChoice == AddressChoice::IpAddress ? form.ipAddress : form.hostName;
    // CheckModalityForm has already limited the port to 65535, so the cast to int keeps the value.
    record.port = static_cast<int>(form.port);
    record.enableconversion = form.enableConversion;
    // An index outside the list leaves the record's previous syntax number in place.
    if (form.syntaxIndex >= 0 && form.syntaxIndex < kPreferredSyntaxCount)
        record.preferredsyntax = kPreferredSyntaxNumbers[form.syntaxIndex];
    record.deflatednonimage = form.deflatedNonImage;
    record.secure = form.secure;
    record.authenticate = keyFilesRead;
    record.privatekeyfile = keyFilesRead ? form.privateKeyFile : std::string();
    record.certificatefile = keyFilesRead ? form.certificateFile : std::string();
    record.privatepassword = keyFilesRead ? form.password : std::string();
    record.certverification = form.secure ? form.certVerification : 0;
}

ModalityPingTarget GetModalityPingTarget(const ModalityForm& form)
{
    ModalityPingTarget target;
    // Mirrors the address checks of OK, but it names the typed IP address in its message and does
    // not look at the other fields.
    if (form.addressChoice == AddressChoice::IpAddress) {
        if (!IsValidIpAddress(form.ipAddress))
            target.error = WithText("'", form.ipAddress, "' is not a valid IP address.");
        else
            target.host = form.ipAddress;
    } else if (form.hostName.empty()) {
        target.error = "Hostname is empty.";
    } else {
        target.host = form.hostName;
    }
    return target;
}

} // namespace Telvane
