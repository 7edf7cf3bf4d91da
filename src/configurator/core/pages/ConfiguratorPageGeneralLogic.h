#pragma once
// The values of the sheet's General page (log settings and the router's own DICOM network
// settings), how they come from and go into the configuration, which fields are enabled, and the
// checks made when the page is left.

#include <cstdint>
#include <optional>
#include <string>

class DcmConfiguration;

namespace Telvane {

class CheckPrompt;

extern const char* const kLogModeItems[2];  // by logmode: "Rolling", "Daily"
extern const char* const kLogLevelItems[7]; // "TRACE" .. "OFF"

// The log-level list's index for a configured level: the six other levels by their number, any
// other value (30000 included) as "WARN".
int LogLevelToIndex(int loglevel);
// The level stored for a list index: any index but the six others (2 included) as 20000.
int LogLevelFromIndex(int index);

// Entry ranges of the numeric fields.
struct FieldRange {
    std::int64_t minimum;
    std::int64_t maximum;
};
constexpr FieldRange kLogMaxSizeRange{204800, 2147483647};
constexpr FieldRange kLogMaxCountRange{0, 2147483647};
// As the router's reader takes them (it keeps its default for other values).
constexpr FieldRange kAssociationsRange{1, 100};
constexpr FieldRange kMaxPduRange{0, 131072};
constexpr FieldRange kPortRange{0, 65535};
constexpr std::size_t kRouterAETitleLength = 16;
constexpr const char16_t* kRouterAETitleExtraChars = u"_";

// Whether the file size field is enabled for a log-mode selection (-1: none).
inline bool LogMaxSizeEnabled(int logMode)
{
    return logMode == 0;
}
// Whether the file count field is enabled.
inline bool LogMaxCountEnabled(int logMode)
{
    return logMode == 0 || logMode == 1;
}

struct GeneralPageForm {
    int logMode = -1;  // list index; -1 none
    int logLevel = -1; // list index; -1 none
    // The numeric fields; an empty field has no value.
    std::optional<std::int64_t> logMaxSize;
    std::optional<std::int64_t> logMaxCount;
    std::optional<std::int64_t> maxAssociations;
    std::optional<std::int64_t> maxAssociationsAE;
    std::optional<std::int64_t> maxPdu;
    std::optional<std::int64_t> insecurePort;
    std::optional<std::int64_t> securePort;
    std::string aetitle; // UTF-8
    bool enablePseudo = false;
    bool enableSearchForAll = false;
    bool enableInsecure = false;
    bool enableSecure = false;

    void Load(const DcmConfiguration& configuration);
    // Every value into the configuration; an empty numeric field as 0.
    void Store(DcmConfiguration& configuration) const;

    // The checks in their order: the first that fails shows its text and gives false. When the
    // per-entity associations exceed the associations, the per-entity value is set to the
    // associations before that.
    bool Validate(CheckPrompt& prompt);
};

} // namespace Telvane
