/*
 * Builds and loads DICOM test data. The loaders read files fully into memory and report failures
 * through gtest, and Dump2Dcm turns a text dump into a file with the dump2dcm tool. The byte
 * builders write encodings by hand. NestedDatasetBytes produces nested sequences with defined or
 * undefined lengths, optionally deflated, and DicomFileBytes wraps dataset bytes in a preamble,
 * DICM prefix and file meta group. DatasetEncoder appends elements to its bytes in big or little
 * endian according to big_, while the anonymous-namespace helpers write little endian.
 */
#include "support/DicomFiles.h"

#include "support/RawDeflate.h"

#include <zlib.h>

#include <dcmtk/dcmdata/dcxfer.h>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace TestSupport {

std::unique_ptr<DcmFileFormat> LoadDicomFile(const std::filesystem::path& file)
{
    auto format = std::make_unique<DcmFileFormat>();
    const OFCondition status = format->loadFile(file.c_str());
    EXPECT_TRUE(status.good()) << file << ": " << status.text();
    format->loadAllDataIntoMemory();
    return format;
}

std::unique_ptr<DcmFileFormat> LoadSample(const std::string& name)
{
    return LoadDicomFile(SamplePath(name));
}

std::unique_ptr<DcmDataset> LoadSampleDataset(const std::string& name)
{
    // getAndRemoveDataset detaches the dataset, so it outlives the temporary DcmFileFormat
    // destroyed at the end of this statement; the caller owns it.
    return std::unique_ptr<DcmDataset>(LoadSample(name)->getAndRemoveDataset());
}

// pos selects a value of a multi-valued element. The result is empty when the element is absent or
// pos is out of range.
std::string Text(DcmItem& item, const DcmTagKey& key, unsigned long pos)
{
    OFString value;
    if (item.findAndGetOFString(key, value, pos).bad())
        return {};
    return value.c_str();
}

bool Dump2Dcm(const std::string& dump, const std::filesystem::path& file)
{
    // The dump is written beside the target with a ".dump" suffix and removed after the tool runs,
    // whatever its result.
    const std::filesystem::path text = file.string() + ".dump";
    WriteFile(text, dump);
    const auto result = Run({"dump2dcm", "-q", "+te", text.string(), file.string()});
    std::filesystem::remove(text);
    EXPECT_EQ(0, result.code) << result.err;
    return result.code == 0;
}

} // namespace TestSupport

