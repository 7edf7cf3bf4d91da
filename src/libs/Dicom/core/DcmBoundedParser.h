#pragma once
// Sequence nesting of datasets from peers, and a parser that reads them within bounds.
//
// The toolkit's dataset reader, length calculation, writer and destructor all recurse once per
// nesting level, on the calling thread's stack: a dataset that nests a sequence in itself ten
// thousand times overflows an association thread's stack, and a few thousand levels already cost
// seconds of CPU per object. Datasets nested deeper than kMaxSequenceNesting are therefore
// refused, and they are recognised before the toolkit's reader could recurse that deep.
//
// BoundedDatasetParser is the output stream of a dataset receive (DIMSE_receiveDataSetInFile
// writes the received bytes into it). It gathers the whole dataset and walks its structure as it
// arrives (DatasetScan: no recursion, no values built), so that a dataset nested too deep is
// recognised on the way and the rest of it dropped. Once the last byte is in, a dataset whose
// structure the walk followed to a clean end is read by the toolkit in one go, end of data and
// all, as the toolkit's own network code reads the last PDV: how the sender split the bytes
// makes no difference. A dataset cut short (a value, a header, a sequence or an item that the
// bytes end inside of) is refused before the reader could take the missing part as what
// happened to be in memory, and before it allocates any value at a length its header claims but
// the bytes do not hold. A dataset is taken only when the walk followed it to its end and the
// toolkit's read consumed every byte the walk took: under the router's lenient settings
// (UsePeerDatasetSettings) the toolkit stops at a delimiter out of place or pixel data encoded as
// a sequence and reports success with what it read so far, and a dataset taken so would be sent
// on cut down. An item with more private creators than kMaxPrivateCreators is refused as it
// arrives, before the toolkit's search among them could take minutes. The toolkit reads through a
// stream that watches the thread's stack: past a budget far above what the bound needs, the stream
// ends the data and the dataset is refused as nested too deep. A dataset in a deflated syntax is
// inflated only up to kMaxInflatedDataset bytes; the inflated bytes are walked, and the toolkit
// then reads the received ones.
//
// Given a buffer, the parser gathers the bytes there exactly as they arrived and leaves them there
// after a dataset it read, so that an object no step changes can be sent on as it was received
// (nothing re-encoded, padding and all). The caller's buffer keeps its capacity from one object to
// the next, so that large objects are not copied over and over while a buffer grows from empty.
// Deflated datasets are not left there: their inflated bytes are scratch (the toolkit deflates
// again whatever it sends in a deflated syntax).
//
// Given an account of the process's memory budget for received data (ReceiveBudget), the parser
// takes from it whatever it is about to hold, before it allocates: the buffers it gathers and
// inflates into as they grow, and, before the toolkit reads the dataset, its values and a share
// for each element the reader builds. What is taken for the dataset stays with the account when
// the dataset is handed over (Release); the rest is given back as it is freed. A dataset that the
// budget has no room for is refused like one cut short (OverBudget() tells them apart).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "Dicom/core/DcmDatasetScan.h"
#include "Dicom/core/ReceiveBudget.h"

namespace Dicom {

// The deepest sequence nesting a received dataset may have. Real objects stay far below it (a
// structured report's content tree, the deepest of them, some ten to twenty levels; images and
// plans a handful), and a read of this depth takes a small part of a thread's stack.
inline constexpr int kMaxSequenceNesting = 64;

// The most bytes a deflated dataset may inflate to (256 MiB); one that inflates to more is
// refused as it arrives.
inline constexpr size_t kMaxInflatedDataset = size_t(256) << 20;

// The toolkit's process-wide settings for datasets from peers, set once at the router's start
// (and by the parser's fuzz target, so that it reads as the router does): damaged input is read
// as far as it goes, what the toolkit can correct in it is corrected, and the UN and UT value
// representations may be written.
void UsePeerDatasetSettings();

// The deepest sequence nesting of an item: 0 without sequences, 1 for a sequence on its top
// level, one more for every sequence inside an item of a sequence. Iterative, so safe at any
// depth (pixel sequences count as no nesting).
int SequenceNesting(DcmItem& item);

class BoundedDatasetParser {
public:
    enum class Result {
        Parsed,    // the whole dataset, nested within the bound
        TooDeep,   // nested deeper than the bound: refused (the dataset is not kept)
        Malformed, // cut short, not followed or not read to its end, too complex, not readable by the
                   // toolkit, or inflating past the bound (ParseError says why)
    };

