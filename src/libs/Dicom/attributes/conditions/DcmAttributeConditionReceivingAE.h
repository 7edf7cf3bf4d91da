#pragma once
// Condition type 3: the called (receiving) AE title matches a pattern (wildcard or regular expression).

#include "Dicom/attributes/conditions/DcmAttributeConditionAETitle.h"

namespace Dicom {

class DcmAttributeConditionReceivingAE : public DcmAttributeConditionAETitle {
public:
    // match empty.
    DcmAttributeConditionReceivingAE() = default;

    // Matches the called (receiving) AE title against match (Dicom::compare with isregex); negated when istrue is
    // false. The dataset is not looked at. Throws ConditionException "invalid parameter" when
    // that AE title is empty.
    bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const override;
    Type getType() const override { return ReceivingAE; }
};

} // namespace Dicom
