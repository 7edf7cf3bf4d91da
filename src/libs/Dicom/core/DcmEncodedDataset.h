#pragma once
// DcmEncodedDataset: a dataset that is already encoded. The toolkit's DIMSE layer sends a dataset
// by asking it to write itself into the PDV buffer piece by piece, and a file format writes its
// dataset the same way; this one writes the bytes it was given, unchanged, and nothing else. That
// is how an object the router received and nobody changed goes on to its destination (the store
// SCU) and into its spool file (forwarding) byte for byte, without being encoded again.
//
// The bytes must be a complete dataset in `transferSyntax` (not a deflated one: the toolkit
// deflates what it sends in a deflated syntax itself). It can only be written in that syntax.
// The bytes are borrowed and must outlive the object. The SOP Class and Instance UIDs, when
// given, are held (never written) for whoever builds meta information for the dataset.

#include <cstddef>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

namespace Dicom {

class DcmEncodedDataset : public DcmDataset {
public:
    DcmEncodedDataset(const unsigned char* bytes, size_t length, E_TransferSyntax transferSyntax,
                      const char* sopClassUid = "", const char* sopInstanceUid = nullptr);

    OFBool canWriteXfer(E_TransferSyntax newXfer, E_TransferSyntax oldXfer = EXS_Unknown) override;
    OFCondition write(DcmOutputStream& outStream, E_TransferSyntax oxfer, E_EncodingType enctype,
                      DcmWriteCache* wcache) override;
    OFCondition write(DcmOutputStream& outStream, E_TransferSyntax oxfer, E_EncodingType enctype, DcmWriteCache* wcache,
                      E_GrpLenEncoding glenc, E_PaddingEncoding padenc = EPD_noChange, Uint32 padlen = 0,
                      Uint32 subPadlen = 0, Uint32 instanceLength = 0) override;
    Uint32 calcElementLength(E_TransferSyntax xfer, E_EncodingType enctype) override;
    Uint32 getLength(E_TransferSyntax xfer = EXS_LittleEndianImplicit,
                     E_EncodingType enctype = EET_UndefinedLength) override;
    void transferInit() override;

    size_t Size() const { return length_; }

private:
    const unsigned char* bytes_;
    size_t length_;
    size_t written_ = 0;
    E_TransferSyntax transferSyntax_;
};

} // namespace Dicom
