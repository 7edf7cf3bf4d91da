#pragma once
// Sequence nesting of datasets from peers, and a parser that keeps it bounded.
//
// The toolkit's dataset reader, length calculation, writer and destructor all recurse once per
// nesting level, on the calling thread's stack: a dataset that nests a sequence in itself ten
// thousand times overflows an association thread's stack, and a few thousand levels already cost
// seconds of CPU per object. Datasets nested deeper than kMaxSequenceNesting are therefore
// refused, and they are recognised while they are parsed, before the deep parse can happen.
//
// BoundedDatasetParser is the output stream of a dataset receive (DIMSE_receiveDataSetInFile
// writes the received bytes into it). It hands the bytes to the toolkit's incremental reader in
// small pieces and, after each piece, looks at how deep the part read so far nests: a piece of
// kPieceSize bytes can open at most kPieceSize / 16 levels (every level needs an item header and
// a sequence header), so no read ever recurses much deeper than the bound. Once the bound is
// passed, the rest of the dataset is taken from the network and dropped.
//
// Given a buffer to keep them in, the parser also keeps the bytes exactly as they arrived, so that
// an object no step changes can be sent on as it was received (nothing re-encoded, padding and
// all). The caller's buffer keeps its capacity from one object to the next, so that large objects
// are not copied over and over while their buffer grows. Deflated datasets are not kept: the
// toolkit deflates again whatever it sends in a deflated syntax.

#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "core/DcmDatasetScan.h"

namespace Dicom {

// The deepest sequence nesting a received dataset may have. Real objects stay far below it (a
// structured report's content tree, the deepest of them, some ten to twenty levels; images and
// plans a handful), and a read of this depth takes a small part of a thread's stack.
inline constexpr int kMaxSequenceNesting = 64;

// The deepest sequence nesting of an item: 0 without sequences, 1 for a sequence on its top
// level, one more for every sequence inside an item of a sequence. Iterative, so safe at any
// depth (pixel sequences count as no nesting).
int SequenceNesting(DcmItem& item);

class BoundedDatasetParser {
public:
    enum class Result {
        Parsed,    // the whole dataset, nested within the bound
        TooDeep,   // nested deeper than the bound: refused (the dataset is not kept)
        Malformed, // the toolkit's reader failed (ParseError says why)
    };

    // Bytes read per step of the toolkit's reader.
    static constexpr size_t kPieceSize = 1024;

    // A dataset encoded in `transferSyntax` (the one of the presentation context it comes on).
    // keepEncoded: null, or the buffer for the received bytes (emptied first; left empty unless
    // the result is Parsed and the syntax not deflated).
    // scanOnly (with keepEncoded): where DatasetScan reads the syntax, the bytes are only scanned,
    // and a dataset that scans cleanly comes out as a stand-in holding just its SOP Class and
    // Instance UIDs (Complete() is then false; the whole dataset is the kept bytes). Anything the
    // scan does not read is read by the toolkit as without it.
    explicit BoundedDatasetParser(E_TransferSyntax transferSyntax, int maxNesting = kMaxSequenceNesting,
                                  std::vector<unsigned char>* keepEncoded = nullptr, bool scanOnly = false);
    ~BoundedDatasetParser();
    BoundedDatasetParser(const BoundedDatasetParser&) = delete;
    BoundedDatasetParser& operator=(const BoundedDatasetParser&) = delete;

    // The stream to receive the encoded dataset into. It never refuses bytes.
    DcmOutputStream& Stream();

    // After the last byte: completes the parse and checks the nesting of the whole dataset.
    Result Finish();

    // The parsed dataset (Parsed only; null otherwise); Release hands it over.
    DcmDataset* Dataset();
    std::unique_ptr<DcmDataset> Release();
    // False when Dataset() is the stand-in of a scanned dataset (see the constructor).
    bool Complete() const { return complete_; }
    // The deepest nesting found (for TooDeep: at least maxNesting + 1).
    int Nesting() const { return nesting_; }
    const OFCondition& ParseError() const { return parseError_; }

private:
    class Consumer;
    class OutputStream;
    class Reader;

    void Write(const unsigned char* bytes, size_t length);
    void Step(const unsigned char* piece, size_t size);
    void ReadPieces(const unsigned char* bytes, size_t length);
    void ScanKept(bool last);
    bool TakeScanned();
    Result FinishRead();

    E_TransferSyntax transferSyntax_;
    int maxNesting_;
    int nesting_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    bool complete_ = true;
    std::vector<unsigned char>* encoded_ = nullptr;
    Result result_ = Result::Parsed;
    OFCondition parseError_ = EC_Normal;
    std::unique_ptr<Consumer> consumer_;
    std::unique_ptr<OutputStream> stream_;
    // The dataset as the toolkit reads it; for a deflated syntax, a scratch read of the inflated
    // bytes watches the nesting and the kept compressed bytes are read in one go at the end.
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<DcmDataset> dataset_;
    std::vector<unsigned char> deflated_;
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<DatasetScan> scan_;
};

} // namespace Dicom