namespace TestSupport {

namespace {

void PutLE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutTag(std::vector<uint8_t>& out, uint16_t group, uint16_t element)
{
    PutLE16(out, group);
    PutLE16(out, element);
}

// A UI element (value padded with NUL to an even length).
void PutUid(std::vector<uint8_t>& out, bool explicitVr, uint16_t group, uint16_t element, std::string uid)
{
    // A value of odd length gets one NUL, so "1.2.3" (5 bytes) is written as 6.
    if (uid.size() % 2 != 0)
        uid.push_back('\0');
    PutTag(out, group, element);
    // Explicit VR writes the VR and a 16-bit length; implicit VR writes only a 32-bit length.
    if (explicitVr) {
        out.push_back('U');
        out.push_back('I');
        PutLE16(out, static_cast<uint16_t>(uid.size()));
    } else {
        PutLE32(out, static_cast<uint32_t>(uid.size()));
    }
    out.insert(out.end(), uid.begin(), uid.end());
}

void PutSequenceHeader(std::vector<uint8_t>& out, bool explicitVr, uint32_t length)
{
    // Every nesting level uses this same sequence tag.
    PutTag(out, 0x0040, 0xA730);
    if (explicitVr) {
        out.push_back('S');
        out.push_back('Q');
        PutLE16(out, 0);
    }
    PutLE32(out, length);
}

void PutItemTag(std::vector<uint8_t>& out, uint16_t element, uint32_t length)
{
    // Group FFFE item tags: E000 starts an item, E00D ends an item, and E0DD ends a sequence.
    PutTag(out, 0xFFFE, element);
    PutLE32(out, length);
}

} // namespace

std::vector<uint8_t> NestedDatasetBytes(int depth, E_TransferSyntax transferSyntax, bool undefinedLengths,
                                        const std::string& sopClassUid, const std::string& sopInstanceUid)
{
    const bool deflated = transferSyntax == EXS_DeflatedLittleEndianExplicit;
    // Any transfer syntax other than these two is written as implicit VR little endian.
    const bool explicitVr = deflated || transferSyntax == EXS_LittleEndianExplicit;
    std::vector<uint8_t> out;
    PutUid(out, explicitVr, 0x0008, 0x0016, sopClassUid);
    PutUid(out, explicitVr, 0x0008, 0x0018, sopInstanceUid);
    if (undefinedLengths) {
        // Opens depth sequence/item pairs, then closes them innermost first. For depth 2: SQ,
        // item, SQ, item, item end, sequence end, item end, sequence end.
        for (int level = 0; level < depth; ++level) {
            PutSequenceHeader(out, explicitVr, 0xFFFFFFFF);
            PutItemTag(out, 0xE000, 0xFFFFFFFF);
        }
        for (int level = 0; level < depth; ++level) {
            PutItemTag(out, 0xE00D, 0);
            PutItemTag(out, 0xE0DD, 0);
        }
    } else {
        // From the inside out: the value length of the sequence at each level.
        const uint32_t header = explicitVr ? 12 : 8;
        std::vector<uint32_t> sequenceLength(static_cast<size_t>(depth) + 1, 0);
        for (int level = depth - 1; level >= 0; --level) {
            // The innermost item is empty, so its sequence length is 8. Explicit, depth 2: level 1
            // is 8, and level 0 is 8 + 12 + 8 = 28.
            const uint32_t item = level == depth - 1 ? 0 : header + sequenceLength[level + 1];
            sequenceLength[level] = 8 + item;
        }
        for (int level = 0; level < depth; ++level) {
            PutSequenceHeader(out, explicitVr, sequenceLength[level]);
            // An item's length is its sequence's length minus the item tag and length: 20 and 0 in
            // the depth-2 example.
            PutItemTag(out, 0xE000, sequenceLength[level] - 8);
        }
    }
    if (!deflated)
        return out;

    // Raw deflate, as the transfer syntax has it; PDVs carry an even number of bytes.
    return RawDeflate(out, Z_BEST_COMPRESSION, true);
}

std::vector<uint8_t> DicomFileBytes(const std::vector<uint8_t>& dataset, E_TransferSyntax transferSyntax,
                                    const std::string& sopClassUid, const std::string& sopInstanceUid,
                                    const std::vector<uint8_t>& extraMeta)
{
    std::vector<uint8_t> meta;
    // Meta elements are always explicit VR little endian. The version element is OB, with 2
    // reserved bytes, a 32-bit length of 2 and the value bytes 00 01.
    PutTag(meta, 0x0002, 0x0001);
    meta.insert(meta.end(), {'O', 'B', 0, 0});
    PutLE32(meta, 2);
    meta.insert(meta.end(), {0, 1});
    PutUid(meta, true, 0x0002, 0x0002, sopClassUid);
    PutUid(meta, true, 0x0002, 0x0003, sopInstanceUid);
    PutUid(meta, true, 0x0002, 0x0010, DcmXfer(transferSyntax).getXferID());
    // Extra meta bytes are appended as given and counted in the group length.
    meta.insert(meta.end(), extraMeta.begin(), extraMeta.end());

    // 128 zero bytes of preamble, then the DICM prefix and the group length element. Its UL value
    // is the size of every meta byte that follows it.
    std::vector<uint8_t> out(128, 0);
    out.insert(out.end(), {'D', 'I', 'C', 'M'});
    PutTag(out, 0x0002, 0x0000);
    out.insert(out.end(), {'U', 'L'});
    PutLE16(out, 4);
    PutLE32(out, static_cast<uint32_t>(meta.size()));
    out.insert(out.end(), meta.begin(), meta.end());
    out.insert(out.end(), dataset.begin(), dataset.end());
    return out;
}

DatasetEncoder& DatasetEncoder::Element(uint16_t group, uint16_t element, const char vr[2], const std::string& value,
                                        int64_t length)
{
    Tag(group, element);
    bytes.push_back(static_cast<uint8_t>(vr[0]));
    bytes.push_back(static_cast<uint8_t>(vr[1]));
    // A negative length means the value's size. Otherwise the given length is written even when it
    // differs from the value bytes, which are never padded.
    const uint32_t encodedLength = length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(value.size());
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "UC", "UN", "UR", "UT", "SV", "UV"};
    bool longForm = false;
    for (const char* candidate : kLong)
        longForm = longForm || (vr[0] == candidate[0] && vr[1] == candidate[1]);
    // The VRs in kLong get two reserved bytes and a 32-bit length; all others get a 16-bit length.
    if (longForm) {
        bytes.insert(bytes.end(), {0, 0});
        U32(encodedLength);
    } else {
        U16(static_cast<uint16_t>(encodedLength));
    }
    bytes.insert(bytes.end(), value.begin(), value.end());
    return *this;
}

DatasetEncoder& DatasetEncoder::OpenSequence(uint16_t group, uint16_t element, const char vr[2])
{
    Tag(group, element);
    bytes.insert(bytes.end(), {static_cast<uint8_t>(vr[0]), static_cast<uint8_t>(vr[1]), 0, 0});
    // The sequence has undefined length, so the caller must end it with Delimiter(0xE0DD, 0).
    U32(0xFFFFFFFF);
    return *this;
}

DatasetEncoder& DatasetEncoder::Delimiter(uint16_t element, uint32_t length)
{
    Tag(0xFFFE, element);
    // This also starts items (E000) when given a length, or undefined length with 0xFFFFFFFF.
    U32(length);
    return *this;
}

void DatasetEncoder::Tag(uint16_t group, uint16_t element)
{
    U16(group);
    U16(element);
}

void DatasetEncoder::U16(uint16_t v)
{
    // big_ puts the high byte first. Tags and lengths all pass through here, so one flag sets the
    // byte order of the whole encoding.
    if (big_)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    else
        bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

void DatasetEncoder::U32(uint32_t v)
{
    // Built from two U16 calls, 0x11223344 becomes 11 22 33 44 in big endian and 44 33 22 11 in
    // little endian.
    if (big_) {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    } else {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
}

} // namespace TestSupport
