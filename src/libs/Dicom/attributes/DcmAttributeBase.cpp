/*
 * Provides the shared groundwork for attribute actions and conditions. An action keeps a
 * description, a target tag, an optional sequence key and an item index. loadBase and saveBase
 * move these to and from XML, workingItem resolves the item the action changes, and rewriteValue
 * runs the common read, edit and write cycle for actions that change a value. A condition keeps a
 * description and the istrue and isregex flags; matchVerdict turns a comparison into the
 * condition's answer, and findItem locates the item to test.
 */
#include "Dicom/attributes/DcmAttributeBase.h"

#include "Dicom/attributes/DcmAttributeException.h"
#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeValue.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

using namespace Xml;

// ---- DcmAttributeAction

DcmAttributeAction::DcmAttributeAction() : tagkey_(kNoTagKey), seqkey_(kNoTagKey), seqitem_(-1)
{
}

DcmAttributeAction::~DcmAttributeAction() = default;

// A key that is neither a sequence key nor the empty key is ignored, and the previous sequence key
// stays.
void DcmAttributeAction::setSeqKey(const DcmTagKey& key)
{
    if (isSequenceKeyOrNone(key))
        seqkey_ = key;
}

bool DcmAttributeAction::loadBase(TiXmlNode* node)
{
    if (node == nullptr)
        return false;
    // The type is not read here; it selects the class before load runs, as in
    // DcmAttributeActionFactory::load.
    ReadText(node, "description", description_);
    ReadTagKey(node, "tagkey", tagkey_);
    ReadTagKey(node, "seqkey", seqkey_);
    seqitem_ = ReadInt(node, "seqitem", -2, -2, 999);
    return true;
}

bool DcmAttributeAction::saveBase(TiXmlNode* node) const
{
    if (node == nullptr)
        return false;
    // type is written first so that the class can be chosen again when the node is loaded.
    WriteNumber(node, "type", static_cast<int>(getType()));
    WriteText(node, "description", description_);
    WriteTagKey(node, "tagkey", tagkey_);
    WriteTagKey(node, "seqkey", seqkey_);
    WriteNumber(node, "seqitem", seqitem_);
    return true;
}

// Logs the same ERROR text that the derived actions log on their own when loadBase fails.
bool DcmAttributeAction::loadBaseOrLog(TiXmlNode* node)
{
    if (loadBase(node))
        return true;
    OFLOG_ERROR(RouterLogger(), "Config: failed to read action base attributes");
    return false;
}

bool DcmAttributeAction::saveBaseOrLog(TiXmlNode* node) const
{
    if (saveBase(node))
        return true;
    OFLOG_ERROR(RouterLogger(), "Config: failed to save action base attributes");
    return false;
}

std::string DcmAttributeAction::typeName(int type)
{
    // These are display names; any number outside the listed types gives "Unknown".
    switch (type) {
    case Add: return "Add tag";
    case Prefix: return "Prefix";
    case Suffix: return "Suffix";
    case ReplaceFromString: return "Replace from string";
    case ReplaceFromSource: return "Replace from tag";
    case Delete: return "Delete tag";
    case Clear: return "Clear tag";
    case NewUID: return "New UID";
    case LeadingZeros: return "Leading zeros";
    case ConvertToUtf8: return "Convert to UTF8 (whole dataset)";
    default: return "Unknown";
    }
}

DcmAttributeAction::Type DcmAttributeAction::TypeFromVersion2(int version2Type, bool& noConditions)
{
    // Even numbers carry no conditions and odd ones do; the pair 2n and 2n+1 maps to type n, e.g.
    // 6 gives type 3 with noConditions true and 7 gives type 3 with noConditions false.
    noConditions = (version2Type % 2) == 0;
    if (version2Type >= 2 && version2Type <= 15)
        return static_cast<Type>(version2Type / 2);
    // Numbers outside 2 to 15 fall back to Add, but noConditions is still set from their parity.
    return Add;
}

DcmItem* DcmAttributeAction::workingItem(AssociationNumber operation, DcmDataset* dataset, const char* prefix) const
{
    // Uses the action's own sequence key and item index; resolveItem passes true as getItem's last
    // argument, while findItem passes false.
    return resolveItem(operation, dataset, seqkey_, seqitem_, prefix, "failed to create working item");
}

DcmItem* DcmAttributeAction::resolveItem(AssociationNumber operation, DcmDataset* dataset, const DcmTagKey& seqKey,
                                         int seqItem, const char* prefix, const char* failureText)
{
    // There are three outcomes: a null dataset throws, a failed getItem is logged at WARN and
    // gives nullptr so the action returns false, and a successful call that still yields no item
    // throws.
    if (dataset == nullptr)
        throw ActionException("invalid parameter");
    DcmItem* item = nullptr;
    const OFCondition status = getItem(item, dataset, seqKey, seqItem, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), AttributesPrefix(operation)
                                       << prefix << failureText << " - action failed (" << status.text() << ")");
        return nullptr;
    }
    if (item == nullptr)
        throw ActionException("invalid item");
    return item;
}

