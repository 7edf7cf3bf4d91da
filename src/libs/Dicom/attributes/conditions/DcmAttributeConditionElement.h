#pragma once
// The common part of the conditions on one element of the dataset (exists, compare): the
// element tagkey of the working item, which is the dataset (seqkey (ffff,ffff)) or item number
// seqitem (1-based) of the sequence seqkey.

#include "Dicom/attributes/DcmAttributeBase.h"

namespace Dicom {

class DcmAttributeConditionElement : public DcmAttributeCondition {
public:
    const DcmTagKey& getTagKey() const { return tagkey_; }
    void setTagKey(const DcmTagKey& key) { tagkey_ = key; }
    const DcmTagKey& getSeqKey() const { return seqkey_; }
    // Stores the key when it is (ffff,ffff) or names a sequence (private, or VR SQ in the data
    // dictionary: Dicom::isSequenceKeyOrNone); any other key leaves the stored key as it was,
    // without a message, as the actions' setter does. (load stores any key a file holds.)
    void setSeqKey(const DcmTagKey& key);
    // The item number (1-based; see the working-item rule), stored as given.
    int getSeqItem() const { return seqitem_; }
    void setSeqItem(int item) { seqitem_ = item; }

protected:
    // tagkey and seqkey (ffff,ffff), seqitem -1.
    DcmAttributeConditionElement();
    DcmAttributeConditionElement(const DcmAttributeConditionElement&) = default;

    // The start of check: throws ConditionException "invalid parameter" for a null dataset or
    // an empty AE title, then the working item (findItem with prefix), or null.
    DcmItem* elementItem(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                         const std::string& called, const char* prefix) const;
    // Base attributes, then tagkey, seqkey, seqitem (0..999; absent or outside: 0); false
    // (after the ERROR) when the base attributes fail.
    bool loadElement(TiXmlNode* node);
    // Base attributes, then tagkey, seqkey, seqitem.
    bool saveElement(TiXmlNode* node) const;

private:
    DcmTagKey tagkey_;
    DcmTagKey seqkey_;
    int seqitem_;
};

} // namespace Dicom
