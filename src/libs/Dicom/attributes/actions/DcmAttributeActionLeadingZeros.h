#pragma once
// Action type 8, leading zeros: pads every run of decimal digits in an element's value with
// zeros in front up to a minimum width.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <cstdint>

namespace Dicom {

class DcmAttributeActionLeadingZeros : public DcmAttributeAction {
public:
    // The largest width accepted; a larger count fails the action with a WARN instead of
    // building a huge value.
    static constexpr uint64_t kMaxCount = 1024;

    // count 1.
    DcmAttributeActionLeadingZeros() = default;
    explicit DcmAttributeActionLeadingZeros(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    // Pads each run of the digits 0-9 in the whole UTF-8 value (values joined by backslashes)
    // to at least count characters and writes the value back to the working item's top level.
    // A missing or empty element is left alone (true).
    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return LeadingZeros; }
    // Base attributes, then "count" (unsigned decimal, stoull's rules: unreadable text throws
    // "invalid stoull argument" or "stoull argument out of range"; absent: kept).
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    uint64_t getCount() const { return count_; }
    void setCount(uint64_t count) { count_ = count; }

private:
    uint64_t count_ = 1;
};

} // namespace Dicom
