#pragma once
// DatasetScan: walks the structure of an encoded dataset without building it. It reads the
// element, sequence and item headers, skips every value, watches the sequence nesting and checks
// that every length stays within the bytes that arrived; it picks out the SOP Class and Instance
// UIDs of the top level. It never recurses, so any depth is safe.
//
// Two uses. Before the toolkit's reader (which recurses once per nesting level and allocates
// every value at the length its header claims) is given a received dataset, the walk tells
// whether the dataset nests too deep or was cut short, so that neither reaches the reader. And an
// object that is routed on as it came need not be read at all when the walk can vouch for what
// the toolkit's read would find (Vouches()): the reader, which builds every element (a dictionary
// look-up and an allocation or two each), is then spared.
//
// It follows the structure as the toolkit reads it: explicit VR little and big endian (and the
// compressed syntaxes, whose pixel data is a sequence of fragments), implicit VR little endian
// with the data dictionary telling which elements are sequences (private ones through their
// private creator), and elements of VR UN with undefined length, which hold a sequence in
// implicit VR little endian, and VRs the standard does not have as the toolkit takes them. Where
// the structure takes a turn it does not follow for certain (an undefined length on an element
// the toolkit does not read as a sequence, an element longer than its item, a delimiter out of
// place) it stops with Result::Stopped. The router's lenient read "skips over the rest" there and
// reports success, so such a dataset is refused: what the walk cannot follow to its end is not
// taken as whole.
//
// Each item's private creators are counted: the toolkit searches a list of them for every private
// element it reads, so an item with very many of them costs CPU in the square of its size. An
// item with more than kMaxPrivateCreators stops the walk with Result::TooComplex.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace Dicom {

// The most private creator elements one item (the dataset, or an item of a sequence) may hold.
// Real objects hold a few dozen at most (one private group has room for 240); with up to this
// many, the toolkit's search among them costs at most about as much again as reading the private
// elements themselves, while a few thousand of them make an object of a megabyte cost seconds of
// CPU, and a hundred thousand cost minutes.
inline constexpr int kMaxPrivateCreators = 1000;

class DatasetScan {
public:
    enum class Result {
        Scanning,   // more bytes may follow
        Complete,   // the dataset ended cleanly
        TooDeep,    // sequences nest deeper than the bound
        CutShort,   // the bytes end inside a header or a value, or with a sequence or item left open
        Stopped,    // a turn this walk does not follow (Problem() says where): not to be taken
        TooComplex, // an item holds more than kMaxPrivateCreators private creators
    };

    // Whether a dataset in this syntax can be walked at all (deflated ones: once inflated, as
    // explicit VR little endian).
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
    // For CutShort: what was cut, in words ("ends before the first byte inside ..." when a
    // sequence or item ends right after its header). The toolkit's own read is more lenient with
    // two of these: it takes an item that the data end inside of, and a sequence of defined length
    // whose inside never came, as complete; both are cut short all the same. For Stopped and
    // TooComplex: the element where the walk stopped, its place and why.
    const std::string& Problem() const { return problem_; }
    // The elements walked on every level (items, delimiters and fragments are no elements).
    uint64_t Elements() const { return elements_; }
    // Complete, in an explicit VR syntax, and nothing found that only the toolkit's read can
    // judge: every item's tags ascend (no duplicates), the SOP UIDs are encoded as UI, the pixel
    // data is encapsulated exactly when the syntax is, no sequence is encoded as UN. The toolkit's
    // read of such a dataset takes it, with the UIDs below.
    bool Vouches() const;
    // Something was found that only the toolkit's read can judge (whatever the syntax).
    bool Doubtful() const { return doubtful_; }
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
        uint64_t end;    // kUndefined for an undefined length
        uint64_t start;  // where the inside begins
        bool implicitVr; // how the elements inside are encoded
        bool bigEndian;
        uint32_t tag;     // of the sequence (for the words of Problem())
        uint32_t lastTag; // items: the tag of the last element read
        bool anyTag;      // items: an element has been read
        // items: the private creator elements read, and in implicit VR the private creators
        // themselves, by group and block
        int creatorCount = 0;
        std::unordered_map<uint32_t, std::string> creators = {};
    };
    static constexpr uint64_t kUndefined = UINT64_MAX;

    uint16_t U16(const unsigned char* p, bool big) const;
    uint32_t U32(const unsigned char* p, bool big) const;
    Result Stop(Result result)
    {
        result_ = result;
        return result;
    }
    // Stops at the element or delimiter whose header begins at pos_.
    Result StopAt(Result result, uint32_t tag, const std::string& why);
    // The VR of an element in implicit VR: the data dictionary's, through its private creator.
    DcmEVR ImplicitVr(const Open& item, uint16_t group, uint16_t element) const;

    bool encapsulated_;
    bool explicitSyntax_;
    int maxNesting_;
    uint64_t pos_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    // The top level (an item that is never closed) and the containers open inside it.
    std::vector<Open> open_;
    Result result_ = Result::Scanning;
    bool final_ = false;    // Finish: no more bytes will come
    bool doubtful_ = false; // something only the toolkit's read can judge (see Vouches)
    uint32_t valueTag_ = 0; // the element whose value ends at pos_ (for Problem())
    uint64_t valueLength_ = 0;
    uint64_t elements_ = 0;
    std::string problem_;
    bool hasClass_ = false;
    bool hasInstance_ = false;
    std::string sopClass_;
    std::string sopInstance_;
};

} // namespace Dicom
