/*
 * Adds the target element to the working item with the configured text, but only when the item has
 * no such element at any depth. A sequence tag gets an empty sequence instead of the text. load
 * and save extend the base attributes with "tagvalue".
 */
#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionAdd::process(AssociationNumber operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "add: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "add: ";
    const std::string tag = tagKeyLogText(getTagKey());
    // With OFTrue, tagExists also searches nested items, so an element found only inside a
    // sequence item counts as present and nothing is added.
    if (item->tagExists(getTagKey(), OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << tag << " exists - nothing to do");
        return true;
    }
    OFCondition status;
    // The dictionary VR decides the path: a sequence cannot take a string, so SQ tags are inserted
    // empty (OFTrue replaces an existing element), and every other VR gets value_.
    if (DcmTag(getTagKey()).getEVR() == EVR_SQ)
        status = item->insertEmptyElement(getTagKey(), OFTrue);
    else
        status = putStringValue(item, getTagKey(), value_, false);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to add " << tag << " - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tag << " added");
    return true;
}

bool DcmAttributeActionAdd::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadText(node, "tagvalue", value_);
    return true;
}

bool DcmAttributeActionAdd::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteText(node, "tagvalue", value_);
    return true;
}

} // namespace Dicom
