/*
 * Takes the calling AE title as the sending side and leaves all matching, including the
 * empty-title exception, to checkTitle.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"

namespace Dicom {

bool DcmAttributeConditionSendingAE::check(AssociationNumber, DcmDataset*, const std::string& calling,
                                           const std::string& called) const
{
    return checkTitle(calling);
}

} // namespace Dicom
