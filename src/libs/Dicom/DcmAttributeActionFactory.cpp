/*
 * Turns an action type number into a new action object of the matching class, and load then fills
 * that object from an XML node. Both return an empty pointer instead of throwing when something
 * goes wrong: an unknown type, a null node or an action whose load returns false. The first two
 * are logged at ERROR here. Callers therefore only have to test the pointer, and each pointer they
 * get owns a fresh object.
 */
#include "DcmAttributeActionFactory.h"

#include "DcmAttributeActionAdd.h"
#include "DcmAttributeActionClear.h"
#include "DcmAttributeActionConvertToUtf8.h"
#include "DcmAttributeActionDelete.h"
#include "DcmAttributeActionLeadingZeros.h"
#include "DcmAttributeActionNewUID.h"
#include "DcmAttributeActionPrefix.h"
#include "DcmAttributeActionReplaceFromSource.h"
#include "DcmAttributeActionReplaceFromString.h"
#include "DcmAttributeActionSuffix.h"
#include "DcmAttributeLog.h"

namespace Dicom {

std::unique_ptr<DcmAttributeAction> DcmAttributeActionFactory::create(
    unsigned long operation, DcmAttributeAction::Type type)
{
    switch (type) {
    case DcmAttributeAction::Add: return std::make_unique<DcmAttributeActionAdd>();
    case DcmAttributeAction::Prefix: return std::make_unique<DcmAttributeActionPrefix>();
    case DcmAttributeAction::Suffix: return std::make_unique<DcmAttributeActionSuffix>();
    case DcmAttributeAction::ReplaceFromString:
        return std::make_unique<DcmAttributeActionReplaceFromString>();
    case DcmAttributeAction::ReplaceFromSource:
        return std::make_unique<DcmAttributeActionReplaceFromSource>();
    case DcmAttributeAction::Delete: return std::make_unique<DcmAttributeActionDelete>();
    case DcmAttributeAction::Clear: return std::make_unique<DcmAttributeActionClear>();
    case DcmAttributeAction::NewUID: return std::make_unique<DcmAttributeActionNewUID>();
    case DcmAttributeAction::LeadingZeros:
        return std::make_unique<DcmAttributeActionLeadingZeros>();
    case DcmAttributeAction::ConvertToUtf8:
        return std::make_unique<DcmAttributeActionConvertToUtf8>();
    // Every value not listed above falls through to the ERROR log and the empty result below.
    default: break;
    }
    OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation) << "unknown action type (skip action)");
    return nullptr;
}

std::unique_ptr<DcmAttributeAction> DcmAttributeActionFactory::load(
    unsigned long operation, DcmAttributeAction::Type type, TiXmlNode* node)
{
    // The node is checked before create, so a null node gives an empty pointer even for a valid
    // type.
    if (node == nullptr) {
        OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation) << "invalid action xml node (skip action)");
        return nullptr;
    }
    // An unknown type yields an empty pointer and load is skipped; a load that returns false
    // discards the partly filled object, so no half-configured action reaches the caller.
    auto action = create(operation, type);
    if (action && !action->load(node))
        action.reset();
    return action;
}

} // namespace Dicom
