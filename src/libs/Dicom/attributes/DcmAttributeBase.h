#pragma once
// The abstract bases of the attribute rules' actions and conditions.
//
// Actions and conditions are built when the configuration is read (or edited by the
// configuration program) and then only read: process and check are const and keep no state,
// so one object may run on several association threads at once.

#include "common/AssociationNumber.h"

#include <functional>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctagkey.h>

class DcmDataset;
class DcmItem;
class TiXmlNode;

namespace Dicom {

// One action of an attribute rule. It works on one element (tagkey) of a working item: the
// dataset itself (seqkey (ffff,ffff)) or item number seqitem (1-based) of the sequence seqkey.
class DcmAttributeAction {
public:
    // The type numbers are stored in router.xml and must not change.
    enum Type : int {
        Add = 0,
        Prefix = 1,
        Suffix = 2,
        ReplaceFromString = 3,
        ReplaceFromSource = 4,
        Delete = 5,
        Clear = 6,
        NewUID = 7,
        LeadingZeros = 8,
        ConvertToUtf8 = 9,
    };

    // Description empty, tagkey and seqkey (ffff,ffff), seqitem -1.
    DcmAttributeAction();
    // Copies the four base fields.
    DcmAttributeAction(const DcmAttributeAction&) = default;
    DcmAttributeAction& operator=(const DcmAttributeAction&) = delete;
    virtual ~DcmAttributeAction();

    // Applies the action to the dataset (in a rule: the rule's copy). True when the action did
    // its work or found nothing to do, false when it failed (after a WARN). Throws
    // ActionException "invalid parameter" for a null dataset.
    virtual bool process(AssociationNumber operation, DcmDataset* dataset) const = 0;
    virtual Type getType() const = 0;
    // Reads the object from an "action" element; false (after an ERROR "Config: ...") for a
    // null node. Unreadable numbers throw the standard conversion exceptions.
    virtual bool load(TiXmlNode* node) = 0;
    // Writes the object's attributes onto an "action" element; false for a null node.
    virtual bool save(TiXmlNode* node) const = 0;

    // Reads description, tagkey, seqkey and seqitem; false only for a null node. An absent text
    // attribute keeps the current value; seqitem reads as -2 when absent, empty or outside
    // -2..999. A tag text of eight characters that does not begin with hexadecimal digits
    // throws std::invalid_argument "invalid stoi argument".
    bool loadBase(TiXmlNode* node);
    // Writes type, description, tagkey, seqkey, seqitem in this order; false only for a null
    // node.
    bool saveBase(TiXmlNode* node) const;

    const std::string& getDescription() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    const DcmTagKey& getTagKey() const { return tagkey_; }
    void setTagKey(const DcmTagKey& key) { tagkey_ = key; }
    const DcmTagKey& getSeqKey() const { return seqkey_; }
    // Stores the key when it is (ffff,ffff) or names a sequence (private, or VR SQ in the data
    // dictionary: Dicom::isSequenceKeyOrNone); any other key leaves the stored key as it was,
    // without a message. (loadBase stores any key a file holds.)
    void setSeqKey(const DcmTagKey& key);
    // The item number (1-based; see the working-item rule), stored as given.
    int getSeqItem() const { return seqitem_; }
    void setSeqItem(int item) { seqitem_ = item; }

    // Display name of a type number ("Add tag", ...); "Unknown" for any other number.
    static std::string typeName(int type);
    // Maps a version-2.0 rule type: 2k and 2k+1 give k for k = 1..7, everything else 0 (add).
    // noConditions is set for even types (rules without conditions).
    static Type TypeFromVersion2(int version2Type, bool& noConditions);

protected:
    // loadBase and saveBase for the load and save of a type: a failure also gives ERROR
    // "Config: failed to read action base attributes" ("... to save ...").
    bool loadBaseOrLog(TiXmlNode* node);
    bool saveBaseOrLog(TiXmlNode* node) const;
    // The common start of process for actions on one element: the working item from seqkey
    // and seqitem, created when missing. Throws ActionException "invalid parameter" for a null
    // dataset and "invalid item" when the lookup succeeds without an item; on a failed lookup
    // logs WARN prefix + "failed to create working item - action failed (<condition>)" and
    // gives null.
    DcmItem* workingItem(AssociationNumber operation, DcmDataset* dataset, const char* prefix) const;
    // Resolves an item by the working-item rule (create set); on failure WARN prefix +
    // failureText + " - action failed (<condition>)" and null; "invalid item" as above.
    static DcmItem* resolveItem(AssociationNumber operation, DcmDataset* dataset, const DcmTagKey& seqKey, int seqItem,
                                const char* prefix, const char* failureText);

