#pragma once
// Creates attribute conditions from their type number and from "condition" elements of
// router.xml.

#include "Dicom/attributes/DcmAttributeBase.h"

#include <memory>

class TiXmlNode;

namespace Dicom {

class DcmAttributeConditionFactory {
public:
    // A new condition of the type with its defaults; for another number: ERROR
    // "Attributes<n>: unknown condition type (skip creation of attribute condition)" and null.
    static std::unique_ptr<DcmAttributeCondition> create(AssociationNumber operation, DcmAttributeCondition::Type type);
    // create, then the condition's load on the node; null for a null node (ERROR
    // "Attributes<n>: invalid condition xml node (skip condition)"), an unknown type, or a load
    // that returned false. The standard exceptions of load pass to the caller.
    static std::unique_ptr<DcmAttributeCondition> load(AssociationNumber operation, DcmAttributeCondition::Type type,
                                                       TiXmlNode* node);
};

} // namespace Dicom
