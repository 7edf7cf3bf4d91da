#pragma once
// Creates attribute actions from their type number and from "action" elements of router.xml.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <memory>

class TiXmlNode;

namespace Dicom {

class DcmAttributeActionFactory {
public:
    // A new action of the type with every field at its construction value; for a number that
    // names no action type: ERROR "Attributes<n>: unknown action type (skip action)" and null.
    static std::unique_ptr<DcmAttributeAction> create(AssociationNumber operation, DcmAttributeAction::Type type);
    // create, then the action's load on the node; null for a null node (ERROR "Attributes<n>:
    // invalid action xml node (skip action)"), an unknown type, or a load that returned false.
    // The standard exceptions of load (unreadable tags and numbers) pass to the caller.
    static std::unique_ptr<DcmAttributeAction> load(AssociationNumber operation, DcmAttributeAction::Type type,
                                                    TiXmlNode* node);
};

} // namespace Dicom
