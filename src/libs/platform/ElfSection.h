#pragma once
// Reading one named section out of an ELF program file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Platform {

// Reads the contents of the section `name` of the ELF64 file `file` (native byte order) into
// `data`. False when the file cannot be read, is not a 64-bit ELF file of this byte order, has
// no such section, or the section holds no file data or more than maxSize bytes.
bool ReadElfSection(const std::filesystem::path& file, const std::string& name, std::vector<unsigned char>& data,
                    size_t maxSize = 64 * 1024);

} // namespace Platform
