/*
 * Builds one chain on std::runtime_error. Exception holds the message, and AttributeException,
 * ActionException and ConditionException each pass it on unchanged, so every what() returns the
 * text given to the constructor and a handler for std::exception or Exception catches all four.
 */
#include "DcmAttributeException.h"

namespace Dicom {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept
{
    return std::runtime_error::what();
}

AttributeException::AttributeException(const std::string& message) : Exception(message) {}
AttributeException::~AttributeException() = default;
const char* AttributeException::what() const noexcept
{
    return Exception::what();
}

ActionException::ActionException(const std::string& message) : Exception(message) {}
ActionException::~ActionException() = default;
const char* ActionException::what() const noexcept
{
    return Exception::what();
}

ConditionException::ConditionException(const std::string& message) : Exception(message) {}
ConditionException::~ConditionException() = default;
const char* ConditionException::what() const noexcept
{
    return Exception::what();
}

} // namespace Dicom
