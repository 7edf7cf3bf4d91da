/*
 * Reads the transfer syntax, both SOP UIDs and Bits Stored from the dataset at once, then keeps
 * the received bytes as content when given, else the dataset.
 */
#include "Dicom/forward/DcmSpoolObject.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/core/DcmUtils.h"

namespace Dicom {

DcmSpoolObject DcmSpoolObject::From(DcmDataset* dataset, Bytes asReceived)
{
    DcmSpoolObject object;
    if (dataset == nullptr)
        return object;
    object.transferSyntax = dataset->getOriginalXfer();
    OFString text;
    if (dataset->findAndGetOFString(DCM_SOPClassUID, text).good())
        object.sopClassUid.assign(text.c_str(), text.length());
    // Cleared so a failed instance UID lookup cannot leave the class UID in the text.
    text.clear();
    if (dataset->findAndGetOFString(DCM_SOPInstanceUID, text).good())
        object.sopInstanceUid.assign(text.c_str(), text.length());
    object.bitsStored = getBitsStored(dataset);
    if (asReceived.empty())
        object.content = std::ref(*dataset);
    else
        object.content = asReceived;
    return object;
}

} // namespace Dicom
