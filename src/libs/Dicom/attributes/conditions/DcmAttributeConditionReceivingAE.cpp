#include "attributes/conditions/DcmAttributeConditionReceivingAE.h"

namespace Dicom {

bool DcmAttributeConditionReceivingAE::check(unsigned long, DcmDataset*, const std::string& calling,
                                             const std::string& called) const
{
    return checkTitle(called);
}

} // namespace Dicom
