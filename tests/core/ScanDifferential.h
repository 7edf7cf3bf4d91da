#pragma once
// The scan road against the read road: one input (a dataset and the syntax and piece size it
// comes in) through BoundedDatasetParser as the router feeds it, scanned (the UIDs alone when the
// walk vouches for it) and read, and read again in one piece. Used by the corpus replay test and
// by the fuzz target; no test framework here. The toolkit's settings are the caller's: the fuzz
// target and the tests set the router's (Dicom::UsePeerDatasetSettings).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace ScanDiff {

struct Input {
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    size_t piece = 0;             // 0: all at once
    std::vector<uint8_t> dataset; // as it arrives (deflated, in a deflated syntax)
};

// The format of the files in tests/core/data/scan-differential (see the README there).
Input Decode(const uint8_t* data, size_t size);

// Empty when the roads agree: the same result, and for a dataset taken the same SOP Class and
// Instance UIDs; the read gives the same dataset in the input's pieces and in one; a walk that
// says cut short is confirmed by the toolkit's own one-go read, and one that followed the dataset
// to its end without doubt found the nesting and the number of elements the read finds, and one
// that vouches for the read a dataset the read takes; a dataset taken is read whole, with the same
// elements, by the toolkit's default settings as well. Else what differs.
std::string Compare(const Input& input);

} // namespace ScanDiff
