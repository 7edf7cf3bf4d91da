#pragma once
// Writing a DICOM file so that it is either complete under its final name or not there at all:
// the file format is encoded straight into a temporary file in the target folder, with every
// write checked (a full disk is an error, not a short file), synced, and renamed over the final
// name; then the folder entry is synced.

#include <filesystem>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

namespace Dicom {

// Encodes the file format (new meta information, sequences and items with undefined length,
// group lengths recalculated) in the transfer syntax into the open file descriptor. Every write
// is checked; the first failure is the result.
OFCondition WriteDicomFile(DcmFileFormat& file, int fd, E_TransferSyntax xfer);

// Writes folder/name atomically as described above. On failure nothing new is left under either
// name, and a file that had the final name before stays unchanged.
OFCondition SaveDicomFileAtomically(DcmFileFormat& file, const std::filesystem::path& folder, const std::string& name,
                                    E_TransferSyntax xfer);

} // namespace Dicom
