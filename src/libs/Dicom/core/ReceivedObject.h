#pragma once
// ReceivedObject: one object that a C-STORE brought, in the form its receive left it in. The
// receive decides the form once, when the object has arrived:
//   Read      the toolkit read it, and the dataset is all there is: a step may change it, or it
//             came in a deflated syntax (its inflated bytes were scratch; the toolkit deflates
//             again whatever it sends in that syntax);
//   ReadKept  the dataset, and the bytes it was read from, kept because no step can change it:
//             where a destination takes their syntax, they are what goes on;
//   Scanned   only its structure was walked (the walk vouches for what a read would find): there
//             is no dataset, only the bytes, their syntax and the SOP Class and Instance UIDs.
// Later a form can only go down (LimitTo): a scanned object is read after all from its bytes,
// kept bytes are let go once a step may have changed the dataset.
//
// What holds no dataset cannot be handed to anything that converts, encodes or changes one: a
// scanned object leaves the router only as its bytes (DcmStoreScu::StoreAsReceived, a spool file
// written from the bytes).
//
// The bytes are borrowed from the buffer the receive gathered them in (the association's, which
// keeps its capacity from one object to the next); it must stay unchanged while the object lives.
// An object is used on its association's thread; only its bytes may be read by another thread
// at the same time (the spool's, DcmForward::Spool).

#include <memory>
#include <span>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

#include "Dicom/core/ReceiveBudget.h"

namespace Dicom {

// An object as it arrived: its bytes (borrowed, never empty) in `transferSyntax` (never a
// deflated one), and its SOP Class and Instance UIDs as a whole read of them gives them (empty
// when absent).
struct ObjectBytes {
    std::span<const unsigned char> bytes;
    E_TransferSyntax transferSyntax = EXS_Unknown;
    std::string sopClassUid;
    std::string sopInstanceUid;
};

class ReceivedObject {
public:
    // Ordered from the most read to the least.
    enum class Form { Read, ReadKept, Scanned };

    // A dataset read (not null), without its bytes.
    static ReceivedObject Read(std::unique_ptr<DcmDataset> dataset);
    // The same for a dataset that someone else owns and that outlives the object (the toolkit's
    // store provider hands its callback such a dataset).
    static ReceivedObject Borrowed(DcmDataset& dataset);
    // A dataset read (not null) and the bytes it was read from, in its original syntax. Without
    // bytes, or in a deflated syntax, it is Read.
    static ReceivedObject ReadKept(std::unique_ptr<DcmDataset> dataset, std::span<const unsigned char> bytes);
    // An object only scanned: its bytes, their syntax and its UIDs.
    static ReceivedObject Scanned(ObjectBytes asReceived);

    ReceivedObject(ReceivedObject&&) = default;
    ReceivedObject& operator=(ReceivedObject&&) = default;

    Form GetForm() const { return form_; }
    // The dataset; null when the object was only scanned.
    DcmDataset* Dataset() const { return dataset_; }
    // The object as it arrived; null when its bytes are not kept (Read).
    const ObjectBytes* AsReceived() const { return form_ == Form::Read ? nullptr : &asReceived_; }

    // Brings the form down to `most` where it is above it: a scanned object is read from its
    // bytes (and keeps them, unless `most` is Read), kept bytes are let go. The reason, and the
    // object unchanged, when its bytes cannot be read. A read takes its memory from the account
    // (when given), as a receive does.
    OFCondition LimitTo(Form most, ReceiveBudget::Account* account = nullptr);

private:
    ReceivedObject() = default;

    Form form_ = Form::Read;
    DcmDataset* dataset_ = nullptr; // owned_, or borrowed
    std::unique_ptr<DcmDataset> owned_;
    ObjectBytes asReceived_; // empty for Read
};

} // namespace Dicom
