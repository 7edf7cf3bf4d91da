#pragma once
// Condition type 0: an element is present.

#include "Dicom/attributes/conditions/DcmAttributeConditionElement.h"

namespace Dicom {

class DcmAttributeConditionExists : public DcmAttributeConditionElement {
public:
    // tagkey and seqkey (ffff,ffff), seqitem -1.
    DcmAttributeConditionExists() = default;

    // Whether tagkey is present (also without a value) in the working item or anywhere in the
    // sequences nested in it; negated when istrue is false. A working item that cannot be found
    // gives WARN "cond 'exists': failed to find working item - action failed (...)" and false,
    // whatever istrue says.
    bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const override;
    Type getType() const override { return Exists; }
    // Base attributes, then tagkey, seqkey, seqitem (0..999; absent or outside: 0).
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;
};

} // namespace Dicom
