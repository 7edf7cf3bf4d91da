/*
 * Takes the called AE title as the receiving side and leaves all matching, including the
 * empty-title exception, to checkTitle.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"

namespace Dicom {

bool DcmAttributeConditionReceivingAE::check(AssociationNumber, DcmDataset*, const std::string& calling,
                                             const std::string& called) const
{
    return checkTitle(called);
}

} // namespace Dicom