    // What the edit of rewriteValue decided.
    enum class Edit {
        Write, // write the edited value back
        Keep,  // leave the element as it is: the action did its work (true)
        Fail,  // the action failed (false); the edit has logged why
    };
    // Which elements rewriteValue works on: any present one, or only one with a value.
    enum class Needs { Element, Value };
    using ValueEdit = std::function<Edit(std::string& value, const std::string& prefix)>;
    // The course of the actions that change the value of tagkey: the working item (as
    // workingItem, with kind as prefix), then the element's UTF-8 value (nested items too),
    // which edit changes in place, and the written value (WriteChangedValue with what). edit
    // gets the full log prefix "Attributes<n>: " + kind. An element that is missing (INFO
    // "element <tag> does not exist - nothing to do"), or with Needs::Value missing or empty
    // (INFO "element <tag> not found or has no value - nothing to do"), is left alone (true);
    // a value that cannot be read gives WARN "failed to retrieve element value of <tag> -
    // action failed (<condition>)" and false.
    bool rewriteValue(AssociationNumber operation, DcmDataset* dataset, const char* kind, Needs needs, const char* what,
                      const ValueEdit& edit) const;

private:
    std::string description_;
    DcmTagKey tagkey_;
    DcmTagKey seqkey_;
    int seqitem_;
};

// One condition of an attribute rule.
class DcmAttributeCondition {
public:
    // The type numbers are stored in router.xml and must not change.
    enum Type : int {
        Exists = 0,
        Compare = 1,
        SendingAE = 2,
        ReceivingAE = 3,
    };

    // Description empty, istrue true, isregex false.
    DcmAttributeCondition();
    DcmAttributeCondition(const DcmAttributeCondition&) = default;
    DcmAttributeCondition& operator=(const DcmAttributeCondition&) = delete;
    virtual ~DcmAttributeCondition();

    // The condition's verdict on the dataset (in a rule: the rule's copy) and the calling
    // (sending) and called (receiving) AE titles; negated when istrue is false, except where a
    // condition says otherwise. Throws ConditionException "invalid parameter" / "invalid item".
    virtual bool check(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                       const std::string& called) const = 0;
    virtual Type getType() const = 0;
    // Reads the object from a "condition" element; false (after an ERROR "Config: ...") for a
    // null node.
    virtual bool load(TiXmlNode* node) = 0;
    // Writes the object's attributes onto a "condition" element; false for a null node.
    virtual bool save(TiXmlNode* node) const = 0;

    // Reads description (absent: kept), istrue and isregex (bool rule; absent or unreadable:
    // kept); false only for a null node.
    bool loadBase(TiXmlNode* node);
    // Writes type, description, istrue, isregex in this order; false only for a null node.
    bool saveBase(TiXmlNode* node) const;

    const std::string& getDescription() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    bool isTrue() const { return istrue_; }
    void setIsTrue(bool value) { istrue_ = value; }
    bool isRegex() const { return isregex_; }
    void setIsRegex(bool value) { isregex_ = value; }

protected:
    // loadBase and saveBase for the load and save of a type: a failure also gives ERROR
    // "Config: failed to read condition base attributes" ("... to save ...").
    bool loadBaseOrLog(TiXmlNode* node);
    bool saveBaseOrLog(TiXmlNode* node) const;
    // Matches value against pattern (Dicom::compare with isregex): the match, negated when
    // istrue is false. An expression that does not compile or a search the library gave up
    // gives false, whatever istrue says.
    bool matchVerdict(const std::string& value, const std::string& pattern) const;
    // The item a condition on one element looks in: the dataset for seqKey (ffff,ffff), else
    // item number seqItem (1-based) of the sequence seqKey, found also in nested items and
    // never created. On failure WARN prefix + "failed to find working item - action failed
    // (<condition>)" and null; throws ConditionException "invalid item" when the lookup
    // succeeds without an item.
    static DcmItem* findItem(AssociationNumber operation, DcmDataset* dataset, const DcmTagKey& seqKey, int seqItem,
                             const char* prefix);

private:
    std::string description_;
    bool istrue_;
    bool isregex_;
};

} // namespace Dicom
