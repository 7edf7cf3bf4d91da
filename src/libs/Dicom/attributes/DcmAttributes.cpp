/*
 * Runs, loads and saves the attribute rules. DcmAttributes::process walks the rule list and gives
 * the caller's dataset to each DcmAttribute::process. That method checks the rule's conditions and
 * runs its actions on a copy, and writes the copy back only when the action list returns true.
 * Loading builds each rule from one child element through the action and condition factories.
 * Saving writes the same structure back through AppendElement, whose throw on a failed node
 * creation is caught by saveSection or saveRules.
 */
#include "Dicom/attributes/DcmAttributes.h"

#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"
#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "common/XMLParser.h"

#include <exception>
#include <new>

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

namespace {

// This is the start of every WARN that abandons loading; each user appends the reason and the
// closing parenthesis.
const char* const kLoadFailed = "Config: failed to load attribute rules - attribute rules not available (";

// Throws AttributeException with failure when the child cannot be created. The save functions
// therefore need no null check per node, and one catch covers a whole save.
TiXmlNode* AppendElement(TiXmlNode* parent, const char* name, const char* failure)
{
    TiXmlNode* node = XMLParser::addChildToChild(parent, name);
    if (node == nullptr)
        throw AttributeException(failure);
    return node;
}

} // namespace

// ---- DcmAttribute

void DcmAttribute::process(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                           const std::string& called) const
{
    const std::string prefix = AttributesPrefix(operation);
    // Names this rule for messages logged deep inside its conditions and actions on this thread.
    // The scope is restored when process leaves, whether by return or by throw.
    const AttributeRuleScope scope(operation, name_);
    try {
        // A null dataset or an empty AE title is invalid. The throw reaches the outer catch, which
        // logs the abort and rethrows.
        if (dataset == nullptr || calling.empty() || called.empty())
            throw AttributeException("invalid parameter");
        if (actions_.empty()) {
            OFLOG_INFO(RouterLogger(), prefix << "skip attribute rule (no actions defined)");
            return;
        }
        // Conditions and actions work on a copy, so actions that change some elements but make the
        // list return false leave the caller's dataset as it was. nothrow new gives null rather
        // than bad_alloc, and that null becomes an AttributeException.
        const std::unique_ptr<DcmDataset> copy(new (std::nothrow) DcmDataset(*dataset));
        if (!copy)
            throw AttributeException("failed to copy dataset");

        OFLOG_TRACE(RouterLogger(), prefix << "check condition list for '" << name_ << "'");
        bool applies = true;
        if (!conditions_.empty()) {
            try {
                applies = conditions_.check(operation, copy.get(), calling, called);
            } catch (const std::exception& e) {
                OFLOG_ERROR(RouterLogger(),
                            prefix << "failed to check condition list for '" << name_ << "' (" << e.what() << ")");
                throw;
            }
        } else {
            OFLOG_TRACE(RouterLogger(),
                        prefix << "condition list for '" << name_ << "' is empty (skip check, always execute)");
        }
        if (!applies) {
            OFLOG_TRACE(RouterLogger(), prefix << "skip attribute rule (nothing to do)");
            return;
        }

        OFLOG_TRACE(RouterLogger(), prefix << "process action list for '" << name_ << "'");
        bool changed = false;
        try {
            changed = actions_.process(operation, copy.get());
        } catch (const std::exception& e) {
            OFLOG_ERROR(RouterLogger(),
                        prefix << "processing action list for '" << name_ << "' failed (" << e.what() << ")");
            throw;
        }
        // A false result means either nothing changed or something failed. In both cases the copy
        // is dropped.
        if (!changed) {
            OFLOG_TRACE(RouterLogger(), prefix << "skip attribute rule (no changes or failed)");
            return;
        }

        OFLOG_TRACE(RouterLogger(), prefix << "apply changes to dataset");
        // A failed copy back is only a WARN: process returns normally, and the list goes on to the
        // next rule.
        const OFCondition status = dataset->copyFrom(*copy);
        if (status.bad()) {
            OFLOG_WARN(RouterLogger(), prefix << "failed to apply changes to dataset applied for '" << name_ << "' ("
                                              << status.text() << ")");
        } else {
            OFLOG_DEBUG(RouterLogger(), prefix << "changes to dataset applied for '" << name_ << "'");
        }
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(),
                    prefix << "abort processing the attribute rule '" << name_ << "' (" << e.what() << ")");
        throw;
    } catch (...) {
        // A non-standard exception is logged as FATAL with its source position and rethrown.
        // DcmAttributes::process rethrows it past its per-rule catch, which stops the remaining
        // rules.
        OFLOG_FATAL(RouterLogger(), __FILE__ << "(" << __LINE__ << "): " << prefix
                                             << "abort processing the attribute rule '" << name_
                                             << "' (unknown exception)");
        throw;
    }
}

