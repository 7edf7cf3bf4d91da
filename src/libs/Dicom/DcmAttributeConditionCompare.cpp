/*
 * Tests one element's string value against match_, as plain text or as a regular expression, and
 * inverts the answer when istrue is off. check finds the item, either in the dataset or in a
 * sequence item, without creating anything, then reads the value and compares it. load and save
 * keep the tag, sequence key, item index and match text next to the base attributes.
 */
#include "DcmAttributeConditionCompare.h"

#include "DcmAttributeException.h"
#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

// seqitem_ starts at -1; a successful load overwrites it from the seqitem attribute.
DcmAttributeConditionCompare::DcmAttributeConditionCompare()
    : tagkey_(kNoTagKey), seqkey_(kNoTagKey), seqitem_(-1)
{
}

bool DcmAttributeConditionCompare::check(unsigned long operation, DcmDataset* dataset,
                                         const std::string& calling,
                                         const std::string& called) const
{
    // The AE titles are not used in the comparison, but both must be non-empty or the check
    // throws.
    if (dataset == nullptr || calling.empty() || called.empty())
        throw ConditionException("invalid parameter");
    // A missing sequence or item makes the condition false whatever istrue says, and so do a
    // missing element and a failed read below.
    DcmItem* item = findItem(operation, dataset, seqkey_, seqitem_, "cond 'compare': ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "cond 'compare': ";
    // The search flag also finds the tag inside nested items of the working item.
    if (!item->tagExists(tagkey_, OFTrue)) {
        OFLOG_DEBUG(RouterLogger(), prefix << "element " << tagKeyLogText(tagkey_) << " not found");
        return false;
    }
    std::string value;
    const OFCondition status = getStringValue(item, tagkey_, value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of "
                                          << tagKeyLogText(tagkey_) << " (" << status.text() << ")");
        return false;
    }
    // An expression that does not compile or a search the library gave up makes the
    // condition false, whatever istrue says.
    bool regexFailed = false;
    const bool matches = compare(value, match_, isRegex(), regexFailed);
    if (regexFailed)
        return false;
    return isTrue() ? matches : !matches;
}

bool DcmAttributeConditionCompare::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    xml::ReadTagKey(node, "tagkey", tagkey_);
    xml::ReadTagKey(node, "seqkey", seqkey_);
    // seqitem comes from XMLParser::toLong with the fixed bounds 0 and 999.
    seqitem_ = XMLParser::toLong(XMLParser::getAttribute(node, "seqitem"), 0, 0, 999);
    xml::ReadText(node, "match", match_);
    return true;
}

bool DcmAttributeConditionCompare::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    xml::WriteTagKey(node, "tagkey", tagkey_);
    xml::WriteTagKey(node, "seqkey", seqkey_);
    xml::WriteNumber(node, "seqitem", seqitem_);
    xml::WriteText(node, "match", match_);
    return true;
}

} // namespace Dicom
