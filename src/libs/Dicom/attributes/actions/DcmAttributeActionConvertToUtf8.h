#pragma once
// Action type 9, convert to UTF-8: re-encodes every text value of the whole dataset into UTF-8
// and sets Specific Character Set (0008,0005) to "ISO_IR 192". It ignores the target tag and
// the working item; only the description has a meaning for it.

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Dicom {

class DcmAttributeActionConvertToUtf8 : public DcmAttributeAction {
public:
    DcmAttributeActionConvertToUtf8() = default;
    explicit DcmAttributeActionConvertToUtf8(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    // True when the dataset was converted; false (after a WARN) when a value could not be
    // decoded or (0008,0005) not written, the dataset then unchanged.
    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return ConvertToUtf8; }
    // Base attributes only.
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;
};

} // namespace Dicom
