#include "forward/DcmSpoolObject.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include "core/DcmUtils.h"

namespace Dicom {

DcmSpoolObject DcmSpoolObject::From(DcmDataset& dataset, const std::vector<unsigned char>* encoded)
{
    DcmSpoolObject object;
    object.dataset = &dataset;
    object.transferSyntax = dataset.getOriginalXfer();
    OFString text;
    if (dataset.findAndGetOFString(DCM_SOPClassUID, text).good())
        object.sopClassUid.assign(text.c_str(), text.length());
    text.clear();
    if (dataset.findAndGetOFString(DCM_SOPInstanceUID, text).good())
        object.sopInstanceUid.assign(text.c_str(), text.length());
    object.bitsStored = getBitsStored(&dataset);
    if (encoded != nullptr && !encoded->empty() && object.transferSyntax != EXS_Unknown &&
        DcmXfer(object.transferSyntax).getStreamCompression() == ESC_none)
        object.encoded = encoded;
    return object;
}

} // namespace Dicom
