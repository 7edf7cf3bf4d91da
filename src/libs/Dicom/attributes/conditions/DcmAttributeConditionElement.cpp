/*
 * Holds the element and working-item selection shared by the exists and compare conditions.
 * elementItem is the common first step of their check: it checks the arguments, then finds the
 * working item through findItem with seqkey and seqitem. loadElement and saveElement store the
 * three fields after the base attributes.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionElement.h"

#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "Dicom/core/DcmUtils.h"

#include <algorithm>

namespace Dicom {

DcmAttributeConditionElement::DcmAttributeConditionElement() : tagkey_(kNoTagKey), seqkey_(kNoTagKey), seqitem_(-1)
{
}

void DcmAttributeConditionElement::setSeqKey(const DcmTagKey& key)
{
    // A key that is neither (ffff,ffff) nor a sequence is ignored; the setter returns nothing, so
    // a caller cannot tell whether the key was stored.
    if (isSequenceKeyOrNone(key))
        seqkey_ = key;
}

DcmItem* DcmAttributeConditionElement::elementItem(AssociationNumber operation, DcmDataset* dataset,
                                                   const std::string& calling, const std::string& called,
                                                   const char* prefix) const
{
    // The AE titles are required here as in DcmAttributeConditions::check, although the element
    // conditions never compare them.
    if (dataset == nullptr || calling.empty() || called.empty())
        throw ConditionException("invalid parameter");
    return findItem(operation, dataset, seqkey_, seqitem_, prefix);
}

bool DcmAttributeConditionElement::loadElement(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadTagKey(node, "tagkey", tagkey_);
    Xml::ReadTagKey(node, "seqkey", seqkey_);
    // A new condition's -1 is written back as it is and reads as 0 (both select no item).
    seqitem_ = std::max(0, Xml::ReadInt(node, "seqitem", 0, -1, 999));
    return true;
}

bool DcmAttributeConditionElement::saveElement(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    // Written in the same order and under the same names that loadElement reads.
    Xml::WriteTagKey(node, "tagkey", tagkey_);
    Xml::WriteTagKey(node, "seqkey", seqkey_);
    Xml::WriteNumber(node, "seqitem", seqitem_);
    return true;
}

} // namespace Dicom
