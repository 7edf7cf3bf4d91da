#pragma once
// Exceptions of the attribute rules. Each carries its message text; the rule machinery catches
// them close to where they arise and logs them (see DcmAttributes.h).

#include <stdexcept>
#include <string>

namespace Dicom {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
    ~Exception() override;
};

// Thrown by the rule list and one rule: "invalid parameter", "failed to copy dataset", and on
// save "failed to add <element> node".
class AttributeException : public Exception {
public:
    explicit AttributeException(const std::string& message);
    ~AttributeException() override;
};

// Thrown by the action list and the actions: "invalid parameter", "invalid item",
// "unknown exception in action::process()".
class ActionException : public Exception {
public:
    explicit ActionException(const std::string& message);
    ~ActionException() override;
};

// Thrown by the condition list and the conditions: "invalid parameter", "invalid item",
// "unknown exception in check()".
class ConditionException : public Exception {
public:
    explicit ConditionException(const std::string& message);
    ~ConditionException() override;
};

} // namespace Dicom
