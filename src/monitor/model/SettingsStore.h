#pragma once
// Where the monitor keeps its options: named 32-bit integer values of the current user.

#include <cstdint>
#include <optional>
#include <string>

namespace Ombrel {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The value, or nothing when it is missing or cannot be read as a 32-bit integer.
    virtual std::optional<std::int32_t> ReadInt(const std::string& name) = 0;
    // Stores the value; a value that cannot be written is skipped silently.
    virtual void WriteInt(const std::string& name, std::int32_t value) = 0;
};

} // namespace Ombrel
