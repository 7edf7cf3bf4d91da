#pragma once
// Action type 5, delete: deletes an element everywhere in the working item, nested items included.

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Dicom {

class DcmAttributeActionDelete : public DcmAttributeAction {
public:
    DcmAttributeActionDelete() = default;
    explicit DcmAttributeActionDelete(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return Delete; }
    // Base attributes only.
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;
};

} // namespace Dicom
