#pragma once
// The configuration's exception: thrown inside the router.xml reader and writer and by the
// load and save operations of the rule classes, and caught at the end of the section it
// concerns.

#include <stdexcept>
#include <string>

class DcmConfigurationException : public std::runtime_error {
public:
    explicit DcmConfigurationException(const std::string& message) : std::runtime_error(message) {}
};
