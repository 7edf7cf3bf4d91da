#pragma once
// Loading shared libraries at run time (the plug-ins): open by absolute path, look up exported
// functions, close when the last owner lets go.

#include <filesystem>
#include <memory>
#include <string>

namespace Platform {

// An open library; the library is closed (dlclose) when the last copy of the pointer is gone.
using LibraryHandle = std::shared_ptr<void>;

// Opens the library at path (made absolute first), resolving every symbol at once and keeping
// its symbols local (RTLD_NOW | RTLD_LOCAL). On failure an empty handle and the loader's error
// text in `error`.
LibraryHandle OpenLibrary(const std::filesystem::path& path, std::string& error);

// The address of an exported symbol of an open library; null when it is missing.
void* FindSymbol(const LibraryHandle& library, const char* name);

} // namespace Platform
