#pragma once
// Action type 4, replace from tag: sets an element to the value of another element (the
// source), optionally rewritten by a first regular expression, or rewrites the element's present
// value with a second regular expression whose replacement format is the source value.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <string>

namespace Dicom {

class DcmAttributeActionReplaceFromSource : public DcmAttributeAction {
public:
    // sourcetag and sourceseq (ffff,ffff), sourceseqitem -1, expressions and replacement empty,
    // both switches off.
    DcmAttributeActionReplaceFromSource() = default;
    explicit DcmAttributeActionReplaceFromSource(const DcmAttributeAction& base) : DcmAttributeAction(base) {}

    // Reads the source (its item found or made by the working-item rule; a missing source
    // element fails the action); rewrites it with regexsource/replacesource when enabled (an
    // expression error only loses the rewrite); then writes to the target as replace from
    // string does, the source value serving as the text or the replacement format.
    bool process(AssociationNumber operation, DcmDataset* dataset) const override;
    Type getType() const override { return ReplaceFromSource; }
    // Base attributes, then "sourcetag", "sourceseq", "sourceseqitem" (0..999; absent or
    // outside: 0), "regexsource", "replacesource", "useregexsource", "regexreplace",
    // "useregexreplace".
    bool load(TiXmlNode* node) override;
    bool save(TiXmlNode* node) const override;

    const DcmTagKey& getSourceTagKey() const { return sourcetag_; }
    void setSourceTagKey(const DcmTagKey& key) { sourcetag_ = key; }
    const DcmTagKey& getSourceSeqKey() const { return sourceseq_; }
    // The rule of DcmAttributeAction::setSeqKey: (ffff,ffff) or a sequence key is stored, any
    // other key leaves the stored one unchanged.
    void setSourceSeqKey(const DcmTagKey& key);
    int getSourceSeqItem() const { return sourceseqitem_; }
    void setSourceSeqItem(int item) { sourceseqitem_ = item; }
    const std::string& getRegexSource() const { return regexsource_; }
    void setRegexSource(std::string expression) { regexsource_ = std::move(expression); }
    const std::string& getReplaceSource() const { return replacesource_; }
    void setReplaceSource(std::string format) { replacesource_ = std::move(format); }
    bool getUseRegexSource() const { return useregexsource_; }
    void setUseRegexSource(bool use) { useregexsource_ = use; }
    const std::string& getRegexReplace() const { return regexreplace_; }
    void setRegexReplace(std::string expression) { regexreplace_ = std::move(expression); }
    bool getUseRegexReplace() const { return useregexreplace_; }
    void setUseRegexReplace(bool use) { useregexreplace_ = use; }

private:
    DcmTagKey sourcetag_{0xffff, 0xffff};
    DcmTagKey sourceseq_{0xffff, 0xffff};
    int sourceseqitem_ = -1;
    std::string regexsource_;
    std::string replacesource_;
    bool useregexsource_ = false;
    std::string regexreplace_;
    bool useregexreplace_ = false;
};

} // namespace Dicom
