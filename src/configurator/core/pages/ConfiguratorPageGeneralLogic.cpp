/*
 * Holds the General page's field values and moves them between the page and the configuration.
 * Load copies the configuration in and turns the log level into a list index. Store writes the
 * values back, with empty numeric fields as 0, and Validate runs the checks when the page is left.
 * The two log-level functions translate between level numbers and the seven-item list, and the
 * unnamed-namespace helpers read the optional numeric fields.
 */
#include "configurator/core/pages/ConfiguratorPageGeneralLogic.h"

#include "configurator/core/controls/CheckPrompt.h"
#include "configurator/core/controls/EditExLogic.h"
#include "platform/WideText.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

const char* const kLogModeItems[2] = {"Rolling", "Daily"};
const char* const kLogLevelItems[7] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};

// Example: 40000 gives 4 ("ERROR"), while 30000 and an unknown value such as 12345 both fall to
// the default 3 ("WARN").
int LogLevelToIndex(int loglevel)
{
    switch (loglevel) {
    case 0: return 0;
    case 10000: return 1;
    case 20000: return 2;
    case 40000: return 4;
    case 50000: return 5;
    case 60000: return 6;
    default: return 3;
    }
}

// Index 2 and -1 (no selection) both fall to the default 20000, the level listed as "INFO".
int LogLevelFromIndex(int index)
{
    switch (index) {
    case 0: return 0;
    case 1: return 10000;
    case 3: return 30000;
    case 4: return 40000;
    case 5: return 50000;
    case 6: return 60000;
    default: return 20000;
    }
}

namespace {

// An empty field reads as 0, so it fails any check against a positive minimum.
std::int64_t ValueOf(const std::optional<std::int64_t>& field)
{
    return field.value_or(0);
}

bool IsPort(const std::optional<std::int64_t>& field)
{
    return ValueOf(field) >= 1 && ValueOf(field) <= 65535;
}

bool InRange(const std::optional<std::int64_t>& field, FieldRange range)
{
    // Unlike ValueOf, this treats an empty field as out of range.
    return field && *field >= range.minimum && *field <= range.maximum;
}

// Characters of a UTF-8 text (its bytes that do not continue a sequence).
std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so "Ä" (0xC3 0x84) counts as one character.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

void GeneralPageForm::Load(const DcmConfiguration& configuration)
{
    logMode = configuration.logmode;
    logLevel = LogLevelToIndex(configuration.loglevel);
    logMaxSize = configuration.logmaxsize;
    logMaxCount = configuration.logmaxcount;
    maxAssociations = configuration.maxassociations;
    maxAssociationsAE = configuration.maxassociationsae;
    maxPdu = configuration.maxpdu;
    insecurePort = configuration.insecureport;
    securePort = configuration.secureport;
    aetitle = configuration.aetitle;
    enablePseudo = configuration.enablepseudo;
    enableSearchForAll = configuration.enablesearchforall;
    enableInsecure = configuration.enableinsecure;
    enableSecure = configuration.enablesecure;
}

void GeneralPageForm::Store(DcmConfiguration& configuration) const
{
    const auto asInt = [](const std::optional<std::int64_t>& field) { return static_cast<int>(ValueOf(field)); };
    configuration.logmode = logMode;
    // An unselected level (-1) is stored as 20000.
    configuration.loglevel = LogLevelFromIndex(logLevel);
    configuration.logmaxsize = asInt(logMaxSize);
    configuration.logmaxcount = asInt(logMaxCount);
    configuration.maxassociations = asInt(maxAssociations);
    configuration.maxassociationsae = asInt(maxAssociationsAE);
    configuration.maxpdu = asInt(maxPdu);
    configuration.insecureport = asInt(insecurePort);
    configuration.secureport = asInt(securePort);
    configuration.aetitle = aetitle;
    configuration.enablepseudo = enablePseudo;
    configuration.enablesearchforall = enableSearchForAll;
    configuration.enableinsecure = enableInsecure;
    configuration.enablesecure = enableSecure;
}

bool GeneralPageForm::Validate(CheckPrompt& prompt)
{
    const auto fail = [&prompt](const char* text) {
        prompt.Error(text);
        return false;
    };
    // Only the minimum is tested here, and an empty size reads as 0 and fails.
    if (ValueOf(logMaxSize) < kLogMaxSizeRange.minimum)
        return fail("Invalid max size for log file (204800-2147483647 Byte)");
    if (ValueOf(logMaxCount) < 0)
        return fail("Invalid max count for log files (0-2147483647)");
    if (logLevel < 0)
        return fail("Choose a LogLevel");
    // Each port is checked only when its kind of connection is enabled.
    if (!enableInsecure && !enableSecure)
        return fail("At least one type of connection (insecure or secure) have to be enabled.");
    if (enableInsecure && !IsPort(insecurePort))
        return fail("Invalid port for insecure connections (1 - 65535)");
    if (enableSecure && !IsPort(securePort))
        return fail("Invalid port for secure connections (1 - 65535)");
    // This comparison runs whatever is enabled, so two empty ports both read as 0 and fail here.
    if (ValueOf(insecurePort) == ValueOf(securePort))
        return fail("Ports for insecure and secure connections have to be different.");
    if (ValueOf(maxPdu) < 4096 || ValueOf(maxPdu) > 131072)
        return fail("PDU size invalid (4096-131072)");
    // The length is counted in characters rather than bytes: "ÄBC" is 4 bytes but 3 characters, so
    // it passes.
    const std::size_t length = CharacterCount(aetitle);
    if (length == 0 || length > kRouterAETitleLength)
        return fail("AE title can not be empty or greater than 16 characters.");
    // A title typed anew that still holds the mark of unreadable bytes; the stored bytes, kept as
    // they were (not UTF-8), pass.
    if (HoldsUnreadableCharacter(aetitle) && IsValidUtf8(aetitle))
        return fail(kUnreadableAETitleMessage);
    // The router reads only 1..100 for both; an emptied field is not stored as 0.
    if (!InRange(maxAssociations, kAssociationsRange))
        return fail("Invalid value for 'Max. associations' (1-100)");
    if (!InRange(maxAssociationsAE, kAssociationsRange))
        return fail("Invalid value for 'Max. associations per entity (AE)' (1-100)");
    // Both fields hold values here because the range checks above passed. Example: values of 10
    // and 20 set the per-entity field to 10, so the page shows a passing value on the next try,
    // but this check still fails.
    if (*maxAssociations < *maxAssociationsAE) {
        maxAssociationsAE = maxAssociations;
        return fail("'Max. associations per entity (AE)' can not be greater than 'Max. associations'.");
    }
    return true;
}

} // namespace Telvane
