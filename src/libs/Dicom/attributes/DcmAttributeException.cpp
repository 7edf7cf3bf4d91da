/*
 * Defines the attribute-rule exceptions' constructors and destructors out of line. Each one passes
 * its message unchanged up to std::runtime_error, whose what() gives it back to the catch sites
 * that log it.
 */
#include "Dicom/attributes/DcmAttributeException.h"

namespace Dicom {

Exception::Exception(const std::string& message) : std::runtime_error(message)
{
}
Exception::~Exception() = default;

AttributeException::AttributeException(const std::string& message) : Exception(message)
{
}
AttributeException::~AttributeException() = default;

ActionException::ActionException(const std::string& message) : Exception(message)
{
}
ActionException::~ActionException() = default;

ConditionException::ConditionException(const std::string& message) : Exception(message)
{
}
ConditionException::~ConditionException() = default;

} // namespace Dicom
