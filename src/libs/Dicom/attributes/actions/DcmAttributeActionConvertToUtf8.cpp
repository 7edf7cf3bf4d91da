/*
 * Converts every text value of the dataset to UTF-8 through DcmUnicodeItem. It works on the
 * dataset itself rather than a working item, and load and save carry only the base attributes.
 */
#include "Dicom/attributes/actions/DcmAttributeActionConvertToUtf8.h"

#include "Dicom/charset/CharsetDefinition.h"
#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/charset/DcmUnicodeItem.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

bool DcmAttributeActionConvertToUtf8::process(AssociationNumber operation, DcmDataset* dataset) const
{
    // No working-item lookup guards this action, so a null dataset is checked here and reported as
    // an ActionException rather than as false.
    if (dataset == nullptr)
        throw ActionException("invalid parameter");
    const std::string prefix = AttributesPrefix(operation) + "to UTF8: ";
    const OFCondition status = DcmUnicodeItem::ConvertToCharset(*dataset, CharsetDefinition::Utf8());
    // A bad status from the converter becomes false after a WARN carrying its text. Success is
    // logged at INFO.
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to convert dataset - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << "dataset converted");
    return true;
}

bool DcmAttributeActionConvertToUtf8::load(TiXmlNode* node)
{
    return loadBaseOrLog(node);
}

bool DcmAttributeActionConvertToUtf8::save(TiXmlNode* node) const
{
    return saveBaseOrLog(node);
}

} // namespace Dicom
