#include "Dicom/core/DcmElementText.h"

#include "Dicom/charset/DcmUnicodeItem.h"
#include "platform/WideText.h"

namespace Dicom::Detail {

// Text goes through the character-set layer: decoded from and encoded into the item's Specific
// Character Set, as UTF-16, and converted from and to UTF-8 here.

OFCondition ReadElementText(DcmItem& item, const DcmTagKey& key, std::string& utf8, bool searchNested)
{
    std::u16string text;
    const OFCondition status = DcmUnicodeItem::GetUnicodeString(item, key, text, searchNested);
    if (status.good() && !text.empty())
        utf8 = WideToUtf8(text);
    return status;
}

OFCondition WriteElementText(DcmItem& item, const DcmTagKey& key, const std::string& utf8, bool replace)
{
    return DcmUnicodeItem::PutUnicodeString(item, DcmTag(key), Utf8ToWide(utf8), replace);
}

} // namespace Dicom::Detail
