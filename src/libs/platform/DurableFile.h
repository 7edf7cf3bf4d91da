#pragma once
// Replacing files so that a reader sees the old content or the new, never a part: the new
// content goes into a temporary file in the same folder, which is renamed over the target.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace Platform {

// Writes all `length` bytes to the descriptor, going on after interruptions and short writes.
// 0, or the errno value of the failing write (ENOSPC for a write that took nothing).
int WriteAll(int fd, const void* data, size_t length);

// Makes the entries of a folder durable (after a file in it was created or renamed).
// 0, or the errno value of the failing open or sync.
int SyncFolder(const std::filesystem::path& folder);

// Writes `text` to `file` through a temporary ".<name>.XXXXXX" in the same folder with the
// permissions `mode`, then renames it over `file`. With `durable`, the data is synced before the
// rename and the folder after it (a failing folder sync still leaves the complete new file in
// place, so it is not reported). 0, or the errno value of the first failure; on failure the
// temporary is gone and an earlier `file` is unchanged.
int WriteFileAtomically(const std::filesystem::path& file, std::string_view text, mode_t mode, bool durable);

} // namespace Platform
