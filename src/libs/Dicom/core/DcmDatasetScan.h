#pragma once
// DatasetScan: reads the structure of an encoded dataset without building it. It walks the
// element, sequence and item headers, skips every value, watches the sequence nesting and picks
// out the SOP Class and Instance UIDs of the top level. That is all a received object needs
// that is routed on as it came: the toolkit's reader, which builds every element (a dictionary
// look-up and an allocation or two each), is then spared.
//
// It reads explicit VR syntaxes (little and big endian, and the compressed ones, whose pixel data
// is a sequence of fragments). Whatever it does not read as the toolkit would for certain (an
// undefined length other than a sequence's, an item's or the pixel data's, an unknown VR, a
// length that runs past its item or sequence, anything left open at the end) makes it give up
// with Result::Unread, so the caller reads the bytes with the toolkit instead and gets the
// toolkit's own answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace Dicom {

class DatasetScan {
public:
    enum class Result {
        Scanning, // more bytes may follow
        Complete, // the dataset ended cleanly
        TooDeep,  // sequences nest deeper than the bound
        Unread,   // not something this scan reads: read it with the toolkit
    };

    // Whether a dataset in this syntax can be scanned at all.
    static bool Reads(E_TransferSyntax transferSyntax);

    DatasetScan(E_TransferSyntax transferSyntax, int maxNesting);

    // Goes on through `bytes`, the whole dataset received so far (what an earlier call saw is
    // unchanged, more may have been added). Returns Scanning until the bytes are too few for the
    // next header or value it needs, or the final result.
    Result Advance(const unsigned char* bytes, size_t size);
    // After the last byte.
    Result Finish(const unsigned char* bytes, size_t size);

    // The deepest sequence nesting seen (the measure of SequenceNesting).
    int Nesting() const { return deepest_; }
    // The values of the top level's SOP Class UID and SOP Instance UID as encoded (padding and
    // all; the first of each when there are several); `has...` false when there is none.
    bool HasSopClassUid() const { return hasClass_; }
    bool HasSopInstanceUid() const { return hasInstance_; }
    const std::string& SopClassUid() const { return sopClass_; }
    const std::string& SopInstanceUid() const { return sopInstance_; }

private:
    enum class Kind { Sequence, Item, Fragments };
    struct Open {
        Kind kind;
        uint64_t end; // kUndefined for an undefined length
    };
    static constexpr uint64_t kUndefined = UINT64_MAX;

    uint16_t U16(const unsigned char* p) const;
    uint32_t U32(const unsigned char* p) const;
    Result Stop(Result result)
    {
        result_ = result;
        return result;
    }

    bool bigEndian_;
    int maxNesting_;
    uint64_t pos_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    std::vector<Open> open_;
    Result result_ = Result::Scanning;
    bool hasClass_ = false;
    bool hasInstance_ = false;
    std::string sopClass_;
    std::string sopInstance_;
};

} // namespace Dicom
