#pragma once
// DcmSpoolObject: one received object as the spool needs it. Everything spooling reads from the
// dataset (its UIDs, Bits Stored, the syntax it came in) is taken out on the association's
// thread. When the object's received bytes are at hand, the spool file is written from them and
// the dataset is not touched again, so spooling may then run on another thread while the
// association's thread routes the same dataset (the toolkit's datasets are not safe to read from
// two threads: reading a value can convert it in place).

#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace Dicom {

struct DcmSpoolObject {
    // The dataset; written as the spool file when there are no bytes. Not owned.
    DcmDataset* dataset = nullptr;
    // The dataset as received, in `transferSyntax` (not deflated); borrowed. Null: write `dataset`.
    const std::vector<unsigned char>* encoded = nullptr;
    E_TransferSyntax transferSyntax = EXS_Unknown;
    // Empty when the dataset has none.
    std::string sopClassUid;
    std::string sopInstanceUid;
    Uint16 bitsStored = 0;

    // What spooling needs of `dataset`, read now; `encoded` (may be null) are its bytes as
    // received, used only when they are non-empty and in a syntax that is not deflated.
    static DcmSpoolObject From(DcmDataset& dataset, const std::vector<unsigned char>* encoded = nullptr);
    // Whether the spool file is written from the received bytes.
    bool FromBytes() const { return encoded != nullptr; }
};

} // namespace Dicom
