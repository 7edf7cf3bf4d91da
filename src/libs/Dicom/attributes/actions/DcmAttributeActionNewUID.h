#pragma once
// Action type 7, new uid: gives an element a newly generated UID under the system's root.

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Dicom {

class DcmAttributeActionNewUID : public DcmAttributeAction {
public:
    DcmAttributeActionNewUID() = default;
    explicit DcmAttributeActionNewUID(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return NewUID; }
    // Base attributes only.
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;
};

} // namespace Dicom
