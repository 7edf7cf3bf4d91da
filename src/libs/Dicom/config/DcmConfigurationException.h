#pragma once
// The configuration's exception: thrown inside the router.xml writer when an element cannot be
// added, and caught where the file is saved (the attribute rules throw their own
// AttributeException, which their save operations catch).

#include <stdexcept>
#include <string>

class DcmConfigurationException : public std::runtime_error {
public:
    explicit DcmConfigurationException(const std::string& message) : std::runtime_error(message) {}
};
