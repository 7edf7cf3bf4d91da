/*
 * Runs and saves the replace-from-string action. process finds or makes the working item, then
 * passes the target tag, the rewrite switch, the expression and the configured text to
 * Replace::WriteTarget, which chooses between writing the text itself and rewriting the present
 * value. load and save handle the base attributes first and stop on their failure before the three
 * own fields.
 */
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeReplace.h"
#include "Dicom/attributes/DcmAttributeXml.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionReplaceFromString::process(AssociationNumber operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "replace from string: ");
    // A null item means the working item could not be found or made, so the action fails before
    // anything is written.
    if (item == nullptr)
        return false;
    return Replace::WriteTarget(item, getTagKey(),
                                AttributesPrefix(operation) + "replace from string: ", useregexreplace_, regexreplace_,
                                sourcestring_, false);
}

bool DcmAttributeActionReplaceFromString::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadText(node, "sourcestring", sourcestring_);
    Xml::ReadText(node, "regexreplace", regexreplace_);
    Xml::ReadBool(node, "useregexreplace", useregexreplace_);
    return true;
}

bool DcmAttributeActionReplaceFromString::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteText(node, "sourcestring", sourcestring_);
    Xml::WriteText(node, "regexreplace", regexreplace_);
    Xml::WriteBool(node, "useregexreplace", useregexreplace_);
    return true;
}

} // namespace Dicom