bool DcmAttributeAction::rewriteValue(AssociationNumber operation, DcmDataset* dataset, const char* kind, Needs needs,
                                      const char* what, const ValueEdit& edit) const
{
    DcmItem* item = workingItem(operation, dataset, kind);
    if (item == nullptr)
        return false;
    const std::string prefix = AttributesPrefix(operation) + kind;
    const std::string tag = tagKeyLogText(tagkey_);
    // Needs::Element asks only for the element, and Needs::Value also asks for a value; with any
    // other Needs there is no presence check, and a missing element goes on to getStringValue.
    if (needs == Needs::Element && !item->tagExists(tagkey_, OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << "element " << tag << " does not exist - nothing to do");
        return true;
    }
    if (needs == Needs::Value && !item->tagExistsWithValue(tagkey_, OFTrue)) {
        OFLOG_INFO(RouterLogger(), prefix << "element " << tag << " not found or has no value - nothing to do");
        return true;
    }
    std::string value;
    const OFCondition status = getStringValue(item, tagkey_, value, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of " << tag << " - action failed ("
                                          << status.text() << ")");
        return false;
    }
    // The edit works on the value in place: Keep ends with success and no write, Fail ends with
    // failure, and only Write passes the edited value to WriteChangedValue.
    switch (edit(value, prefix)) {
    case Edit::Keep: return true;
    case Edit::Fail: return false;
    case Edit::Write: break;
    }
    return WriteChangedValue(item, tagkey_, value, prefix, what);
}

// ---- DcmAttributeCondition

DcmAttributeCondition::DcmAttributeCondition() : istrue_(true), isregex_(false)
{
}

DcmAttributeCondition::~DcmAttributeCondition() = default;

bool DcmAttributeCondition::loadBase(TiXmlNode* node)
{
    if (node == nullptr)
        return false;
    // The type is not read here either; it chooses the class before load runs.
    ReadText(node, "description", description_);
    ReadBool(node, "istrue", istrue_);
    ReadBool(node, "isregex", isregex_);
    return true;
}

bool DcmAttributeCondition::loadBaseOrLog(TiXmlNode* node)
{
    if (loadBase(node))
        return true;
    OFLOG_ERROR(RouterLogger(), "Config: failed to read condition base attributes");
    return false;
}

bool DcmAttributeCondition::saveBaseOrLog(TiXmlNode* node) const
{
    if (saveBase(node))
        return true;
    OFLOG_ERROR(RouterLogger(), "Config: failed to save condition base attributes");
    return false;
}

bool DcmAttributeCondition::matchVerdict(const std::string& value, const std::string& pattern) const
{
    bool regexFailed = false;
    std::string errorText;
    // A regular expression that does not compile, or a failed search, logs a WARN with the
    // library's text and gives false whatever istrue_ says; otherwise istrue_ false inverts the
    // match.
    const bool matches = compare(value, pattern, isregex_, regexFailed, errorText);
    if (regexFailed) {
        OFLOG_WARN(RouterLogger(), AttributeRuleScope::Prefix() << "Regular expression error (" << errorText << ")"
                                                                << AttributeRuleScope::Named());
        return false;
    }
    return istrue_ ? matches : !matches;
}

// dataset is passed to getItem unchecked; the conditions shown test it for null before calling.
DcmItem* DcmAttributeCondition::findItem(AssociationNumber operation, DcmDataset* dataset, const DcmTagKey& seqKey,
                                         int seqItem, const char* prefix)
{
    DcmItem* item = nullptr;
    // A failed search is logged at WARN and gives nullptr, which the conditions shown turn into
    // false.
    const OFCondition status = getItem(item, dataset, seqKey, seqItem, false);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), AttributesPrefix(operation)
                                       << prefix << "failed to find working item - action failed (" << status.text()
                                       << ")");
        return nullptr;
    }
    // getItem reported success but gave no item, and that is thrown instead of being treated as a
    // false condition.
    if (item == nullptr)
        throw ConditionException("invalid item");
    return item;
}

bool DcmAttributeCondition::saveBase(TiXmlNode* node) const
{
    if (node == nullptr)
        return false;
    // type is written first, as for actions, so the class can be chosen again on load.
    WriteNumber(node, "type", static_cast<int>(getType()));
    WriteText(node, "description", description_);
    WriteBool(node, "istrue", istrue_);
    WriteBool(node, "isregex", isregex_);
    return true;
}

} // namespace Dicom
