/*
 * Builds ReceivedObject values in their three forms and lowers a form on request. Read and
 * Borrowed set only the dataset pointer, owning it or not; ReadKept adds the bytes, their syntax
 * and the UIDs, or falls back to Read; Scanned holds only the bytes. LimitTo first reads a scanned
 * object with a nesting-bounded parser, then drops kept bytes when only Read is allowed, so
 * Scanned to Read passes through ReadKept.
 */
#include "Dicom/core/ReceivedObject.h"

#include <string>
#include <utility>

#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/DcmUtils.h"

namespace Dicom {

ReceivedObject ReceivedObject::Read(std::unique_ptr<DcmDataset> dataset)
{
    // The private default constructor leaves form Read and a null dataset, so each factory sets
    // only what differs.
    ReceivedObject object;
    object.owned_ = std::move(dataset);
    // dataset_ points at the heap dataset that owned_ holds; moving the unique_ptr out with the
    // object leaves that dataset where it is, so the pointer stays valid after the return.
    object.dataset_ = object.owned_.get();
    return object;
}

ReceivedObject ReceivedObject::Borrowed(DcmDataset& dataset)
{
    ReceivedObject object;
    // Nothing owns the dataset here: the object must not outlive it.
    object.dataset_ = &dataset;
    return object;
}

ReceivedObject ReceivedObject::ReadKept(std::unique_ptr<DcmDataset> dataset, std::span<const unsigned char> bytes)
{
    ReceivedObject object = Read(std::move(dataset));
    // A null dataset gives EXS_Unknown, which makes the next test fall back to Read.
    const E_TransferSyntax syntax = object.dataset_ != nullptr ? object.dataset_->getOriginalXfer() : EXS_Unknown;
    // Bytes in a syntax with stream compression are not kept, nor empty bytes or an unknown
    // syntax; the object then stays Read.
    if (bytes.empty() || syntax == EXS_Unknown || DcmXfer(syntax).getStreamCompression() != ESC_none)
        return object;
    object.form_ = Form::ReadKept;
    object.asReceived_.bytes = bytes;
    object.asReceived_.transferSyntax = syntax;
    // The UIDs come from the dataset, so AsReceived gives them just as a Scanned object's bytes
    // carry them.
    getSopUids(object.dataset_, object.asReceived_.sopClassUid, object.asReceived_.sopInstanceUid);
    return object;
}

ReceivedObject ReceivedObject::Scanned(ObjectBytes asReceived)
{
    ReceivedObject object;
    object.form_ = Form::Scanned;
    object.asReceived_ = std::move(asReceived);
    return object;
}

OFCondition ReceivedObject::LimitTo(Form most, ReceiveBudget::Account* account)
{
    // Any failure below returns before a member changes, so the object keeps its Scanned form and
    // bytes.
    if (form_ == Form::Scanned && most != Form::Scanned) {
        // Read after all, by the toolkit within the nesting bound, as the receive would have.
        BoundedDatasetParser parser(asReceived_.transferSyntax, kMaxSequenceNesting, nullptr, false, account);
        parser.Stream().write(asReceived_.bytes.data(), static_cast<offile_off_t>(asReceived_.bytes.size()));
        parser.Stream().flush();
        switch (parser.Finish()) {
        case BoundedDatasetParser::Result::Parsed: break;
        case BoundedDatasetParser::Result::TooDeep:
            return makeOFCondition(OFM_dcmdata, 16, OF_error,
                                   ("nested deeper than " + std::to_string(kMaxSequenceNesting) + " levels").c_str());
        case BoundedDatasetParser::Result::Malformed: return parser.ParseError();
        }
        // asReceived_ keeps its bytes here; the step below drops them only when `most` is Read.
        owned_ = parser.Release();
        dataset_ = owned_.get();
        form_ = Form::ReadKept;
    }
    if (form_ == Form::ReadKept && most == Form::Read) {
        form_ = Form::Read;
        asReceived_ = {};
    }
    return EC_Normal;
}

} // namespace Dicom
