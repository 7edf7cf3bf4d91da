#pragma once
// The ordered, owning list of a rule's conditions with its list type.

#include "Dicom/attributes/DcmAttributeBase.h"
#include "Dicom/attributes/DcmAttributeList.h"

#include <cstdint>

namespace Dicom {

class DcmAttributeConditions : public DcmAttributeList<DcmAttributeCondition> {
public:
    // Empty list, list type 0.
    DcmAttributeConditions() = default;

    // Evaluates every condition in order, without a short cut, and combines the results: list
    // type 0 all must hold (AND), any other value at least one (OR). Throws ConditionException
    // "invalid parameter" for a null dataset or an empty AE title, passes the conditions'
    // standard exceptions on (after an ERROR) and turns others into ConditionException
    // "unknown exception in check()". Null entries are skipped.
    bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const;

    void setListType(int type) { listType_ = type; }
    int getListType() const { return listType_; }

private:
    int32_t listType_ = 0;
};

} // namespace Dicom
