/*
 * Appends suffix_ to one element's string value through the shared rewriteValue path, which needs
 * only the element to exist, reads the value and writes the edited text back. load and save keep
 * suffix_ next to the base attributes.
 */
#include "DcmAttributeActionSuffix.h"

#include "DcmAttributeLog.h"
#include "DcmAttributeXml.h"

namespace Dicom {

bool DcmAttributeActionSuffix::process(unsigned long operation, DcmDataset* dataset) const
{
    return rewriteValue(operation, dataset, "suffix: ", Needs::Element, "suffix",
                        [this](std::string& value, const std::string&) {
                            value = value + suffix_;
                            return Edit::Write;
                        });
}

bool DcmAttributeActionSuffix::load(TiXmlNode* node)
{
    if (!loadBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to read action base attributes");
        return false;
    }
    xml::ReadText(node, "prefix", suffix_);
    return true;
}

bool DcmAttributeActionSuffix::save(TiXmlNode* node) const
{
    if (!saveBase(node)) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save action base attributes");
        return false;
    }
    xml::WriteText(node, "prefix", suffix_);
    return true;
}

} // namespace Dicom
