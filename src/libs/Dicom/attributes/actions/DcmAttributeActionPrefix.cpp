/*
 * Puts the configured text in front of the working element's value through rewriteValue, which is
 * asked for Needs::Element rather than Needs::Value. load and save store the text as "prefix".
 */
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"

namespace Dicom {

bool DcmAttributeActionPrefix::process(AssociationNumber operation, DcmDataset* dataset) const
{
    return rewriteValue(operation, dataset, "prefix: ", Needs::Element, "prefix",
                        [this](std::string& value, const std::string&) {
                            // An empty prefix_ still returns Write, so the value is written back
                            // unchanged.
                            value = prefix_ + value;
                            return Edit::Write;
                        });
}

bool DcmAttributeActionPrefix::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadText(node, "prefix", prefix_);
    return true;
}

bool DcmAttributeActionPrefix::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteText(node, "prefix", prefix_);
    return true;
}

} // namespace Dicom
