#include "Dicom/attributes/actions/DcmAttributeActionNewUID.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/core/DcmUtils.h"
#include "common/UidGenerator.h"
#include "common/UidRoot.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcelem.h>

namespace Dicom {

namespace {

// Private: an odd group above 0007, not ffff.
bool IsPrivate(const DcmTagKey& key)
{
    const Uint16 group = key.getGroup();
    return (group & 1) != 0 && group > 0x0007 && group != 0xffff;
}

} // namespace

bool DcmAttributeActionNewUID::process(AssociationNumber operation, DcmDataset* dataset) const
{
    DcmItem* item = workingItem(operation, dataset, "new uid: ");
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + "new uid: ";
    const std::string tagText = tagKeyLogText(getTagKey());
    if (DcmTag(getTagKey()).getEVR() != EVR_UI && !IsPrivate(getTagKey()))
        OFLOG_WARN(RouterLogger(), prefix << "target element " << tagText << " is not of VR 'UI'");
    // An element already at the top level keeps its VR (a private element has none in the
    // dictionary); otherwise the dictionary's VR makes the new element.
    DcmTag tag(getTagKey());
    DcmElement* existing = nullptr;
    if (item->findAndGetElement(getTagKey(), existing, OFFalse).good() && existing != nullptr)
        tag = existing->getTag();
    const std::string uid = GenerateUid(QUENDRA_INSTANCE_UID_ROOT);
    const OFCondition status = item->putAndInsertString(tag, uid.c_str(), OFTrue);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(),
                   prefix << "failed to apply string to " << tagText << " - action failed (" << status.text() << ")");
        return false;
    }
    OFLOG_INFO(RouterLogger(), prefix << tagText << " changed");
    return true;
}

bool DcmAttributeActionNewUID::load(TiXmlNode* node)
{
    return loadBaseOrLog(node);
}

bool DcmAttributeActionNewUID::save(TiXmlNode* node) const
{
    return saveBaseOrLog(node);
}

} // namespace Dicom
