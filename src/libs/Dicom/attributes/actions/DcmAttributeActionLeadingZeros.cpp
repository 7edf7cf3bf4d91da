/*
 * Pads every run of digits in the working element's value to a minimum width with leading zeros,
 * rewriting the value through rewriteValue. The width is stored as "count" and bounded by
 * kMaxCount when the action runs.
 */
#include "Dicom/attributes/actions/DcmAttributeActionLeadingZeros.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"

namespace Dicom {

namespace {

// Only the ASCII digits 0-9 count. Digits of other scripts in the UTF-8 text are copied unchanged,
// and no byte of a multi-byte character matches this range.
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
    while (i < value.size()) {
        if (!IsDigit(value[i])) {
            result.push_back(value[i++]);
            continue;
        }
        // end advances to the first non-digit. Example: "A7-123" with width 3 gives "A007-123",
        // because "7" gets two zeros, "-" is copied and "123" is already wide enough.
        size_t end = i;
        while (end < value.size() && IsDigit(value[end]))
            ++end;
        const size_t length = end - i;
        // Runs already at or beyond the width are copied as they are, so a width of 0 or 1 never
        // changes a value.
        if (length < width)
            result.append(width - length, '0');
        result.append(value, i, length);
        i = end;
    }
    return result;
}

} // namespace

bool DcmAttributeActionLeadingZeros::process(AssociationNumber operation, DcmDataset* dataset) const
{
    return rewriteValue(operation, dataset, "leading zeros: ", Needs::Value, "string",
                        [this](std::string& value, const std::string& prefix) {
                            // The bound is checked before padding, so a huge configured count
                            // fails the action rather than building a value that large for each
                            // digit run.
                            if (count_ > kMaxCount) {
                                OFLOG_WARN(RouterLogger(), prefix << "count " << count_ << " is greater than "
                                                                  << kMaxCount << " - action failed");
                                return Edit::Fail;
                            }
                            OFLOG_TRACE(RouterLogger(),
                                        prefix << "process source value using regular expressions: source='"
                                               << PeerText(value) << "'");
                            // count_ is at most kMaxCount here, so the cast to size_t keeps its
                            // value.
                            value = PadDigitRuns(value, static_cast<size_t>(count_));
                            OFLOG_TRACE(RouterLogger(), prefix << "new value " << PeerText(value));
                            return Edit::Write;
                        });
}

bool DcmAttributeActionLeadingZeros::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadUInt64(node, "count", count_);
    return true;
}

bool DcmAttributeActionLeadingZeros::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteNumber(node, "count", count_);
    return true;
}

} // namespace Dicom
