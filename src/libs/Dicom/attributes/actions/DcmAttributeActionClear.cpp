/*
 * Cuts count bytes, starting at byte position start, out of the working element's value through
 * rewriteValue. load and save store both numbers as unsigned decimals.
 */
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"

#include <algorithm>

namespace Dicom {

bool DcmAttributeActionClear::process(AssociationNumber operation, DcmDataset* dataset) const
{
    return rewriteValue(
        operation, dataset, "clear: ", Needs::Value, "string", [this](std::string& value, const std::string& prefix) {
            // A start equal to the length passes and erases nothing. Example: for "ABCDE", start 1
            // and count 2 give "ADE", while start 6 stops here.
            if (start_ > value.size()) {
                OFLOG_WARN(RouterLogger(), prefix << "start value greater than value length - nothing to do");
                return Edit::Keep;
            }
            // count is capped at the value size before the narrowing cast, so the default of the
            // largest uint64_t does not wrap on a narrower size_t.
            value.erase(static_cast<size_t>(start_), static_cast<size_t>(std::min<uint64_t>(count_, value.size())));
            return Edit::Write;
        });
}

bool DcmAttributeActionClear::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadUInt64(node, "start", start_);
    Xml::ReadUInt64(node, "count", count_);
    return true;
}

bool DcmAttributeActionClear::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteNumber(node, "start", start_);
    Xml::WriteNumber(node, "count", count_);
    return true;
}

} // namespace Dicom
