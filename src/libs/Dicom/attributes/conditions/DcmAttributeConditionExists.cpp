/*
 * Tests whether an element is present in the working item or in sequences nested in it, and
 * applies istrue itself; load and save add nothing to the shared element fields.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeConditionExists::check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                                        const std::string& called) const
{
    DcmItem* item = elementItem(operation, dataset, calling, called, "cond 'exists': ");
    // Returning before istrue is applied means a negated condition also fails when the working
    // item is missing.
    if (item == nullptr)
        return false;
    // Only presence is tested, so an element with an empty value counts as present.
    const bool present = item->tagExists(getTagKey(), OFTrue);
    return isTrue() ? present : !present;
}

bool DcmAttributeConditionExists::load(TiXmlNode* node)
{
    return loadElement(node);
}

bool DcmAttributeConditionExists::save(TiXmlNode* node) const
{
    return saveElement(node);
}

} // namespace Dicom
