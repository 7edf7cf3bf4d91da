#pragma once
// The target step shared by the two replace actions (internal to the DICOM library).

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace Dicom::Replace {

// Reads the target's present value in item (nested items too) and writes the new value to the
// top level of item: the rewrite of the present value with expression and format when the
// target exists, useRegex is set and expression is not empty; else text itself. traceRewrite
// adds the TRACE lines of the source-based action. prefix is the full log prefix.
bool WriteTarget(DcmItem* item, const DcmTagKey& tagKey, const std::string& prefix, bool useRegex,
                 const std::string& expression, const std::string& text, bool traceRewrite);

} // namespace Dicom::Replace
