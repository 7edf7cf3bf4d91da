#pragma once
// New SOP Instance UIDs for images that the codec changes.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcond.h>
#include <dcmtk/ofstd/ofstring.h>

class DcmItem;

// A new UID derived from a random (version 4) UUID: "2.25." and the UUID as a decimal number,
// at most 44 characters. Thread-safe.
OFString DJ2KCreateInstanceUID();

// Gives the object a new SOP Instance UID and references the old instance in the Source Image
// Sequence (with the purpose-of-reference code when one is given), like the toolkit's
// DcmCodec::newInstance, but with a UID from DJ2KCreateInstanceUID instead of the toolkit's
// compiled-in root.
OFCondition DJ2KNewInstance(DcmItem* dataset, const char* purposeScheme = nullptr,
                            const char* purposeValue = nullptr,
                            const char* purposeMeaning = nullptr);
