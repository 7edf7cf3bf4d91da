#pragma once
// Reads the version record of a program file: the fixed record and string values such as the
// product name (see VersionRecord.h for how the build embeds it).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The fixed version record: thirteen 32-bit fields, the signature first.
struct VersionFixedInfo {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};

class CModuleVersion : public VersionFixedInfo {
public:
    CModuleVersion();
    virtual ~CModuleVersion();
    CModuleVersion(const CModuleVersion&) = delete;
    CModuleVersion& operator=(const CModuleVersion&) = delete;

    // Loads the version record of a program file. True when the record was found and its
    // fixed part carries the signature 0xFEEF04BD. Every failure is a plain false.
    bool GetFileVersionInfo(const std::filesystem::path& file);

    // Reads one string value ("ProductName", "ProductVersion", "FileVersion", ...) of the loaded
    // record, character by character: with commaToDot a comma becomes a dot; blanks are left out of
    // "FileVersion" and "ProductVersion". False when nothing is loaded, the value is missing or
    // it is empty.
    bool GetValue(const char* name, std::string& value, bool commaToDot) const;

private:
    std::vector<unsigned char> data_;
    uint16_t language_ = 0x0409;
    uint16_t codePage_ = 1252;
};
