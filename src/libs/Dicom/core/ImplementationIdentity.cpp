/*
 * Stamps the system's implementation class UID and version name into association parameters;
 * strlcpy cuts each value to fit its field and ends it with a null byte.
 */
#include "Dicom/core/ImplementationIdentity.h"

#include "common/UidRoot.h"

#include <dcmtk/ofstd/ofstd.h>

void ApplyImplementationIdentity(T_ASC_Parameters* params)
{
    if (params == nullptr)
        return;
    OFStandard::strlcpy(params->ourImplementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID,
                        sizeof params->ourImplementationClassUID);
    OFStandard::strlcpy(params->ourImplementationVersionName, QUENDRA_IMPLEMENTATION_VERSION_NAME,
                        sizeof params->ourImplementationVersionName);
}