    // A dataset encoded in `transferSyntax` (the one of the presentation context it comes on).
    // buffer: null (the parser gathers the bytes in a buffer of its own), or where the received
    // bytes are gathered (emptied first, its capacity kept; left holding them when the result is
    // Parsed and the syntax not deflated, else empty).
    // scanOnly (with a buffer): where the walk vouches for what the toolkit's read would find
    // (DatasetScan::Vouches), the dataset is not read: there is no Dataset(), Complete() is false,
    // the object is the bytes in the buffer, and ScannedUids() holds its SOP Class and Instance
    // UIDs. Anything else is read by the toolkit as without it.
    // account: null, or what the memory taken is accounted to (the buffer's capacity counts as
    // held by it already).
    explicit BoundedDatasetParser(E_TransferSyntax transferSyntax, int maxNesting = kMaxSequenceNesting,
                                  std::vector<unsigned char>* buffer = nullptr, bool scanOnly = false,
                                  ReceiveBudget::Account* account = nullptr);
    ~BoundedDatasetParser();
    BoundedDatasetParser(const BoundedDatasetParser&) = delete;
    BoundedDatasetParser& operator=(const BoundedDatasetParser&) = delete;

    // The stream to receive the encoded dataset into. It never refuses bytes.
    DcmOutputStream& Stream();

    // After the last byte: checks and reads the whole dataset.
    Result Finish();

    // The dataset read (Parsed and Complete() only; null otherwise); Release hands it over.
    DcmDataset* Dataset();
    std::unique_ptr<DcmDataset> Release();
    // False when the dataset was only scanned, not read (see the constructor).
    bool Complete() const { return complete_; }
    // Of a dataset only scanned: its SOP Class and Instance UIDs as the toolkit reads them (an
    // item of just those two elements, read in the dataset's syntax, so that their values are
    // what a whole read gives); null otherwise. Never a stand-in for the dataset.
    DcmDataset* ScannedUids() { return scannedUids_.get(); }
    // The deepest nesting found (for TooDeep: at least maxNesting + 1).
    int Nesting() const { return nesting_; }
    const OFCondition& ParseError() const { return parseError_; }
    // True when inflating a deflated dataset was given up (past kMaxInflatedDataset, or data that
    // does not inflate): what lies beyond was never looked at, its nesting included.
    bool InflationStopped() const { return inflationStopped_; }
    // True when the dataset was refused because the memory budget had no room for it
    // (Malformed; ParseError says why).
    bool OverBudget() const { return overBudget_; }

private:
    class Consumer;
    class OutputStream;
    struct Inflater;

    void Write(const unsigned char* bytes, size_t length);
    void Inflate(const unsigned char* bytes, size_t length);
    void Refuse(Result result, const OFCondition& why = EC_Normal);
    // Makes room for `needed` bytes in `bytes` (growing it by steps, at most to `most` unless
    // more is needed), taken from the account first; false (the dataset refused) when there is
    // none.
    bool Reserve(std::vector<unsigned char>& bytes, size_t needed, size_t most = SIZE_MAX);
    // Frees a buffer and gives its memory back.
    void Free(std::vector<unsigned char>& bytes);
    void RefuseOverBudget();
    void Read();
    bool TakeScanned();

    E_TransferSyntax transferSyntax_;
    int maxNesting_;
    bool scanOnly_;
    int nesting_ = 0;
    bool stopped_ = false;
    bool inflationStopped_ = false;
    bool overBudget_ = false;
    bool finished_ = false;
    bool complete_ = true;
    Result result_ = Result::Parsed;
    OFCondition parseError_ = EC_Normal;
    std::unique_ptr<Consumer> consumer_;
    std::unique_ptr<OutputStream> stream_;
    // The received bytes (inflated, for a deflated syntax): the caller's buffer, or own_.
    std::vector<unsigned char>* bytes_;
    std::vector<unsigned char> own_;
    // A deflated dataset: the bytes as received, read by the toolkit once the inflated ones passed.
    std::unique_ptr<Inflater> inflater_;
    std::vector<unsigned char> deflated_;
    // The walk of bytes_ (null for a syntax it does not read).
    std::unique_ptr<DatasetScan> scan_;
    std::unique_ptr<DcmDataset> dataset_;
    std::unique_ptr<DcmDataset> scannedUids_;
    ReceiveBudget::Account* account_;
    // Taken from the account for dataset_ (it goes with the dataset when Release hands it over).
    size_t datasetCharge_ = 0;
};

} // namespace Dicom
