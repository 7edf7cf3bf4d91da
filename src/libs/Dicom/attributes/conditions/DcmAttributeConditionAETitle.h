#pragma once
// The common part of the conditions on an AE title of the association (sending, receiving).

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeConditionAETitle : public DcmAttributeCondition {
public:
    // Base attributes, then match.
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getMatch() const { return match_; }
    void setMatch(std::string match) { match_ = std::move(match); }

protected:
    // match empty.
    DcmAttributeConditionAETitle() = default;
    DcmAttributeConditionAETitle(const DcmAttributeConditionAETitle&) = default;

    // Matches title against match (matchVerdict). Throws ConditionException "invalid
    // parameter" when title is empty.
    bool checkTitle(const std::string& title) const;

private:
    std::string match_;
};

} // namespace Dicom
