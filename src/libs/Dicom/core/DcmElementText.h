#pragma once
// The one place where Dicom::getStringValue and Dicom::putStringValue meet the character-set
// layer: reading an element's whole value as UTF-8 and writing UTF-8 text into an element.
// Only DcmUtils.cpp calls these; the argument checks are done there.

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace Dicom::Detail {

// Finds the element (nested items too when searchNested) and gives its whole value as UTF-8,
// values joined by backslashes. EC_TagNotFound when absent; an element without a value gives
// EC_Normal and leaves utf8 unchanged.
OFCondition ReadElementText(DcmItem& item, const DcmTagKey& key, std::string& utf8, bool searchNested);

// Encodes utf8 for the element's VR and the item's character set and puts it at the top level
// of item (created when absent, replaced only when replace is set).
OFCondition WriteElementText(DcmItem& item, const DcmTagKey& key, const std::string& utf8, bool replace);

} // namespace Dicom::Detail
