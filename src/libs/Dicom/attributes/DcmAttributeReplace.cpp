/*
 * Writes the target element for the two replace actions. It reads the element's present value,
 * then either rewrites that value with a regular expression or writes the given text as it is.
 * Both paths end in WriteChangedValue, so the INFO or WARN about the write itself always comes
 * from there.
 */
#include "Dicom/attributes/DcmAttributeReplace.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeValue.h"
#include "Dicom/core/DcmRegex.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcerror.h>

namespace Dicom::Replace {

bool WriteTarget(DcmItem* item, const DcmTagKey& tagKey, const std::string& prefix, bool useRegex,
                 const std::string& expression, const std::string& text, bool traceRewrite)
{
    const std::string tag = tagKeyLogText(tagKey);
    std::string present;
    // A missing element is not an error here: EC_TagNotFound leaves found false, and the action
    // goes on to create the element with text. Any other bad status fails the action.
    const OFCondition status = getStringValue(item, tagKey, present, true);
    const bool found = status.good();
    if (status.bad() && status != EC_TagNotFound) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of " << tag << " - action failed ("
                                          << status.text() << ")");
        return false;
    }

    if (found && useRegex && !expression.empty()) {
        if (traceRewrite)
            OFLOG_TRACE(RouterLogger(), prefix << "process target value using regular expressions: input='"
                                               << PeerText(present) << "' regex='" << expression << "' replace='"
                                               << text << "'");
        std::string value;
        // Any std::exception from regexReplace fails the action. AttributeRuleScope::Named appends
        // the running rule's name so the WARN can be traced back to its configuration.
        try {
            value = regexReplace(present, expression, text);
        } catch (const std::exception& e) {
            OFLOG_WARN(RouterLogger(),
                       prefix << "regular expression error (" << e.what() << ")" << AttributeRuleScope::Named());
            return false;
        }
        if (traceRewrite)
            OFLOG_TRACE(RouterLogger(),
                        prefix << "new target value after regular expression is applied: " << PeerText(value));
        return WriteChangedValue(item, tagKey, value, prefix, "string");
    }

    // This path covers three cases: the target is missing, the regex is disabled, or the
    // expression is empty. Example: useRegex true with an empty expression logs a WARN and still
    // writes text unchanged.
    if (!found)
        OFLOG_DEBUG(RouterLogger(), prefix << "element " << tag << " does not exist (create)");
    if (!useRegex) {
        OFLOG_DEBUG(RouterLogger(), prefix << "ignore replace regex (disabled)");
    } else if (expression.empty()) {
        OFLOG_WARN(RouterLogger(), prefix << "ignore replace regex (empty expression)");
    }
    return WriteChangedValue(item, tagKey, text, prefix, "new value");
}

} // namespace Dicom::Replace
