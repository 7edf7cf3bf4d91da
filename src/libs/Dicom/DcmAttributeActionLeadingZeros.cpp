/*
 * Pads every run of decimal digits in one element's value with zeros in front until the run
 * reaches count_ digits, leaving other characters and longer runs as they are. process follows the
 * same path as the other value actions: find the working item, return early for a missing or empty
 * element, read the value, reject a count above kMaxCount, pad with PadDigitRuns and write the
 * result back. load and save keep only count_ next to the base attributes.
 */
#include "DcmAttributeActionLeadingZeros.h"

#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

namespace {

// Only ASCII '0' to '9' count as digits; signs, dots and spaces split one number into separate
// runs.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Copies value, padding every digit run shorter than width with zeros in front.
std::string PadDigitRuns(const std::string& value, size_t width)
{
    std::string result;
    result.reserve(value.size());
    size_t i = 0;
    // Each run is padded on its own: "A7B123" with width 3 gives "A007B123", while width 0 or 1
    // copies the value unchanged.
    while (i < value.size()) {
        if (!IsDigit(value[i])) {
            result.push_back(value[i++]);
            continue;
        }
        size_t end = i;
        while (end < value.size() && IsDigit(value[end]))
            ++end;
        const size_t length = end - i;
        // A run already at or above the width gets no zeros and is never shortened.
        if (length < width)
            result.append(width - length, '0');
        result.append(value, i, length);
        i = end;
    }
    return result;
}

} // namespace

bool DcmAttributeActionLeadingZeros::process(unsigned long operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "leading zeros: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "leading zeros: ";
    const std::string tag = tagKeyLogText(getTagKey());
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
    // The limit is checked only after the value is read, so an oversized count fails the action
    // only for elements that exist with a value; missing or empty ones still return true above.
    if (count_ > kMaxCount) {
        OFLOG_WARN(RouterLogger(), prefix << "count " << count_ << " is greater than "
                                          << kMaxCount << " - action failed");
        return false;
    }
    OFLOG_TRACE(RouterLogger(), prefix << "process source value using regular expressions: source='"
                                       << value << "'");
    const std::string padded = PadDigitRuns(value, static_cast<size_t>(count_));
    OFLOG_TRACE(RouterLogger(), prefix << "new value " << padded);
    // The padded value is written even when it equals the original, and the element is then logged
    // as changed.
    status = putStringValue(item, getTagKey(), padded, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to apply string to " << tag
                                          << " - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tag << " changed");
    return true;
}

bool DcmAttributeActionLeadingZeros::load(TiXmlNode* node)
{
    if (!loadBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to read action base attributes");
        return false;
    }
    // load's result depends only on loadBase; the count read here does not change it.
    xml::ReadUInt64(node, "count", count_);
    return true;
}

bool DcmAttributeActionLeadingZeros::save(TiXmlNode* node) const
{
    if (!saveBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save action base attributes");
        return false;
    }
    xml::WriteNumber(node, "count", count_);
    return true;
}

} // namespace Dicom
