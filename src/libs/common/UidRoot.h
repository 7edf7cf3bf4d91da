#pragma once
// The organisation UID root of the system and the identifiers derived from it. This is the one
// place that names the root: the implementation class UID sent in association negotiation and
// the roots under which new Study, Series and SOP Instance UIDs are made all come from here.
//
// The root is a UUID-derived OID under 2.25 (ISO/IEC 9834-8), 44 characters long, so a derived
// root plus a generated suffix must be kept within the 64 characters of a UI value by whoever
// builds new UIDs.

// 2.25 + the decimal value of the UUID 5a0771a4-ea27-479a-8a71-1df3497ee956.
#define QUENDRA_UID_ROOT "2.25.119669170676823015876805995575981828438"

// Implementation class UID: the root + ".0.3.6.3".
#define QUENDRA_IMPLEMENTATION_CLASS_UID QUENDRA_UID_ROOT ".0.3.6.3"
// Implementation version name sent with it (at most 16 characters).
#define QUENDRA_IMPLEMENTATION_VERSION_NAME "HLV_363"

// Roots of new Study, Series and SOP Instance UIDs.
#define QUENDRA_STUDY_UID_ROOT QUENDRA_UID_ROOT ".52"
#define QUENDRA_SERIES_UID_ROOT QUENDRA_UID_ROOT ".53"
#define QUENDRA_INSTANCE_UID_ROOT QUENDRA_UID_ROOT ".54"

static_assert(sizeof(QUENDRA_IMPLEMENTATION_CLASS_UID) - 1 <= 64, "implementation class UID too long");
static_assert(sizeof(QUENDRA_IMPLEMENTATION_VERSION_NAME) - 1 <= 16, "version name too long");
