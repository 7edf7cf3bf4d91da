/*
 * Stands in for a dataset whose encoding already exists: instead of encoding elements, it copies
 * the borrowed bytes into the output stream, resuming across calls until all are out. The position
 * survives between write calls and is reset by transferInit, so each new transfer starts again
 * from the first byte.
 */
#include "Dicom/core/DcmEncodedDataset.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcostrma.h>

namespace Dicom {

DcmEncodedDataset::DcmEncodedDataset(const unsigned char* bytes, size_t length, E_TransferSyntax transferSyntax,
                                     const char* sopClassUid, const char* sopInstanceUid)
    : bytes_(bytes), length_(length), transferSyntax_(transferSyntax)
{
    // The toolkit sends no dataset without elements; these are never written.
    putAndInsertString(DCM_SOPClassUID, sopClassUid != nullptr ? sopClassUid : "");
    if (sopInstanceUid != nullptr)
        putAndInsertString(DCM_SOPInstanceUID, sopInstanceUid);
}

OFBool DcmEncodedDataset::canWriteXfer(E_TransferSyntax newXfer, E_TransferSyntax /*oldXfer*/)
{
    // Only the syntax the bytes are in passes (EXS_Unknown also passes); the bytes are never
    // re-encoded into another syntax.
    return newXfer == transferSyntax_ || newXfer == EXS_Unknown;
}

OFCondition DcmEncodedDataset::write(DcmOutputStream& outStream, E_TransferSyntax oxfer, E_EncodingType /*enctype*/,
                                     DcmWriteCache* /*wcache*/)
{
    if (!canWriteXfer(oxfer))
        return EC_CannotChangeRepresentation;
    if (!outStream.good())
        return outStream.status();
    // As much as the stream takes now; the caller comes back for the rest.
    while (written_ < length_) {
        // A negative avail is clamped to zero, so it reads as a full stream rather than a huge
        // size_t.
        const auto room = static_cast<size_t>(std::max<offile_off_t>(outStream.avail(), 0));
        if (room == 0)
            return EC_StreamNotifyClient;
        const size_t piece = std::min(room, length_ - written_);
        const offile_off_t put = outStream.write(bytes_ + written_, static_cast<offile_off_t>(piece));
        // Nothing taken from a still good stream means try again later; a failed stream reports
        // its own status.
        if (put <= 0)
            return outStream.good() ? EC_StreamNotifyClient : outStream.status();
        written_ += static_cast<size_t>(put);
    }
    return EC_Normal;
}

OFCondition DcmEncodedDataset::write(DcmOutputStream& outStream, E_TransferSyntax oxfer, E_EncodingType enctype,
                                     DcmWriteCache* wcache, E_GrpLenEncoding /*glenc*/, E_PaddingEncoding /*padenc*/,
                                     Uint32 /*padlen*/, Uint32 /*subPadlen*/, Uint32 /*instanceLength*/)
{
    return write(outStream, oxfer, enctype, wcache);
}

Uint32 DcmEncodedDataset::calcElementLength(E_TransferSyntax /*xfer*/, E_EncodingType /*enctype*/)
{
    // Both lengths are the given byte count, whatever syntax or encoding is asked for.
    return static_cast<Uint32>(length_);
}

Uint32 DcmEncodedDataset::getLength(E_TransferSyntax /*xfer*/, E_EncodingType /*enctype*/)
{
    return static_cast<Uint32>(length_);
}

void DcmEncodedDataset::transferInit()
{
    DcmDataset::transferInit();
    written_ = 0;
}

} // namespace Dicom
