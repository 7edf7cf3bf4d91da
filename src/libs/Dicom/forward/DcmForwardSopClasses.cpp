/*
 * Add appends an entry only when a linear Contains search finds no equal one, keeping
 * first-occurrence order.
 */
#include "Dicom/forward/DcmForwardSopClasses.h"

#include <algorithm>

namespace Dicom {

bool DcmForwardSopClasses::Contains(const DcmForwardSopClass& entry) const
{
    return std::find(begin(), end(), entry) != end();
}

bool DcmForwardSopClasses::Add(const DcmForwardSopClass& entry)
{
    if (Contains(entry))
        return false;
    push_back(entry);
    return true;
}

} // namespace Dicom
