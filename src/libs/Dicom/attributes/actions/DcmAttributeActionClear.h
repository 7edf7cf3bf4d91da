#pragma once
// Action type 6, clear: cuts a stretch of bytes out of an element's value.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <cstdint>
#include <limits>

namespace Dicom {

class DcmAttributeActionClear : public DcmAttributeAction {
public:
    // start 0, count the largest value (to the end).
    DcmAttributeActionClear() = default;
    explicit DcmAttributeActionClear(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    // Removes count bytes of the UTF-8 value from byte position start (a count past the end
    // removes the rest) and writes the value back. A start beyond the value's length changes
    // nothing (WARN) and is no failure.
    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return Clear; }
    // Base attributes, then "start" and "count" (unsigned decimal, stoull's rules: unreadable
    // text throws "invalid stoull argument" or "stoull argument out of range"; absent: kept).
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    uint64_t getStart() const { return start_; }
    void setStart(uint64_t start) { start_ = start; }
    uint64_t getCount() const { return count_; }
    void setCount(uint64_t count) { count_ = count; }

private:
    uint64_t start_ = 0;
    uint64_t count_ = std::numeric_limits<uint64_t>::max();
};

} // namespace Dicom
