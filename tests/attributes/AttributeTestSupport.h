#pragma once
// Helpers for the attribute-rule tests: element values, rules from XML text. Samples are loaded
// with DicomFiles.h.

#include "Dicom/attributes/DcmAttributes.h"
#include "support/DicomFiles.h"

#include <memory>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

namespace AttrTest {

// The element's whole value as DCMTK gives it (values joined by backslashes), "<missing>" when
// the item has no such element at its top level, "<null item>" for a null item.
std::string Value(DcmItem* item, const DcmTagKey& key);

// Item number index (0-based) of the top-level sequence key; null when absent.
DcmItem* ItemOf(DcmItem& item, const DcmTagKey& key, unsigned long index);
// Number of items of the top-level sequence key; -1 when absent.
long ItemCount(DcmItem& item, const DcmTagKey& key);

// Reads rules from the text of an "attributes" element.
void LoadRules(Dicom::DcmAttributes& rules, const std::string& attributesXml);
// The rules written into a fresh "attributes" element, as XML text.
std::string SaveRules(const Dicom::DcmAttributes& rules);

} // namespace AttrTest
