#pragma once
// The toolkit's XML rendering of a dataset, which the dataset list of the attribute rule test
// walks: a root element for the dataset with "element" children (attribute "tag" as
// "gggg,eeee", the value as text) and "sequence" children holding "item" elements, which hold
// "element" and "sequence" elements again.

#include <string>

class DcmItem;

namespace Telvane {

// The item written by the toolkit's XML writer with no writer flags. Values are written as they
// are stored (in the dataset's character set). Empty for a null item or when the writer fails.
std::string DatasetToXml(DcmItem* item);

} // namespace Telvane
