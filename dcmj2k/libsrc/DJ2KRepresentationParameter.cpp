/*
 * Holds the JPEG 2000 compression ratio that the toolkit compares when it matches pixel
 * representations. clone copies the object, and equality needs the same class name and the same
 * ratio.
 */
#include "dcmj2k/DJ2KRepresentationParameter.h"

#include <cstring>

DJ2KRepresentationParameter::DJ2KRepresentationParameter(Sint32 ratio) : ratio_(ratio)
{
}

DcmRepresentationParameter* DJ2KRepresentationParameter::clone() const
{
    return new DJ2KRepresentationParameter(*this);
}

const char* DJ2KRepresentationParameter::className() const
{
    return "DJ2KRepresentationParameter";
}

OFBool DJ2KRepresentationParameter::operator==(const DcmRepresentationParameter& other) const
{
    const char* name = other.className();
    // The class names are checked first, so the static_cast below only ever sees a
    // DJ2KRepresentationParameter.
    if (name == nullptr || std::strcmp(name, className()) != 0)
        return OFFalse;
    return static_cast<const DJ2KRepresentationParameter&>(other).ratio_ == ratio_;
}
