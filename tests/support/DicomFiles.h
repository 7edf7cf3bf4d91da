#pragma once
// DICOM files for the tests: pydicom's samples and files the tests wrote or received, read whole
// into memory, and element text.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace TestSupport {

// Loads a DICOM file and reads every value now, so the result no longer depends on the file.
// Fails the test (and gives an empty file format) when it cannot be read.
std::unique_ptr<DcmFileFormat> LoadDicomFile(const std::filesystem::path& file);

// pydicom's test_files/<name>, as a file format or as its dataset alone.
std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name);
std::unique_ptr<DcmDataset> LoadSampleDataset(const std::string& name);

// Runs dump2dcm on a text dump (one "(gggg,eeee) VR [value]" line per element, "(fffe,e000) na
// (Item ...)" and the delimitation lines for sequence items) into a file; a failure is reported
// to the test and gives false.
bool Dump2Dcm(const std::string& dump, const std::filesystem::path& file);

// The encoded bytes of a dataset (no meta information) that holds a SOP Class UID, a SOP
// Instance UID and a Content Sequence (0040,A730) nested `depth` levels deep: each item holds
// the next sequence, the innermost item is empty (depth 0: no sequence). Written by hand, not by
// the toolkit, whose writer cannot take deep nesting. Implicit or explicit VR Little Endian, or
// deflated explicit VR Little Endian; sequences and items with undefined or with explicit lengths.
std::vector<uint8_t> NestedDatasetBytes(int depth, E_TransferSyntax transferSyntax, bool undefinedLengths,
                                        const std::string& sopClassUid, const std::string& sopInstanceUid);

// A DICOM file around encoded dataset bytes: a 128-byte preamble, "DICM", and the file meta
// information (group length, version, the SOP Class and Instance UIDs and the transfer syntax,
// explicit VR little endian), followed by `extraMeta` (further group 0002 elements, encoded) and
// the dataset bytes as they are.
std::vector<uint8_t> DicomFileBytes(const std::vector<uint8_t>& dataset, E_TransferSyntax transferSyntax,
                                    const std::string& sopClassUid, const std::string& sopInstanceUid,
                                    const std::vector<uint8_t>& extraMeta = {});

// A dataset written by hand, byte by byte, in explicit VR little or big endian: what the
// toolkit's writer would never write (odd lengths, undefined lengths anywhere, broken
// structure) can be written.
class DatasetEncoder {
public:
    explicit DatasetEncoder(bool bigEndian = false) : big_(bigEndian) {}

    // An element with a value; the length is the value's, or `length` when given.
    DatasetEncoder& Element(uint16_t group, uint16_t element, const char vr[2], const std::string& value,
                            int64_t length = -1);
    // A sequence (or another element of undefined length) opened with the VR; closed by the caller.
    DatasetEncoder& OpenSequence(uint16_t group, uint16_t element, const char vr[2] = "SQ");
    // An item or delimitation tag (FFFE,element) with its length.
    DatasetEncoder& Delimiter(uint16_t element, uint32_t length = 0);

    std::vector<uint8_t> bytes;

private:
    void Tag(uint16_t group, uint16_t element);
    void U16(uint16_t v);
    void U32(uint32_t v);
    bool big_;
};

// The text of value `pos` of an element (empty when absent).
std::string Text(DcmItem& item, const DcmTagKey& key, unsigned long pos = 0);

} // namespace TestSupport
