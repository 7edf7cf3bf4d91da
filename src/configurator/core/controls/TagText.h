#pragma once
// The tag fields of the attribute action and condition dialogs: the validity tests of a tag and
// of a sequence tag, the texts that name a tag beside its fields, and the rule for the item
// number fields.

#include <cstdint>
#include <optional>
#include <string>

#include "Dicom/core/DcmUtils.h"

namespace Telvane {

// The library's tests (the sequence-key setters of the rule classes use the same one):
// IsValidTag is false only for (0000,0000) and (ffff,ffff); IsValidSequenceTag is true for a
// private tag or a tag with the VR SQ in the data dictionary.
using Dicom::IsValidSequenceTag;
using Dicom::IsValidTag;

// "Private element" for a private tag, else the data dictionary's name ("Unknown Tag & Data"
// for a tag it does not know).
std::string GetTagNameText(std::uint16_t group, std::uint16_t element);
// "Private element" for a private tag, else the dictionary's name of a tag with the VR SQ, else
// "Not a valid sequence element".
std::string GetSequenceTagNameText(std::uint16_t group, std::uint16_t element);

// The item number fields (1 to 999) show and store the stored item number itself: item 1 is
// stored as 1, which the router reads as the first item. These are the numbers a field can
// show; a stored number outside (0, -1, -2: "a new item") leaves the field empty, and OK then
// asks for a number.
inline constexpr int kMinItemNumber = 1;
inline constexpr int kMaxItemNumber = 999;
std::optional<int> ItemFieldNumber(int storedItem);

} // namespace Telvane
