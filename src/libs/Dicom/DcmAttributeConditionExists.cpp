/*
 * Tells whether one element is present, either in the dataset or in an item of a sequence, and
 * inverts the answer when istrue is off. load and save keep the tag, sequence key and item index
 * next to the base attributes.
 */
#include "DcmAttributeConditionExists.h"

#include "DcmAttributeException.h"
#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

DcmAttributeConditionExists::DcmAttributeConditionExists()
    : tagkey_(kNoTagKey), seqkey_(kNoTagKey), seqitem_(-1)
{
}

bool DcmAttributeConditionExists::check(unsigned long operation, DcmDataset* dataset,
                                        const std::string& calling,
                                        const std::string& called) const
{
    if (dataset == nullptr || calling.empty() || called.empty())
        throw ConditionException("invalid parameter");
    // An item that cannot be found gives false even when istrue is off, so a negated condition
    // does not hold when the sequence is missing.
    DcmItem* item = findItem(operation, dataset, seqkey_, seqitem_, "cond 'exists': ");
    if (item == nullptr)
        return false;
    // With the search flag on, tags inside nested items are found too, and an element that is
    // present but empty counts as present.
    const bool present = item->tagExists(tagkey_, OFTrue);
    return isTrue() ? present : !present;
}

bool DcmAttributeConditionExists::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    xml::ReadTagKey(node, "tagkey", tagkey_);
    xml::ReadTagKey(node, "seqkey", seqkey_);
    seqitem_ = XMLParser::toLong(XMLParser::getAttribute(node, "seqitem"), 0, 0, 999);
    return true;
}

bool DcmAttributeConditionExists::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    xml::WriteTagKey(node, "tagkey", tagkey_);
    xml::WriteTagKey(node, "seqkey", seqkey_);
    xml::WriteNumber(node, "seqitem", seqitem_);
    return true;
}

} // namespace Dicom
