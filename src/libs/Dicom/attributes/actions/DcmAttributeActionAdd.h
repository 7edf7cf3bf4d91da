#pragma once
// Action type 0, add: adds an element with a fixed value when it is not present.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeActionAdd : public DcmAttributeAction {
public:
    DcmAttributeActionAdd() = default;
    explicit DcmAttributeActionAdd(std::string value) : value_(std::move(value)) {}
    DcmAttributeActionAdd(const DcmAttributeAction& base, std::string value)
        : DcmAttributeAction(base), value_(std::move(value))
    {
    }

    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return Add; }
    // Base attributes, then the text as "tagvalue".
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getTagValue() const { return value_; }
    void setTagValue(std::string value) { value_ = std::move(value); }

private:
    std::string value_;
};

} // namespace Dicom
