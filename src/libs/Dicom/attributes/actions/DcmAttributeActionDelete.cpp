/*
 * Deletes the target element from the working item wherever it occurs, nested items included. An
 * element that is already absent counts as success. load and save carry only the base attributes.
 */
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionDelete::process(AssociationNumber operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "delete: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "delete: ";
    const std::string tag = tagKeyLogText(getTagKey());
    // The same deep search runs first, so an absent element logs INFO and returns true, instead of
    // reaching findAndDeleteElement, whose not-found status would count as a failure here.
    if (!item->tagExists(getTagKey(), OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << "element " << tag << " not found - nothing to do");
        return true;
    }
    // Both flags are OFTrue: every occurrence is removed, at every depth, not just the first one
    // found.
    const OFCondition status = item->findAndDeleteElement(getTagKey(), OFTrue, OFTrue);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to delete element(s) - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << "element(s) " << tag << " deleted");
    return true;
}

bool DcmAttributeActionDelete::load(TiXmlNode* node)
{
    return loadBaseOrLog(node);
}

bool DcmAttributeActionDelete::save(TiXmlNode* node) const
{
    return saveBaseOrLog(node);
}

} // namespace Dicom
