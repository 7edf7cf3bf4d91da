/*
 * Shared matching and storage for the AE-title conditions: checkTitle rejects an empty title with
 * ConditionException and otherwise hands the title and the stored pattern to matchVerdict; load
 * and save handle the base attributes before "match".
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionAETitle.h"

#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeXml.h"

namespace Dicom {

bool DcmAttributeConditionAETitle::checkTitle(const std::string& title) const
{
    if (title.empty())
        throw ConditionException("invalid parameter");
    return matchVerdict(title, match_);
}

bool DcmAttributeConditionAETitle::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadText(node, "match", match_);
    return true;
}

bool DcmAttributeConditionAETitle::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteText(node, "match", match_);
    return true;
}

} // namespace Dicom
