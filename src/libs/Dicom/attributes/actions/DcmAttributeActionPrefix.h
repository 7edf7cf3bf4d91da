#pragma once
// Action type 1, prefix: puts a text in front of an element's value.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeActionPrefix : public DcmAttributeAction {
public:
    DcmAttributeActionPrefix() = default;
    explicit DcmAttributeActionPrefix(std::string prefix) : prefix_(std::move(prefix)) {}
    DcmAttributeActionPrefix(const DcmAttributeAction& base, std::string prefix)
        : DcmAttributeAction(base), prefix_(std::move(prefix))
    {
    }

    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return Prefix; }
    // Base attributes, then the text as "prefix".
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getPrefix() const { return prefix_; }
    void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }

private:
    std::string prefix_;
};

} // namespace Dicom
