/*
 * Puts the fixed text prefix_ in front of one element's string value. process finds the working
 * item, reads the value and writes prefix_ followed by that value back. Unlike the clear and
 * leading zeros actions, it only needs the element to exist (tagExists), not to carry a value.
 * load and save keep prefix_ next to the base attributes.
 */
#include "DcmAttributeActionPrefix.h"

#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionPrefix::process(unsigned long operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "prefix: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "prefix: ";
    const std::string tag = tagKeyLogText(getTagKey());
    // Only a missing element ends with success and no change; with prefix "X-", a value "123"
    // becomes "X-123".
    if (!item->tagExists(getTagKey(), OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << "element " << tag << " does not exist - nothing to do");
        return true;
    }
    std::string value;
    OFCondition status = getStringValue(item, getTagKey(), value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of " << tag
                                          << " - action failed (" << status.text() << ")");
        return false;
    }
    // The prefix goes in unchecked, so the new value's length and characters are left to
    // putStringValue to accept or refuse.
    status = putStringValue(item, getTagKey(), prefix_ + value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to apply prefix to " << tag
                                          << " - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tag << " changed");
    return true;
}

bool DcmAttributeActionPrefix::load(TiXmlNode* node)
{
    if (!loadBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to read action base attributes");
        return false;
    }
    // load's result depends only on loadBase; the text read here does not change it.
    xml::ReadText(node, "prefix", prefix_);
    return true;
}

bool DcmAttributeActionPrefix::save(TiXmlNode* node) const
{
    if (!saveBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save action base attributes");
        return false;
    }
    xml::WriteText(node, "prefix", prefix_);
    return true;
}

} // namespace Dicom
