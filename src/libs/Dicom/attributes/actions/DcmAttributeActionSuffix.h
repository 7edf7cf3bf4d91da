#pragma once
// Action type 2, suffix: appends a text to an element's value (stored as "prefix").

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeActionSuffix : public DcmAttributeAction {
public:
    DcmAttributeActionSuffix() = default;
    explicit DcmAttributeActionSuffix(std::string suffix) : suffix_(std::move(suffix)) {}
    DcmAttributeActionSuffix(const DcmAttributeAction& base, std::string suffix)
        : DcmAttributeAction(base), suffix_(std::move(suffix))
    {
    }

    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return Suffix; }
    // Base attributes, then the text as "prefix".
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getSuffix() const { return suffix_; }
    void setSuffix(std::string suffix) { suffix_ = std::move(suffix); }

private:
    std::string suffix_;
};

} // namespace Dicom
