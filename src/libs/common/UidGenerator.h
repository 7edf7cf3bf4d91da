#pragma once
// Generator of new unique UIDs below one of the system's UID roots (UidRoot.h).

#include <string>

// A new UID: root + "." + random decimal digits from the kernel's random source, filled up to
// exactly 64 characters, the DICOM maximum (nothing is ever cut). The random component never
// starts with 0. Throws std::length_error when the root leaves room for fewer than 12 digits.
// Thread-safe. Example: GenerateUid(QUENDRA_INSTANCE_UID_ROOT).
std::string GenerateUid(const std::string& root);