// Rules are appended, never replaced, so loading onto a rule that already has actions or
// conditions adds to them. Null results from the factories are skipped.
void DcmAttribute::load(TiXmlNode* node)
{
    if (const char* name = XMLParser::getAttribute(node, "name"))
        name_ = name;
    if (const char* description = XMLParser::getAttribute(node, "description"))
        description_ = description;
    if (node == nullptr)
        return;

    if (TiXmlElement* list = node->FirstChildElement("actionlist")) {
        for (TiXmlElement* child = list->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
            // Under ReadInt's rule, an absent type reads as 0 (Add). An unreadable or out-of-range
            // type also falls back to 0, with a WARN.
            const int type = Xml::ReadInt(child, "type", 0, 0, 9);
            auto action = DcmAttributeActionFactory::load(0, static_cast<DcmAttributeAction::Type>(type), child);
            if (action)
                actions_.push_back(std::move(action));
        }
    }
    if (TiXmlElement* list = node->FirstChildElement("conditionlist")) {
        // listtype must be 0 or 1; an absent or invalid value keeps the current list type.
        conditions_.setListType(Xml::ReadInt(list, "listtype", conditions_.getListType(), 0, 1));
        for (TiXmlElement* child = list->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
            // The fallback for an absent condition type is the list type, not a fixed type.
            // Example: a condition without type under listtype 1 loads as type 1 (Compare).
            const int type = Xml::ReadInt(child, "type", conditions_.getListType(), 0, 3);
            auto condition =
                DcmAttributeConditionFactory::load(0, static_cast<DcmAttributeCondition::Type>(type), child);
            if (condition)
                conditions_.push_back(std::move(condition));
        }
    }
}

// Name and description are always written. A list element is written only when its list is
// non-empty, so an empty list is simply absent and reloads as empty. The results of action and
// condition save are not checked, and AppendElement throws propagate to the caller.
void DcmAttribute::save(TiXmlNode* node) const
{
    XMLParser::setAttribute(node, "name", name_.c_str());
    XMLParser::setAttribute(node, "description", description_.c_str());
    if (!actions_.empty()) {
        TiXmlNode* list = AppendElement(node, "actionlist", "failed to add action list node");
        for (const auto& action : actions_) {
            if (action)
                action->save(AppendElement(list, "action", "failed to add action node"));
        }
    }
    if (!conditions_.empty()) {
        TiXmlNode* list = AppendElement(node, "conditionlist", "failed to add condition list node");
        // listtype goes on the list element before its children, which is the same place load
        // reads it from.
        XMLParser::setAttribute(list, "listtype", std::to_string(conditions_.getListType()).c_str());
        for (const auto& condition : conditions_) {
            if (condition)
                condition->save(AppendElement(list, "condition", "failed to add condition node"));
        }
    }
}

// ---- DcmAttributes

