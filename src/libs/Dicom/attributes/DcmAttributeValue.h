#pragma once
// Writing an action's new value back to its element (internal to the DICOM library).

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace Dicom {

// Writes value as UTF-8 to the element tagKey at the top level of item. INFO prefix + "<tag>
// changed" and true when it worked; else WARN prefix + "failed to apply " + what + " to <tag> -
// action failed (<condition>)" and false. prefix is the full log prefix.
bool WriteChangedValue(DcmItem* item, const DcmTagKey& tagKey, const std::string& value, const std::string& prefix,
                       const char* what);

} // namespace Dicom
