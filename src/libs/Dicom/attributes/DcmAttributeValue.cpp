/*
 * Writes an action's new value and logs the outcome in one place, so every action that changes an
 * element reports success and failure in the same wording.
 */
#include "Dicom/attributes/DcmAttributeValue.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/core/DcmUtils.h"

namespace Dicom {

bool WriteChangedValue(DcmItem* item, const DcmTagKey& tagKey, const std::string& value, const std::string& prefix,
                       const char* what)
{
    const std::string tag = tagKeyLogText(tagKey);
    const OFCondition status = putStringValue(item, tagKey, value, true);
    // A bad status is logged and returned as false, not thrown; the calling action passes that
    // false on as its result.
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to apply " << what << " to " << tag << " - action failed ("
                                          << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tag << " changed");
    return true;
}

} // namespace Dicom
