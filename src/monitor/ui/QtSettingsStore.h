#pragma once
// The monitor's options in QSettings("VUDOR Azodor", "Ombrel"): an INI file under
// $XDG_CONFIG_HOME of the current user.

#include "monitor/model/SettingsStore.h"

class QtSettingsStore : public Ombrel::SettingsStore {
public:
    std::optional<std::int32_t> ReadInt(const std::string& name) override;
    void WriteInt(const std::string& name, std::int32_t value) override;
};
