/*
 * Builds the names shown beside the tag fields from the data dictionary, naming private tags
 * alike, and maps a stored item number to what its field shows.
 */
#include "configurator/core/controls/TagText.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>

namespace Telvane {

std::string GetTagNameText(std::uint16_t group, std::uint16_t element)
{
    DcmTag tag(group, element); // getTagName is not const
    if (tag.isPrivate())
        return "Private element";
    return tag.getTagName();
}

std::string GetSequenceTagNameText(std::uint16_t group, std::uint16_t element)
{
    DcmTag tag(group, element); // getTagName is not const
    if (tag.isPrivate())
        return "Private element";
    if (tag.getEVR() == EVR_SQ)
        return tag.getTagName();
    return "Not a valid sequence element";
}

std::optional<int> ItemFieldNumber(int storedItem)
{
    // Numbers outside 1 to 999 give no value, so the field stays empty.
    if (storedItem < kMinItemNumber || storedItem > kMaxItemNumber)
        return std::nullopt;
    return storedItem;
}

} // namespace Telvane
