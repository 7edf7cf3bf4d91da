#pragma once
// Log helpers shared by the attribute-rule classes (internal to the DICOM library).

#include "RouterLog.h"

#include <string>

#include <dcmtk/oflog/oflog.h>

namespace Dicom {

// "Attributes<" + operation number + ">: ", the start of every processing message.
inline std::string AttributesPrefix(unsigned long operation)
{
    return "Attributes<" + std::to_string(operation) + ">: ";
}

} // namespace Dicom
