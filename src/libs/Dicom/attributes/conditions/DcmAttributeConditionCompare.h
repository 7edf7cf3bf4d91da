#pragma once
// Condition type 1: an element's value matches a pattern (wildcard or regular expression).

#include "Dicom/attributes/conditions/DcmAttributeConditionElement.h"

namespace Dicom {

class DcmAttributeConditionCompare : public DcmAttributeConditionElement {
public:
    // tagkey and seqkey (ffff,ffff), seqitem -1, match empty.
    DcmAttributeConditionCompare() = default;

    // Reads the element's whole value as UTF-8 (first occurrence, nested items included) and
    // matches it against match (Dicom::compare with isregex); negated when istrue is false. A
    // missing element (DEBUG "... not found"), an unreadable value (WARN) or a working item
    // that cannot be found (WARN) give false, never negated.
    bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const override;
    Type getType() const override { return Compare; }
    // Base attributes, then tagkey, seqkey, seqitem (0..999; absent or outside: 0), match.
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getMatch() const { return match_; }
    void setMatch(std::string match) { match_ = std::move(match); }

private:
    std::string match_;
};

} // namespace Dicom
