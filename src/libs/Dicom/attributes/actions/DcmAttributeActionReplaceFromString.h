#pragma once
// Action type 3, replace from string: sets an element to a configured text, or rewrites its
// present value with a regular expression whose replacement format is that text.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeActionReplaceFromString : public DcmAttributeAction {
public:
    // sourcestring and regexreplace empty, useregexreplace off.
    DcmAttributeActionReplaceFromString() = default;
    DcmAttributeActionReplaceFromString(const DcmAttributeAction& base, std::string sourceString)
        : DcmAttributeAction(base), sourcestring_(std::move(sourceString))
    {
    }

    // Reads the target (first occurrence, nested items included). Found, with the rewrite on
    // and an expression: the rewrite of the value (ECMAScript replacement format sourcestring)
    // is written; a regular-expression error fails the action. Otherwise sourcestring itself is
    // written (the element is created when missing). Writes go to the working item's top
    // level, replacing the element there.
    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return ReplaceFromString; }
    // Base attributes, then "sourcestring", "regexreplace", "useregexreplace".
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const std::string& getSourceString() const { return sourcestring_; }
    void setSourceString(std::string text) { sourcestring_ = std::move(text); }
    const std::string& getRegexReplace() const { return regexreplace_; }
    void setRegexReplace(std::string expression) { regexreplace_ = std::move(expression); }
    bool getUseRegexReplace() const { return useregexreplace_; }
    void setUseRegexReplace(bool use) { useregexreplace_ = use; }

private:
    std::string sourcestring_;
    std::string regexreplace_;
    bool useregexreplace_ = false;
};

} // namespace Dicom
