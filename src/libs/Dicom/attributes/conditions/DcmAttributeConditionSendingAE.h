#pragma once
// Condition type 2: the calling (sending) AE title matches a pattern (wildcard or regular expression).

#include "Dicom/attributes/conditions/DcmAttributeConditionAETitle.h"

namespace Dicom {

class DcmAttributeConditionSendingAE : public DcmAttributeConditionAETitle {
public:
    // match empty.
    DcmAttributeConditionSendingAE() = default;

    // Matches the calling (sending) AE title against match (Dicom::compare with isregex); negated when istrue is
    // false. The dataset is not looked at. Throws ConditionException "invalid parameter" when
    // that AE title is empty.
    bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const override;
    Type getType() const override { return SendingAE; }
};

} // namespace Dicom
