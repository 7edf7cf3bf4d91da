#pragma once
// The system's own UID root and the generator of new UIDs below it.

#include <string>

// Organisation UID root of this system: the UUID-derived root (ITU-T X.667) under 2.25 of the
// project UUID 44d13bab-28cd-4caa-92ec-7bd4ff49e562. Every UID the system makes itself starts
// with it.
inline constexpr const char kQuendraUidRoot[] = "2.25.91473903979618055951839460547965347170";

// Arcs below the root for new Study, Series and SOP Instance UIDs.
inline constexpr unsigned kStudyUidArc = 52;
inline constexpr unsigned kSeriesUidArc = 53;
inline constexpr unsigned kInstanceUidArc = 54;

// A new UID: root + "." + arc + "." + random decimal digits from the kernel's random source,
// filled up to exactly 64 characters (the DICOM maximum; nothing is ever cut). The first digit
// of the random component is never 0. Thread-safe.
std::string GenerateUid(unsigned arc = kInstanceUidArc);
