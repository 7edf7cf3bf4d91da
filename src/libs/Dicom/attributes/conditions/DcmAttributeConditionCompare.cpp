/*
 * Checks an element's value against a pattern. elementItem checks the arguments and finds the
 * working item; the element is then looked up, nested sequences included, read as a string and
 * passed to matchVerdict. Each early exit returns false directly, so those results are never
 * inverted by istrue.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeConditionCompare::check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                                         const std::string& called) const
{
    DcmItem* item = elementItem(operation, dataset, calling, called, "cond 'compare': ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "cond 'compare': ";
    const DcmTagKey& tagkey = getTagKey();
    // OFTrue makes the search go into nested items, so an element below the working item's top
    // level also counts as found.
    if (!item->tagExists(tagkey, OFTrue)) {
        OFLOG_DEBUG(RouterLogger(), prefix << "element " << tagKeyLogText(tagkey) << " not found");
        return false;
    }
    std::string value;
    const OFCondition status = getStringValue(item, tagkey, value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of " << tagKeyLogText(tagkey) << " ("
                                          << status.text() << ")");
        return false;
    }
    // Only this path goes through matchVerdict, the one place where istrue can invert the result.
    return matchVerdict(value, match_);
}

bool DcmAttributeConditionCompare::load(TiXmlNode* node)
{
    // loadElement logs a base-attribute failure itself, so this returns false without a further
    // message and leaves match unread.
    if (!loadElement(node))
        return false;
    Xml::ReadText(node, "match", match_);
    return true;
}

bool DcmAttributeConditionCompare::save(TiXmlNode* node) const
{
    if (!saveElement(node))
        return false;
    Xml::WriteText(node, "match", match_);
    return true;
}

} // namespace Dicom
