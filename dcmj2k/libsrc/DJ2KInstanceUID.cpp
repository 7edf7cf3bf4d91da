/*
 * Gives a changed image a new SOP Instance UID under the system's instance root. The UID is
 * generated first. The toolkit's newInstance then records the old instance in the Source Image
 * Sequence, and the UID it set is overwritten.
 */
#include "dcmj2k/DJ2KInstanceUID.h"

#include "common/UidGenerator.h"
#include "common/UidRoot.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <exception>

OFCondition DJ2KNewInstance(DcmItem* dataset, const char* purposeScheme, const char* purposeValue,
                            const char* purposeMeaning)
{
    if (dataset == nullptr)
        return EC_IllegalCall;
    std::string uid;
    try {
        // The UID is made before the dataset is touched, so a generator exception returns
        // EC_IllegalCall and leaves the dataset unchanged.
        uid = GenerateUid(QUENDRA_INSTANCE_UID_ROOT);
    } catch (const std::exception&) {
        return EC_IllegalCall;
    }
    OFCondition result = DcmCodec::newInstance(dataset, purposeScheme, purposeValue, purposeMeaning);
    if (result.good())
        result = dataset->putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
    return result;
}
