// Conversion of the attribute list of version-2.0 configuration files into attribute rules.

#include "Dicom/config/DcmConfiguration.h"

#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/actions/DcmAttributeActionNewUID.h"
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "Dicom/attributes/actions/DcmAttributeActionSuffix.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "Dicom/core/DcmConfigurationXml.h"
#include "Dicom/core/DcmUtils.h"
#include "common/XMLParser.h"

using ConfigXml::Attributes;
using ConfigXml::Elements;

namespace {

// The action of one version-2.0 entry; `value` is what the entry's "value" attribute gives it.
std::unique_ptr<Dicom::DcmAttributeAction> CreateAction(Dicom::DcmAttributeAction::Type type, const std::string& value,
                                                        const char* valueText)
{
    using Dicom::DcmAttributeAction;
    // Any type not listed, Add among them, yields an add action carrying the value.
    switch (type) {
    case DcmAttributeAction::Prefix: return std::make_unique<Dicom::DcmAttributeActionPrefix>(value);
    case DcmAttributeAction::Suffix: return std::make_unique<Dicom::DcmAttributeActionSuffix>(value);
    // ReplaceFromString takes the expanded value as its source string.
    case DcmAttributeAction::ReplaceFromString: {
        auto action = std::make_unique<Dicom::DcmAttributeActionReplaceFromString>();
        action->setSourceString(value);
        return action;
    }
    // ReplaceFromSource reads the raw value as a tag key; without the attribute, no source tag is
    // set.
    case DcmAttributeAction::ReplaceFromSource: {
        auto action = std::make_unique<Dicom::DcmAttributeActionReplaceFromSource>();
        if (valueText != nullptr)
            action->setSourceTagKey(Dicom::tagKeyFromString(valueText));
        return action;
    }
    case DcmAttributeAction::Delete: return std::make_unique<Dicom::DcmAttributeActionDelete>();
    case DcmAttributeAction::Clear: return std::make_unique<Dicom::DcmAttributeActionClear>();
    case DcmAttributeAction::NewUID: return std::make_unique<Dicom::DcmAttributeActionNewUID>();
    default: return std::make_unique<Dicom::DcmAttributeActionAdd>(value);
    }
}

// The condition of one child of a version-2.0 entry; null for a type outside 0..3.
std::unique_ptr<Dicom::DcmAttributeCondition> CreateCondition(int type, const Attributes& a)
{
    // Without a tag attribute, the condition keeps kNoTagKey.
    DcmTagKey tag = Dicom::kNoTagKey;
    if (const char* text = a.Raw("tag"))
        tag = Dicom::tagKeyFromString(text);
    std::string value, aetitle;
    a.Text("value", value);
    a.Text("aetitle", aetitle);
    // 0 creates an Exists condition on the tag and 1 a Compare with value; 2 creates SendingAE and
    // 3 ReceivingAE, both matching aetitle.
    switch (type) {
    case 0: {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionExists>();
        condition->setTagKey(tag);
        return condition;
    }
    case 1: {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionCompare>();
        condition->setTagKey(tag);
        condition->setMatch(std::move(value));
        return condition;
    }
    case 2: {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionSendingAE>();
        condition->setMatch(std::move(aetitle));
        return condition;
    }
    case 3: {
        auto condition = std::make_unique<Dicom::DcmAttributeConditionReceivingAE>();
        condition->setMatch(std::move(aetitle));
        return condition;
    }
    default: return nullptr;
    }
}

} // namespace

// Turns each entry of a version-2 attribute list into one rule holding one action, appended after
// any rules already in attributes. Entries are numbered from 1 for their names, so the third
// becomes "converted rule 3". Null arguments convert nothing.
void DcmConfiguration::ConvertVersion2Attributes(XMLParser* parser, TiXmlNode* attributelist)
{
    if (parser == nullptr || attributelist == nullptr)
        return;
    int i = 0;
    for (TiXmlElement* entry : Elements(attributelist)) {
        const Attributes a(entry);
        const std::string number = std::to_string(++i);

        int version2Type = 0;
        // The version-2 type picks the action type and, through noConditions, whether the entry's
        // children are read as conditions.
        a.Int("type", version2Type, 0, 15);
        bool noConditions = true;
        const auto type = Dicom::DcmAttributeAction::TypeFromVersion2(version2Type, noConditions);
        std::string value;
        a.Text("value", value);
        // Both the expanded text and the raw attribute are passed. The raw one is needed for a tag
        // key and is null when the attribute is absent.
        std::unique_ptr<Dicom::DcmAttributeAction> action = CreateAction(type, value, a.Raw("value"));
        if (const char* tag = a.Raw("tag"))
            action->setTagKey(Dicom::tagKeyFromString(tag));
        action->setDescription("converted action");

        auto rule = std::make_unique<Dicom::DcmAttribute>();
        rule->SetName("converted rule " + number);
        rule->SetDescription("rule " + number + " converted from version 2.0 configuration");
        rule->GetActions().push_back(std::move(action));

        // listtype applies to the rule's condition list and is also the starting type of each
        // condition that gives none.
        int listtype = 0;
        a.Int("listtype", listtype, 0, 1);
        rule->GetConditions().setListType(listtype);
        if (!noConditions) {
            int j = 0;
            for (TiXmlElement* child : Elements(entry)) {
                const Attributes c(child);
                // j counts every child, including those skipped below, so descriptions keep the
                // child's position; if the second child is skipped, the rule holds "converted
                // condition 1" and "converted condition 3".
                ++j;
                int conditionType = listtype;
                c.Int("type", conditionType, 0, 3);
                std::unique_ptr<Dicom::DcmAttributeCondition> condition = CreateCondition(conditionType, c);
                if (!condition)
                    continue;
                // A condition without an istrue attribute stays true.
                bool istrue = true;
                c.Bool("istrue", istrue);
                condition->setIsTrue(istrue);
                condition->setDescription("converted condition " + std::to_string(j));
                rule->GetConditions().push_back(std::move(condition));
            }
        }
        attributes.push_back(std::move(rule));
    }
}
