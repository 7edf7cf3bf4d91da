/*
 * Implements the JPEG 2000 test helpers: a scope object that registers the JPEG 2000 decoder and
 * encoder and the toolkit's RLE decoder on construction and removes all three on destruction,
 * readers that copy native or encapsulated pixel data out of a dataset, a generator of synthetic
 * CT datasets, and tools for checking codestreams outside the toolkit by running opj_decompress,
 * reordering its planar output and parsing the SIZ marker. The helpers share no state; only
 * CodecScope changes the global codec registration, so representation changes that need the codecs
 * must happen while a scope is alive.
 */
#include "J2KTestUtil.h"

#include "dcmj2k/DJ2KDecoderRegistration.h"
#include "dcmj2k/DJ2KEncoderRegistration.h"
#include "support/TestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <cstring>

namespace J2KTest {

CodecScope::CodecScope(int uidCreation, bool createOffsetTable, unsigned fragmentSize, bool convertToSC,
                       bool ignoreOffsetTable)
{
    // The same uidCreation goes to both codecs; the decoder gets only the ignore-offset-table flag
    // and the encoder the other three settings.
    DJ2KDecoderRegistration::registerCodecs(uidCreation, ignoreOffsetTable);
    DJ2KEncoderRegistration::registerCodecs(fragmentSize, createOffsetTable, uidCreation, convertToSC);
    DcmRLEDecoderRegistration::registerCodecs();
}

CodecScope::~CodecScope()
{
    // Removing the codecs lets a later scope's settings take effect, since registering again while
    // codecs are registered keeps the earlier settings.
    DJ2KDecoderRegistration::cleanup();
    DJ2KEncoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
}

Bytes PixelBytes(DcmDataset& dataset)
{
    DcmElement* element = nullptr;
    // A dataset without pixel data yields an empty vector rather than an error.
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr)
        return {};
    Uint8* data = nullptr;
    if (element->getUint8Array(data).bad() || data == nullptr)
        return {};
    // getLength is the value length in bytes, so a 16-bit image gives two bytes per sample in host
    // order.
    return Bytes(data, data + element->getLength());
}

std::vector<Bytes> Codestreams(DcmDataset& dataset)
{
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr)
        return {};
    DcmPixelData* pixelData = static_cast<DcmPixelData*>(element);
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter* param = nullptr;
    // Works on whatever representation is current, so the caller need not name the transfer syntax
    // or its parameter.
    pixelData->getCurrentRepresentationKey(xfer, param);
    DcmPixelSequence* sequence = nullptr;
    if (pixelData->getEncapsulatedRepresentation(xfer, param, sequence).bad() || !sequence)
        return {};
    std::vector<Bytes> frames;
    // Starts at 1 because item 0 is the basic offset table, not image data.
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* data = nullptr;
        if (sequence->getItem(item, i).bad() || item->getUint8Array(data).bad())
            return {};
        const Bytes bytes(data, data + item->getLength());
        // A fragment opens a new frame if it starts with the SOC marker FF 4F, or if byte 3 is
        // 0x0C as in the 12-byte signature box at the start of a JP2 file; the first fragment
        // always opens one. Fragments FF 4F.., 12 34.., FF 4F.. give two frames, the first joined
        // from two fragments.
        const bool starts =
            bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0x4F) || (bytes.size() > 4 && bytes[3] == 0x0C));
        if (frames.empty() || starts)
            frames.emplace_back();
        frames.back().insert(frames.back().end(), bytes.begin(), bytes.end());
    }
    return frames;
}

