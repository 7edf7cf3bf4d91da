#pragma once
// DcmSpoolObject: one received object as the spool needs it. Everything spooling reads from the
// dataset (its UIDs, Bits Stored, the syntax it came in) is taken out on the association's
// thread. What the spool file is then written from is one of two things: the bytes the object
// arrived in, when nothing changed it, or the dataset. An object that holds the bytes holds no
// dataset, so its spooling may run on another thread while the association's thread routes the
// same dataset (the toolkit's datasets are not safe to read from two threads: reading a value can
// convert it in place); an object that holds the dataset is spooled on the association's thread.
// Where there was no dataset, the object holds nothing, says so (IsEmpty), and spooling refuses it.

#include <functional>
#include <span>
#include <string>
#include <variant>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace Dicom {

struct DcmSpoolObject {
    // The bytes as received (borrowed: they must stay unchanged until the spool file is written)
    // in `transferSyntax`, never a deflated one.
    using Bytes = std::span<const unsigned char>;
    // No object to spool: what a missing dataset gives.
    struct Empty {};
    // What the spool file is written from: nothing, the dataset (not owned, never null), or the
    // bytes.
    using Content = std::variant<Empty, std::reference_wrapper<DcmDataset>, Bytes>;

    Content content;
    E_TransferSyntax transferSyntax = EXS_Unknown;
    // Empty when the dataset has none.
    std::string sopClassUid;
    std::string sopInstanceUid;
    Uint16 bitsStored = 0;

    // What spooling needs of `dataset`, read now; an empty object when it is null. asReceived:
    // empty, or the bytes it was read from in its original syntax, unchanged since (a
    // Dicom::ReceivedObject's kept bytes): the spool file is then written from them.
    static DcmSpoolObject From(DcmDataset* dataset, Bytes asReceived = {});
    // Whether there is nothing to spool.
    bool IsEmpty() const { return std::holds_alternative<Empty>(content); }
    // Whether the spool file is written from the received bytes.
    bool FromBytes() const { return std::holds_alternative<Bytes>(content); }
    // The dataset the spool file is written from; null when it is written from the bytes, or
    // there is nothing.
    DcmDataset* Dataset() const
    {
        const auto* dataset = std::get_if<std::reference_wrapper<DcmDataset>>(&content);
        return dataset != nullptr ? &dataset->get() : nullptr;
    }
};

} // namespace Dicom
