#pragma once
// Log helpers shared by the attribute-rule classes (internal to the DICOM library).

#include "common/AssociationNumber.h"
#include "common/RouterLog.h"

#include <string>

#include <dcmtk/oflog/oflog.h>

namespace Dicom {

// "Attributes<" + operation number + ">: ", the start of every processing message.
inline std::string AttributesPrefix(AssociationNumber operation)
{
    return "Attributes<" + std::to_string(operation) + ">: ";
}

// The attribute rule being processed on this thread (set by DcmAttribute::process for the time of
// one rule), so that messages from deep in its conditions and actions, such as a regular
// expression that fails, can name it.
class AttributeRuleScope {
public:
    AttributeRuleScope(AssociationNumber operation, const std::string& ruleName)
        : previous_(current_), operation_(operation), name_(ruleName)
    {
        current_ = this;
    }
    ~AttributeRuleScope() { current_ = previous_; }
    AttributeRuleScope(const AttributeRuleScope&) = delete;
    AttributeRuleScope& operator=(const AttributeRuleScope&) = delete;

    // " in rule '<name>'" while a rule is processed on this thread, else "" (written after the
    // message, so that the message itself reads as it always did).
    static std::string Named() { return current_ ? " in rule '" + current_->name_ + "'" : std::string(); }
    // The processing prefix of the rule's operation; "" outside a rule.
    static std::string Prefix() { return current_ ? AttributesPrefix(current_->operation_) : std::string(); }

private:
    const AttributeRuleScope* previous_;
    AssociationNumber operation_;
    const std::string& name_;
    static inline thread_local const AttributeRuleScope* current_ = nullptr;
};

} // namespace Dicom
