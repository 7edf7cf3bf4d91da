#pragma once
// A DICOM file read from disk within the sequence nesting bound (DcmBoundedParser.h).
//
// The toolkit's file reader recurses once per nesting level, on the calling thread's stack: a
// file that nests a sequence in itself some ten thousand times takes down the program that opens
// it. A BoundedDicomFile first reads the file meta information and the dataset through
// BoundedDatasetParser, which refuses them once they nest deeper than the bound, and only then
// lets the toolkit load the file (whose nesting it now knows to be within the bound), so that
// what is loaded, and the reasons a file is refused, are the toolkit's own.
//
// Both reads go to the same open file, so the file checked is the file loaded even when its path
// is replaced meanwhile. Values longer than maxReadLength stay in the file until they are used:
// the object keeps the file open for as long as it holds the loaded file. One thread at a time.
//
//     Dicom::BoundedDicomFile file;
//     if (file.Load(path) != Dicom::BoundedDicomFile::Result::Loaded)
//         report(file.ErrorText());      // "Sequences nested deeper than 64 levels", the toolkit's reason, ...
//     else
//         use(*file.Dataset());

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Dicom/core/DcmBoundedParser.h"

class DcmFileFormat;

namespace Dicom {

class BoundedDicomFile {
public:
    enum class Result {
        Loaded,     // read whole, nested within the bound
        TooDeep,    // nested deeper than the bound: not loaded
        Unreadable, // not a regular file, cannot be opened, or refused by the toolkit's reader
    };

    BoundedDicomFile();
    ~BoundedDicomFile();
    BoundedDicomFile(const BoundedDicomFile&) = delete;
    BoundedDicomFile& operator=(const BoundedDicomFile&) = delete;

    // Reads the file: a 128-byte preamble and "DICM" with the file meta information, followed by
    // the dataset in the transfer syntax the meta information names, or a dataset alone whose
    // syntax is found from its first bytes (as the toolkit finds it). A second Load replaces the
    // first.
    Result Load(const std::filesystem::path& path, uint32_t maxReadLength = 4096, int maxNesting = kMaxSequenceNesting);

    // The loaded file and its dataset; null unless the last Load returned Loaded.
    DcmFileFormat* File();
    DcmDataset* Dataset();
    // Why the last Load failed; empty after a Loaded.
    const std::string& ErrorText() const { return error_; }

private:
    void Reset();
    Result Fail(Result result, std::string text);

    int fd_ = -1;
    std::unique_ptr<DcmFileFormat> file_;
    std::string error_;
};

} // namespace Dicom
