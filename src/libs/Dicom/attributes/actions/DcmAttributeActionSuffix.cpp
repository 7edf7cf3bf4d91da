/*
 * Appends the configured text to an element's value through rewriteValue, which hands the lambda
 * the present value and writes it back when the lambda returns Edit::Write; load and save keep the
 * text under the XML name "prefix".
 */
#include "Dicom/attributes/actions/DcmAttributeActionSuffix.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"

namespace Dicom {

bool DcmAttributeActionSuffix::process(AssociationNumber operation, DcmDataset* dataset) const
{
    return rewriteValue(operation, dataset, "suffix: ", Needs::Element, "suffix",
                        [this](std::string& value, const std::string&) {
                            // Example: value "ABC" with suffix "_X" gives "ABC_X"; an empty suffix
                            // still returns Edit::Write with the value as it was.
                            value = value + suffix_;
                            return Edit::Write;
                        });
}

bool DcmAttributeActionSuffix::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadText(node, "prefix", suffix_);
    return true;
}

bool DcmAttributeActionSuffix::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteText(node, "prefix", suffix_);
    return true;
}

} // namespace Dicom
