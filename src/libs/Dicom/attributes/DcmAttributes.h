#pragma once
// Attribute rules: each rule (DcmAttribute) has a name, a description, an ordered action list
// and a condition list; the rule list (DcmAttributes) runs them over a received dataset.
//
// A rule works on its own deep copy of the dataset: its conditions are evaluated on the copy,
// its actions change the copy, and the copy replaces the dataset's content only when the whole
// action list succeeded. Rules run in list order and each sees the changes of those before it.
// Every log message starts with "Attributes<" + operation number + ">: " (the router passes the
// association number, the configuration reader 0).
//
// The rule list is built once (configuration reader, or the configuration program) and then only
// read: process is const and keeps no state, so several association threads may run one list at
// once without locks.

#include "Dicom/attributes/actions/DcmAttributeActions.h"
#include "Dicom/attributes/conditions/DcmAttributeConditions.h"

#include <functional>
#include <memory>
#include <string>

class DcmDataset;
class TiXmlNode;

namespace Dicom {

class DcmAttribute {
public:
    DcmAttribute() = default;
    DcmAttribute(const DcmAttribute&) = delete;
    DcmAttribute& operator=(const DcmAttribute&) = delete;

    // Runs the rule on the dataset (see the file comment). Throws AttributeException "invalid
    // parameter" for a null dataset or an empty AE title and "failed to copy dataset"; passes
    // the exceptions of its lists on after logging them.
    void process(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                 const std::string& called) const;

    // Reads one "attribute" element: name, description, the actions of its first "actionlist"
    // and the list type and conditions of its first "conditionlist" (operation number 0 for the
    // factories; children that are not elements are skipped, children that the factories refuse
    // are dropped). Absent name or description keep their values. The standard exceptions of
    // the action and condition loads (unreadable tags and numbers) pass to the caller.
    void load(TiXmlNode* node);
    // Writes the rule onto an "attribute" element: name, description, then an "actionlist"
    // only when there are actions and a "conditionlist" (with listtype) only when there are
    // conditions. Throws AttributeException "failed to add action list node", "failed
    // to add action node", "failed to add condition list node" or "failed to add condition
    // node" when an element cannot be appended.
    void save(TiXmlNode* node) const;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetDescription() const { return description_; }
    void SetDescription(std::string description) { description_ = std::move(description); }
    DcmAttributeActions& GetActions() { return actions_; }
    const DcmAttributeActions& GetActions() const { return actions_; }
    DcmAttributeConditions& GetConditions() { return conditions_; }
    const DcmAttributeConditions& GetConditions() const { return conditions_; }

private:
    std::string name_;
    std::string description_;
    DcmAttributeActions actions_;
    DcmAttributeConditions conditions_;
};

class DcmAttributes : public DcmAttributeList<DcmAttribute> {
public:
    // Runs every rule in list order on the dataset. A standard exception out of one rule is
    // logged (ERROR "failed to process attribute (...)") and the next rule runs. False (after
    // an ERROR) for a null dataset, an empty AE title, or an exception that is not a standard
    // one (the remaining rules are skipped); true when the list was walked to its end, which
    // does not tell whether a rule applied. Never throws.
    bool process(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                 const std::string& called) const;

    // Reads the "attributes" section of router.xml below the root element: enable (bool rule,
    // absent or unreadable: false) and the rules. A missing section gives WARN "Config: failed
    // to load attribute rules - attribute rules not available (attributes node not found)".
    // See loadRules for the rest. True when a version-2.0 section was handed to
    // convertVersion2 (the file should then be written back in the current format).
    bool loadSection(TiXmlNode* root, bool& enable, const std::function<void(TiXmlNode*)>& convertVersion2);
    // Reads the rules below an "attributes" element and appends them. Children are taken by
    // position (children that are not elements are skipped); while no rule has been read, a
    // child named "attributelist" marks the version-2.0 layout: it is handed to
    // convertVersion2, nothing further is read, and the result is true. A standard exception
    // ends the reading with WARN "Config: failed to load attribute rules - attribute rules not
    // available (<what>)"; rules read before it stay, the rule being read is dropped.
    bool loadRules(TiXmlNode* attributesNode, const std::function<void(TiXmlNode*)>& convertVersion2);
    // Appends the "attributes" section with enable and every rule to the root element. A node
    // that cannot be appended gives ERROR "Config: failed to save attribute rules (<text>)"
    // and false; the rules written before it stay in the document.
    bool saveSection(TiXmlNode* root, bool enable) const;
    // Appends one "attribute" element per rule to an "attributes" element; failures as
    // saveSection.
    bool saveRules(TiXmlNode* attributesNode) const;

private:
    void appendRules(TiXmlNode* attributesNode) const;
};

} // namespace Dicom
