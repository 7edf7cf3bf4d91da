#include "attributes/conditions/DcmAttributeConditionSendingAE.h"

namespace Dicom {

bool DcmAttributeConditionSendingAE::check(unsigned long, DcmDataset*, const std::string& calling,
                                           const std::string& called) const
{
    return checkTitle(calling);
}

} // namespace Dicom
