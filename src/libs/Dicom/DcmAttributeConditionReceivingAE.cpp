#include "DcmAttributeConditionReceivingAE.h"

#include "DcmAttributeException.h"
#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"
#include "DcmUtils.h"

namespace Dicom {

bool DcmAttributeConditionReceivingAE::check(unsigned long, DcmDataset*, const std::string& calling,
                                             const std::string& called) const
{
    const std::string& title = called;
    if (title.empty())
        throw ConditionException("invalid parameter");
    // An expression that does not compile or a search the library gave up makes the
    // condition false, whatever istrue says.
    bool regexFailed = false;
    const bool matches = compare(title, match_, isRegex(), regexFailed);
    if (regexFailed)
        return false;
    return isTrue() ? matches : !matches;
}

bool DcmAttributeConditionReceivingAE::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    xml::ReadText(node, "match", match_);
    return true;
}

bool DcmAttributeConditionReceivingAE::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    xml::WriteText(node, "match", match_);
    return true;
}

} // namespace Dicom
