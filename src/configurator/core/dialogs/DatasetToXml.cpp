/*
 * Renders a dataset item as the toolkit's XML text, giving an empty string when there is nothing
 * to render.
 */
#include "configurator/core/dialogs/DatasetToXml.h"

#include <sstream>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace Telvane {

std::string DatasetToXml(DcmItem* item)
{
    if (item == nullptr)
        return {};
    std::ostringstream out;
    if (item->writeXML(out, 0).bad())
        return {};
    return out.str();
}

} // namespace Telvane
