#pragma once
// New SOP Instance UIDs for images that the codec changes.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcond.h>

class DcmItem;

// Gives the object a new SOP Instance UID and references the old instance in the Source Image
// Sequence (with the purpose-of-reference code when one is given), like the toolkit's
// DcmCodec::newInstance, but with a UID under the system's instance root (at most 64
// characters) instead of the toolkit's compiled-in root.
OFCondition DJ2KNewInstance(DcmItem* dataset, const char* purposeScheme = nullptr, const char* purposeValue = nullptr,
                            const char* purposeMeaning = nullptr);
