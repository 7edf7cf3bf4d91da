/*
 * Removes a run of characters from one element's string value. process finds the working item,
 * returns success without changes when the element is missing or empty, reads the value, erases
 * count_ characters from position start_ and writes the result back. load and save keep start_ and
 * count_ next to the base attributes, and a failure in loadBase or saveBase fails the whole load
 * or save.
 */
#include "DcmAttributeActionClear.h"

#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionClear::process(unsigned long operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "clear: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "clear: ";
    const std::string tag = tagKeyLogText(getTagKey());
    // The search flag also finds the tag inside nested items, and an element present but empty
    // counts as absent here, so it is left alone.
    if (!item->tagExistsWithValue(getTagKey(), OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << "element " << tag
                                          << " not found or has no value - nothing to do");
        return true;
    }
    std::string value;
    OFCondition status = getStringValue(item, getTagKey(), value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of " << tag
                                          << " - action failed (" << status.text() << ")");
        return false;
    }
    // A start equal to the length passes this test and erases nothing, but the unchanged value is
    // still written back and logged as changed.
    if (start_ > value.size()) {
        OFLOG_WARN(RouterLogger(), prefix << "start value greater than value length - nothing to do");
        return true;
    }
    // std::string::erase stops at the end by itself, so a large count clears the tail; e.g.
    // "ABCDEF" with start 2 and count 3 gives "ABF", and with count 99 gives "AB".
    value.erase(static_cast<size_t>(start_),
                static_cast<size_t>(std::min<uint64_t>(count_, value.size())));
    status = putStringValue(item, getTagKey(), value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to apply string to " << tag
                                          << " - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tag << " changed");
    return true;
}

bool DcmAttributeActionClear::load(TiXmlNode* node)
{
    if (!loadBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to read action base attributes");
        return false;
    }
    // load's result depends only on loadBase; these two reads do not change it.
    xml::ReadUInt64(node, "start", start_);
    xml::ReadUInt64(node, "count", count_);
    return true;
}

bool DcmAttributeActionClear::save(TiXmlNode* node) const
{
    if (!saveBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save action base attributes");
        return false;
    }
    xml::WriteNumber(node, "start", start_);
    xml::WriteNumber(node, "count", count_);
    return true;
}

} // namespace Dicom