bool DcmAttributes::process(AssociationNumber operation, DcmDataset* dataset, const std::string& calling,
                            const std::string& called) const
{
    const std::string prefix = AttributesPrefix(operation);
    OFLOG_DEBUG(RouterLogger(), prefix << "process attribute list");
    try {
        if (dataset == nullptr || calling.empty() || called.empty())
            throw AttributeException("invalid parameter");
        for (const auto& rule : list_) {
            // Null rules are skipped without a message.
            if (!rule)
                continue;
            try {
                OFLOG_DEBUG(RouterLogger(), prefix << "process attribute rule '" << rule->GetName() << "'");
                rule->process(operation, dataset, calling, called);
                OFLOG_DEBUG(RouterLogger(), prefix << "attribute rule '" << rule->GetName() << "' processed");
            } catch (const std::exception& e) {
                // A standard exception from one rule is logged here, and the next rule still runs.
                // The list's result stays true.
                OFLOG_ERROR(RouterLogger(), prefix << "failed to process attribute (" << e.what() << ")");
            } catch (...) {
                OFLOG_ERROR(RouterLogger(), prefix << "failed to process attribute (unknown exception)");
                // Anything else is rethrown to the outer catch, which stops the remaining rules
                // and returns false.
                throw;
            }
        }
        return true;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), prefix << "failed to process attribute list (" << e.what() << ")");
    } catch (...) {
        OFLOG_ERROR(RouterLogger(), prefix << "failed to process attribute list (unknown exception)");
    }
    // This is reached only after an invalid parameter or a non-standard exception from a rule.
    return false;
}

bool DcmAttributes::loadSection(TiXmlNode* root, bool& enable, const std::function<void(TiXmlNode*)>& convertVersion2)
{
    // The section is the first attributes child of root. When none exists, nothing is read and
    // enable is left unchanged.
    TiXmlElement* section = root != nullptr ? root->FirstChildElement("attributes") : nullptr;
    if (section == nullptr) {
        OFLOG_WARN(RouterLogger(), kLoadFailed << "attributes node not found"
                                               << ")");
        return false;
    }
    // enable is set, false when absent, before the rules are read, so it holds even when loading
    // the rules fails.
    enable = XMLParser::toBool(XMLParser::getAttribute(section, "enable"), false);
    return loadRules(section, convertVersion2);
}

bool DcmAttributes::loadRules(TiXmlNode* attributesNode, const std::function<void(TiXmlNode*)>& convertVersion2)
{
    if (attributesNode == nullptr)
        return false;
    bool anyRule = false;
    try {
        for (TiXmlElement* child = attributesNode->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            // An attributelist as the first child marks the version-2.0 layout. That child goes to
            // convertVersion2 when one is given, and no rules are read here. An attributelist
            // after a rule is loaded as an ordinary rule.
            if (!anyRule && child->ValueStr() == "attributelist") {
                if (convertVersion2)
                    convertVersion2(child);
                return true;
            }
            auto rule = std::make_unique<DcmAttribute>();
            rule->load(child);
            list_.push_back(std::move(rule));
            anyRule = true;
        }
    } catch (const std::exception& e) {
        // A throw from a rule's load, such as an unreadable tag text, stops loading. The rules
        // read before it stay in the list.
        OFLOG_WARN(RouterLogger(), kLoadFailed << e.what() << ")");
    }
    return false;
}

bool DcmAttributes::saveSection(TiXmlNode* root, bool enable) const
{
    try {
        // A new attributes element is appended to root every time, next to any that root already
        // holds.
        TiXmlNode* section = AppendElement(root, "attributes", "failed to add attributes node");
        XMLParser::setAttribute(section, "enable", XMLParser::boolToString(enable).c_str());
        appendRules(section);
        return true;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save attribute rules (" << e.what() << ")");
    }
    return false;
}

// Writes the rules into an existing attributes node without touching its enable attribute.
bool DcmAttributes::saveRules(TiXmlNode* attributesNode) const
{
    try {
        appendRules(attributesNode);
        return true;
    } catch (const std::exception& e) {
        OFLOG_ERROR(RouterLogger(), "Config: failed to save attribute rules (" << e.what() << ")");
    }
    return false;
}

void DcmAttributes::appendRules(TiXmlNode* attributesNode) const
{
    // Each non-null rule becomes one attribute element, in list order, which is the order load
    // reads them back.
    for (const auto& rule : list_) {
        if (rule)
            rule->save(AppendElement(attributesNode, "attribute", "failed to add attribute node"));
    }
}

} // namespace Dicom