std::unique_ptr<DcmDataset> MakeImage(const ImageShape& shape,
                                      const std::function<std::uint32_t(int, std::size_t)>& value)
{
    auto dataset = std::make_unique<DcmDataset>();
    // DICOM UIDs are at most 64 characters, so 100 bytes hold each generated UID.
    char uid[100];
    dataset->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    dataset->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    dataset->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    dataset->putAndInsertString(DCM_PatientName, "TEST^J2K");
    dataset->putAndInsertString(DCM_Modality, "CT");
    dataset->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, shape.samples);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, shape.photometric.c_str());
    // Planar Configuration is written only for multi-sample images and Number of Frames only above
    // one frame.
    if (shape.samples > 1)
        dataset->putAndInsertUint16(DCM_PlanarConfiguration, shape.planar);
    if (shape.frames > 1)
        dataset->putAndInsertString(DCM_NumberOfFrames, std::to_string(shape.frames).c_str());
    dataset->putAndInsertUint16(DCM_Rows, shape.rows);
    dataset->putAndInsertUint16(DCM_Columns, shape.columns);
    dataset->putAndInsertUint16(DCM_BitsAllocated, shape.bitsAllocated);
    dataset->putAndInsertUint16(DCM_BitsStored, shape.bitsStored);
    // High Bit is one below Bits Stored, e.g. 12 stored bits give 11.
    dataset->putAndInsertUint16(DCM_HighBit, shape.bitsStored - 1);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, shape.pixelRepresentation);

    const std::size_t perFrame = std::size_t(shape.rows) * shape.columns * shape.samples;
    // For 12 stored bits the mask is 0xFFF; the check at 32 avoids shifting a 32-bit value by its
    // full width.
    const std::uint32_t mask = shape.bitsStored >= 32 ? 0xFFFFFFFFu : ((1u << shape.bitsStored) - 1);
    // Any Bits Allocated other than 8 is stored as 16-bit words.
    if (shape.bitsAllocated == 8) {
        Bytes bytes(perFrame * shape.frames);
        for (int f = 0; f < shape.frames; ++f)
            for (std::size_t i = 0; i < perFrame; ++i)
                bytes[f * perFrame + i] = static_cast<std::uint8_t>(value(f, i) & mask);
        dataset->putAndInsertUint8Array(DCM_PixelData, bytes.data(), static_cast<unsigned long>(bytes.size()));
    } else {
        std::vector<Uint16> words(perFrame * shape.frames);
        for (int f = 0; f < shape.frames; ++f)
            for (std::size_t i = 0; i < perFrame; ++i)
                words[f * perFrame + i] = static_cast<Uint16>(value(f, i) & mask);
        dataset->putAndInsertUint16Array(DCM_PixelData, words.data(), static_cast<unsigned long>(words.size()));
    }
    return dataset;
}

Bytes OpjDecompress(const Bytes& codestream, const std::string& ext)
{
    TestSupport::TempDir dir("quendra-opj");
    const auto in = dir / ("in." + ext);
    // The .rawl extension makes opj_decompress write raw samples in little endian.
    const auto out = dir / "out.rawl";
    TestSupport::WriteFile(in, std::string(codestream.begin(), codestream.end()));
    const auto run = TestSupport::Run({"opj_decompress", "-i", in.string(), "-o", out.string()});
    // Any non-zero exit status gives an empty result.
    if (run.code != 0)
        return {};
    const std::string raw = TestSupport::ReadFile(out);
    return Bytes(raw.begin(), raw.end());
}

Bytes Interleave(const Bytes& planar, int components, int bytesPerSample)
{
    // Three 2-byte components in 1200 bytes give 200 pixels; bytes beyond the last whole pixel
    // stay zero in the output.
    const std::size_t pixels = planar.size() / (std::size_t(components) * bytesPerSample);
    Bytes out(planar.size());
    for (int c = 0; c < components; ++c)
        for (std::size_t k = 0; k < pixels; ++k)
            std::memcpy(&out[(k * components + c) * bytesPerSample], &planar[(c * pixels + k) * bytesPerSample],
                        bytesPerSample);
    return out;
}

SizInfo ReadSiz(const Bytes& cs)
{
    SizInfo info;
    // Needs at least 45 bytes, through the first component's Ssiz, XRsiz and YRsiz, and SOC
    // immediately followed by SIZ; otherwise the all-zero info is returned.
    if (cs.size() < 45 || cs[0] != 0xFF || cs[1] != 0x4F || cs[2] != 0xFF || cs[3] != 0x51)
        return info;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(cs[at]) << 24 | std::uint32_t(cs[at + 1]) << 16 | std::uint32_t(cs[at + 2]) << 8 |
               cs[at + 3];
    };
    // Xsiz and Ysiz sit at 8 and 12, XOsiz and YOsiz at 16 and 20, all big endian; the image size
    // is the extent minus the offset, and Csiz follows at 40.
    info.width = u32(8) - u32(16);
    info.height = u32(12) - u32(20);
    info.components = cs[40] << 8 | cs[41];
    // The low 7 bits of Ssiz hold precision minus one and the top bit the sign: 0x8B means 12-bit
    // signed.
    info.precision = (cs[42] & 0x7F) + 1;
    info.isSigned = (cs[42] & 0x80) != 0;
    return info;
}

std::string AllValues(DcmItem& item, const DcmTagKey& key)
{
    OFString value;
    // Multiple values come back joined by backslashes; an absent element gives an empty string.
    if (item.findAndGetOFStringArray(key, value).bad())
        return {};
    return value.c_str();
}

} // namespace J2KTest
