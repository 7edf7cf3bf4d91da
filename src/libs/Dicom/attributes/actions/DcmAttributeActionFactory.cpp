/*
 * Turns action type numbers into new action objects and builds actions from XML. load calls create
 * and then the new object's own load, and it returns null wherever a step refuses. The log texts
 * tell that the action is skipped. Objects are handed back owned by unique_ptr, so a dropped or
 * failed action is freed without further code.
 */
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"

#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"
#include "Dicom/attributes/actions/DcmAttributeActionConvertToUtf8.h"
#include "Dicom/attributes/actions/DcmAttributeActionDelete.h"
#include "Dicom/attributes/actions/DcmAttributeActionLeadingZeros.h"
#include "Dicom/attributes/actions/DcmAttributeActionNewUID.h"
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "Dicom/attributes/actions/DcmAttributeActionSuffix.h"
#include "Dicom/attributes/DcmAttributeLog.h"

namespace Dicom {

std::unique_ptr<DcmAttributeAction> DcmAttributeActionFactory::create(AssociationNumber operation,
                                                                      DcmAttributeAction::Type type)
{
    // Each enumerated type maps to its class with default fields, so a new action class needs a
    // case here before it can be created from a type number.
    switch (type) {
    case DcmAttributeAction::Add: return std::make_unique<DcmAttributeActionAdd>();
    case DcmAttributeAction::Prefix: return std::make_unique<DcmAttributeActionPrefix>();
    case DcmAttributeAction::Suffix: return std::make_unique<DcmAttributeActionSuffix>();
    case DcmAttributeAction::ReplaceFromString: return std::make_unique<DcmAttributeActionReplaceFromString>();
    case DcmAttributeAction::ReplaceFromSource: return std::make_unique<DcmAttributeActionReplaceFromSource>();
    case DcmAttributeAction::Delete: return std::make_unique<DcmAttributeActionDelete>();
    case DcmAttributeAction::Clear: return std::make_unique<DcmAttributeActionClear>();
    case DcmAttributeAction::NewUID: return std::make_unique<DcmAttributeActionNewUID>();
    case DcmAttributeAction::LeadingZeros: return std::make_unique<DcmAttributeActionLeadingZeros>();
    case DcmAttributeAction::ConvertToUtf8: return std::make_unique<DcmAttributeActionConvertToUtf8>();
    // Numbers outside these cases, such as a type read from the file that names no action, fall
    // through to the ERROR and null.
    default: break;
    }
    OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation) << "unknown action type (skip action)");
    return nullptr;
}

std::unique_ptr<DcmAttributeAction> DcmAttributeActionFactory::load(AssociationNumber operation,
                                                                    DcmAttributeAction::Type type, TiXmlNode* node)
{
    // Checked before create, so a null node logs only this error even when the type is also
    // unknown.
    if (node == nullptr) {
        OFLOG_ERROR(RouterLogger(), AttributesPrefix(operation) << "invalid action xml node (skip action)");
        return nullptr;
    }
    auto action = create(operation, type);
    // create has already logged an unknown type, so its null passes straight through. A load that
    // returns false discards the partly filled object instead of returning it. An exception thrown
    // by load unwinds through the unique_ptr, which frees the object.
    if (action && !action->load(node))
        action.reset();
    return action;
}

} // namespace Dicom
