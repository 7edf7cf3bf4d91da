#pragma once
// The maximum receive PDU size that the router's networks and SCUs negotiate: its default and the
// range the `maxpdu` setting and every setter take.

#include <cstdint>

inline constexpr uint32_t kDefaultMaxPDU = 16384;
inline constexpr uint32_t kMinMaxPDU = 4096;
inline constexpr uint32_t kMaxMaxPDU = 131072;
// What configurations made from scratch (the wizard, the example) ask for: fewer, larger PDUs
// cost the router noticeably less CPU on large objects than the default does.
inline constexpr uint32_t kNewConfigurationMaxPDU = 131072;

// Whether a maximum PDU size lies in kMinMaxPDU..kMaxMaxPDU (a negative int converts to a huge value
// and is outside as well).
constexpr bool IsValidMaxPDU(unsigned long long size)
{
    return size >= kMinMaxPDU && size <= kMaxMaxPDU;
}
