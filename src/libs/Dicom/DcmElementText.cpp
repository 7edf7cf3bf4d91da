/*
 * Reads an element's value as one text and writes a text into an element, both through DCMTK item
 * calls.
 */
#include "DcmElementText.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcerror.h>

namespace Dicom::detail {

// Default character repertoire: the value bytes are the text, byte for byte.

OFCondition ReadElementText(DcmItem& item, const DcmTagKey& key, std::string& utf8,
                            bool searchNested)
{
    DcmElement* element = nullptr;
    OFCondition status = item.findAndGetElement(key, element, searchNested);
    if (status.bad())
        return status;
    // A good status without an element is still reported as a missing tag.
    if (element == nullptr)
        return EC_TagNotFound;
    // An empty element succeeds without touching utf8, so the caller's string keeps whatever it
    // held before.
    if (element->isEmpty(OFFalse))
        return EC_Normal;
    OFString text;
    // Multiple values come back joined with backslashes; utf8 changes only when this call
    // succeeds.
    status = element->getOFStringArray(text, OFTrue);
    if (status.good())
        utf8.assign(text.c_str(), text.length());
    return status;
}

OFCondition WriteElementText(DcmItem& item, const DcmTagKey& key, const std::string& utf8,
                             bool replace)
{
    // The length is passed explicitly, and replace decides whether an existing element is
    // overwritten.
    return item.putAndInsertString(DcmTag(key), utf8.c_str(), static_cast<Uint32>(utf8.size()),
                                   replace);
}

} // namespace Dicom::detail
