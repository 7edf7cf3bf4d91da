/*
 * Maps a condition type number to a new condition with its defaults, and builds conditions from
 * XML by creating one and letting it load itself. Unknown types and null nodes give an ERROR and
 * null, so the caller can skip that entry. A load that returns false discards the new object.
 */
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"

#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionSendingAE.h"
#include "Dicom/attributes/DcmAttributeLog.h"

namespace Dicom {

std::unique_ptr<DcmAttributeCondition> DcmAttributeConditionFactory::create(AssociationNumber operation,
                                                                            DcmAttributeCondition::Type type)
{
    switch (type) {
    case DcmAttributeCondition::Exists: return std::make_unique<DcmAttributeConditionExists>();
    case DcmAttributeCondition::Compare: return std::make_unique<DcmAttributeConditionCompare>();
    case DcmAttributeCondition::SendingAE: return std::make_unique<DcmAttributeConditionSendingAE>();
    case DcmAttributeCondition::ReceivingAE: return std::make_unique<DcmAttributeConditionReceivingAE>();
    // Every value outside the four known types falls through to the error below.
    default: break;
    }
    OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation)
                                    << "unknown condition type (skip creation of attribute condition)");
    return nullptr;
}

std::unique_ptr<DcmAttributeCondition>
DcmAttributeConditionFactory::load(AssociationNumber operation, DcmAttributeCondition::Type type, TiXmlNode* node)
{
    // The node is checked before create, so a null node with an unknown type logs only the node
    // error.
    if (node == nullptr) {
        OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation) << "invalid condition xml node (skip condition)");
        return nullptr;
    }
    auto condition = create(operation, type);
    // create may already have returned null for an unknown type; the check keeps load from being
    // called on it.
    if (condition && !condition->load(node))
        condition.reset();
    return condition;
}

} // namespace Dicom
