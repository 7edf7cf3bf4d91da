#pragma once
// The ordered, owning list of a rule's actions.

#include "Dicom/attributes/DcmAttributeBase.h"
#include "Dicom/attributes/DcmAttributeList.h"

namespace Dicom {

class DcmAttributeActions : public DcmAttributeList<DcmAttributeAction> {
public:
    // Runs every action in order on the dataset, also after one failed. True when every action
    // that returned a result returned true; an action that throws a standard exception is
    // logged (ERROR) and does not change the result. Throws ActionException "invalid parameter"
    // for a null dataset and "unknown exception in action::process()" for any exception that is
    // not a standard one. Null entries are skipped.
    bool process(AssociationNumber operation, DcmDataset* dataset) const;
};

} // namespace Dicom
