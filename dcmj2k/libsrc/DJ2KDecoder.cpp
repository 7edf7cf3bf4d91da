/*
 * Decodes encapsulated JPEG 2000 pixel data, either every frame into a new OB/OW pixel element
 * (decode) or one frame into a caller's buffer (decodeFrame). Both read and check the image
 * attributes and clamp Number of Frames to the fragments present. For each frame,
 * decodeFrameFragments counts the frame's fragments with computeNumberOfFragments, joins several
 * fragments into one stream and hands it to decodeJpeg. decodeJpeg reads the header with OpenJPEG,
 * checks the components against the frame geometry before and after decoding, then writes samples
 * interleaved into the buffer. updateColourAttributes then makes Photometric Interpretation and
 * Planar Configuration match that interleaved output; the encode methods always refuse.
 */
#include "dcmj2k/DJ2KDecoder.h"

#include "dcmj2k/DJ2KCodecParameter.h"
#include "dcmj2k/DJ2KCommon.h"
#include "dcmj2k/DJ2KInstanceUID.h"
#include "dcmj2k/DJ2KOpenJpeg.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcswap.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The JP2 signature box and the first byte after it.
const Uint8 kJp2Signature[13] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0x00};

// The image attributes both decoding operations read.
struct ImageAttributes {
    // All fields start at 0. ReadImageAttributes fills the first three, and each caller fills the
    // two bit depths itself.
    Uint16 samplesPerPixel = 0;
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 bitsStored = 0;
    Uint16 bitsAllocated = 0;
};

// Returns at the first missing attribute. Only 1 or 3 samples and nonzero rows and columns are
// accepted.
OFCondition ReadImageAttributes(DcmItem* item, ImageAttributes& a)
{
    OFCondition result = item->findAndGetUint16(DCM_SamplesPerPixel, a.samplesPerPixel);
    if (result.bad())
        return result;
    if (a.samplesPerPixel != 1 && a.samplesPerPixel != 3)
        return EC_InvalidTag;
    result = item->findAndGetUint16(DCM_Rows, a.rows);
    if (result.bad())
        return result;
    if (a.rows == 0)
        return EC_InvalidTag;
    result = item->findAndGetUint16(DCM_Columns, a.columns);
    if (result.bad())
        return result;
    if (a.columns == 0)
        return EC_InvalidTag;
    return EC_Normal;
}

// Number of Frames limited to the fragments present (items - 1) and at least 1.
Sint32 ClampFrames(Sint32 frames, unsigned long items)
{
    // Item 0 is the offset table, so at most items - 1 frames exist. Example: frames 5 with 4
    // items gives 3. A negative or zero count, or no items at all, ends as 1.
    if (frames >= 0 && static_cast<unsigned long>(frames) >= items)
        frames = static_cast<Sint32>(items) - 1;
    return frames < 1 ? 1 : frames;
}

Uint64 FrameBytes(const ImageAttributes& a)
{
    // Computed in 64 bits because 16-bit RGB at 65535x65535 needs about 2.6e10 bytes, which would
    // wrap 32 bits.
    return Uint64(a.bitsAllocated / 8) * a.columns * a.rows * a.samplesPerPixel;
}

template <typename T>
void Interleave(const opj_image_t* image, Uint8* buffer, size_t pixels)
{
    // Component c of pixel k lands at k * components + c. Casting through OPJ_UINT32 keeps the
    // two's-complement low bits of a signed sample, so -1 stored as Uint16 becomes 0xFFFF.
    T* out = reinterpret_cast<T*>(buffer);
    const OPJ_UINT32 components = image->numcomps;
    for (OPJ_UINT32 c = 0; c < components; ++c) {
        const OPJ_INT32* in = image->comps[c].data;
        T* o = out + c;
        for (size_t k = 0; k < pixels; ++k, o += components)
            *o = static_cast<T>(static_cast<OPJ_UINT32>(in[k]));
    }
}

// The component checks that keep the decoded image inside the frame buffer.
OFCondition CheckComponents(const opj_image_t* image, const DJ2KDecoder::FrameGeometry& g, bool needData)
{
    // Interleave writes one value per component per pixel, so the component count must equal
    // Samples per Pixel exactly, or the buffer would be under- or over-filled.
    if (image->numcomps != g.samplesPerPixel || image->comps == nullptr) {
        DCMJ2K_ERROR("JPEG2000 stream has " << image->numcomps << " components, the image attributes "
                                            << g.samplesPerPixel);
        return EC_InvalidStream;
    }
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // Interleave reads columns * rows values from every component, so a subsampled or
        // differently sized component would be read past its end.
        if (comp.dx != 1 || comp.dy != 1) {
            DCMJ2K_ERROR("JPEG2000 stream component " << c << " is subsampled (" << comp.dx << "x" << comp.dy
                                                      << "), which is not supported");
            return EC_InvalidStream;
        }
        if (comp.w != g.columns || comp.h != g.rows) {
            DCMJ2K_ERROR("JPEG2000 stream component " << c << " has " << comp.w << "x" << comp.h
                                                      << " pixels, the image attributes " << g.columns << "x"
                                                      << g.rows);
            return EC_InvalidStream;
        }
        // A precision above Bits Allocated would not fit the sample type Interleave writes.
        if (comp.prec == 0 || comp.prec > g.bitsAllocated) {
            DCMJ2K_ERROR("JPEG2000 stream component " << c << " has a precision of " << comp.prec
                                                      << " bits, more than Bits Allocated " << g.bitsAllocated);
            return EJ2K_UnsupportedBitDepth;
        }
        // Before decoding the sample arrays are not filled yet, so decodeJpeg passes needData
        // false for the header check.
        if (needData && comp.data == nullptr) {
            DCMJ2K_ERROR("Decoding failed");
            return EC_InvalidStream;
        }
    }
    return EC_Normal;
}

} // namespace

OFCondition DJ2KDecoder::decode(const DcmRepresentationParameter* /*fromRepParam*/, DcmPixelSequence* pixSeq,
                                DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                                const DcmStack& objStack, OFBool& removeOldRep) const
{
    // The top of the stack is the pixel data element. Popping a copy reaches the enclosing dataset
    // or item that holds the image attributes, without changing the caller's stack.
    DcmStack localStack(objStack);
    if (localStack.card() > 0)
        (void)localStack.pop();
    DcmObject* dobject = localStack.top();
    if (dobject == nullptr || (dobject->ident() != EVR_dataset && dobject->ident() != EVR_item))
        return EC_InvalidTag;
    if (pixSeq == nullptr)
        return EC_IllegalCall;
    DcmItem* item = static_cast<DcmItem*>(dobject);
    // The cast relies on the registration handing over a DJ2KCodecParameter. It may be null, and
    // every use checks that.
    const DJ2KCodecParameter* djcp = static_cast<const DJ2KCodecParameter*>(cp);

    ImageAttributes attrs;
    OFCondition result = ReadImageAttributes(item, attrs);
    if (result.bad())
        return result;
    Sint32 numberOfFrames = 0;
    // Whether Number of Frames was present decides below whether it is written back.
    const OFBool framesFound = item->findAndGetSint32(DCM_NumberOfFrames, numberOfFrames).good();
    Uint16 highBit = 0;
    if ((result = item->findAndGetUint16(DCM_BitsStored, attrs.bitsStored)).bad() ||
        (result = item->findAndGetUint16(DCM_BitsAllocated, attrs.bitsAllocated)).bad() ||
        (result = item->findAndGetUint16(DCM_HighBit, highBit)).bad())
        return result;

    const unsigned long items = pixSeq->card();
    // An absent Number of Frames becomes 0, which ClampFrames raises to 1.
    const Sint32 frames = ClampFrames(framesFound ? numberOfFrames : 0, items);

    // Whole-image decoding accepts Bits Stored up to 32, while decodeFrame below accepts only up
    // to 16.
    if (attrs.bitsStored < 1 || attrs.bitsStored > 32 ||
        (attrs.bitsAllocated != 8 && attrs.bitsAllocated != 16 && attrs.bitsAllocated != 32))
        return EJ2K_UnsupportedBitDepth;

    const Uint64 frameSize = FrameBytes(attrs);
    const Uint64 total = frameSize * Uint64(frames);
    // The total must stay below 0xFFFFFFFF, which DICOM reserves for undefined length.
    if (total > 0xFFFFFFFEu)
        return EC_ElemLengthExceeds32BitField;
    Uint16* words = nullptr;
    // The byte count is rounded up to whole words, so 5 bytes allocate 3 words.
    result = uncompressedPixelData.createUint16Array(static_cast<Uint32>(total / 2 + (total & 1)), words);
    if (result.bad())
        return result;

    const FrameGeometry geometry{attrs.columns, attrs.rows, attrs.samplesPerPixel, attrs.bitsAllocated};
    Uint8* buffer = reinterpret_cast<Uint8*>(words);
    // Item 0 is the Basic Offset Table, so the first frame starts at item 1. decodeFrameFragments
    // advances currentItem past each frame's fragments, so the frames must be decoded in order.
    Uint32 currentItem = 1;
    OFBool colourTransformed = OFFalse;
    // The loop stops at the first frame that fails, and that failure is returned.
    for (Sint32 i = 0; i < frames && result.good(); ++i) {
        DCMJ2K_DEBUG("JPEG2000 decoder processes frame " << (i + 1));
        OFBool transformed = OFFalse;
        // Frame i is written at byte offset i * frameSize.
        result = decodeFrameFragments(pixSeq, djcp, static_cast<Uint32>(i), currentItem, buffer + Uint64(i) * frameSize,
                                      frameSize, frames, geometry, transformed);
        // The colour attributes change if any frame used the colour transform.
        colourTransformed = colourTransformed || transformed;
    }
    if (result.bad())
        return result;

    // The 8-bit samples were written byte by byte, so the word array holds little-endian words.
    // Converting them to host order makes the OW words carry the right bytes; on a little-endian
    // host nothing changes. The length is rounded up to an even byte count.
    if (attrs.bitsAllocated == 8)
        result = swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, words, static_cast<Uint32>(total + (total & 1)),
                                 sizeof(Uint16));
    OFBool changed = OFFalse;
    if (result.good())
        result = updateColourAttributes(item, attrs.samplesPerPixel, colourTransformed, changed);
    // Changed colour attributes no longer describe the compressed representation, so the old one
    // is marked for removal.
    if (result.good() && changed)
        removeOldRep = OFTrue;

    // The clamped count is written back when the attribute existed or when there is more than one
    // frame; a single-frame image without the attribute stays without it.
    if (result.good() && (framesFound || frames > 1))
        result = item->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());

    // A new instance UID is made only for a top-level dataset, and only with UIDCreationAlways.
    if (result.good() && item->ident() == EVR_dataset && djcp != nullptr &&
        djcp->getUIDCreation() == DJ2KCodecParameter::UIDCreationAlways)
        result = DJ2KNewInstance(item);
    return result;
}

OFCondition DJ2KDecoder::decodeFrame(const DcmRepresentationParameter* /*fromParam*/, DcmPixelSequence* fromPixSeq,
                                     const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                                     Uint32& startFragment, void* buffer, Uint32 bufSize,
                                     OFString& decompressedColorModel) const
{
    if (dataset == nullptr || fromPixSeq == nullptr || buffer == nullptr)
        return EC_IllegalCall;
    const DJ2KCodecParameter* djcp = static_cast<const DJ2KCodecParameter*>(cp);

    ImageAttributes attrs;
    OFCondition result = ReadImageAttributes(dataset, attrs);
    if (result.bad())
        return result;
    if ((result = dataset->findAndGetUint16(DCM_BitsStored, attrs.bitsStored)).bad() ||
        (result = dataset->findAndGetUint16(DCM_BitsAllocated, attrs.bitsAllocated)).bad())
        return result;
    // Per-frame decoding accepts Bits Stored up to 16 only.
    if (attrs.bitsStored < 1 || attrs.bitsStored > 16 ||
        (attrs.bitsAllocated != 8 && attrs.bitsAllocated != 16 && attrs.bitsAllocated != 32))
        return EJ2K_UnsupportedBitDepth;

    Sint32 numberOfFrames = 0;
    (void)dataset->findAndGetSint32(DCM_NumberOfFrames, numberOfFrames);
    const Sint32 frames = ClampFrames(numberOfFrames, fromPixSeq->card());
    if (frameNo >= static_cast<Uint32>(frames))
        return EC_IllegalParameter;

    const Uint64 frameSize = FrameBytes(attrs);
    // The caller's buffer must hold one whole frame.
    if (frameSize > bufSize)
        return EC_IllegalParameter;

    // A start fragment of 0 means unknown, so it is computed here. decodeFrameFragments advances
    // it by reference, so on success the caller holds the first fragment of the next frame.
    if (startFragment == 0) {
        result = determineStartFragment(frameNo, frames, fromPixSeq, startFragment);
        if (result.bad())
            return result;
    }
    DCMJ2K_DEBUG("Starting to decode frame " << frameNo << " with fragment " << startFragment);

    const FrameGeometry geometry{attrs.columns, attrs.rows, attrs.samplesPerPixel, attrs.bitsAllocated};
    OFBool colourTransformed = OFFalse;
    result = decodeFrameFragments(fromPixSeq, djcp, frameNo, startFragment, static_cast<Uint8*>(buffer), frameSize,
                                  frames, geometry, colourTransformed);
    if (result.good() && attrs.bitsAllocated == 8)
        result = swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, buffer, bufSize & ~1u, sizeof(Uint16));
    OFBool changed = OFFalse;
    if (result.good())
        result = updateColourAttributes(dataset, attrs.samplesPerPixel, colourTransformed, changed);
    // Reports Photometric Interpretation after updateColourAttributes may have changed it to RGB.
    if (result.good())
        result = dataset->findAndGetOFString(DCM_PhotometricInterpretation, decompressedColorModel);
    return result;
}

// This codec only decodes; both encode overloads refuse.
OFCondition DJ2KDecoder::encode(const Uint16*, const Uint32, const DcmRepresentationParameter*, DcmPixelSequence*&,
                                const DcmCodecParameter*, DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

OFCondition DJ2KDecoder::encode(const E_TransferSyntax, const DcmRepresentationParameter*, DcmPixelSequence*,
                                const DcmRepresentationParameter*, DcmPixelSequence*&, const DcmCodecParameter*,
                                DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

// Conversion is allowed only from the two JPEG 2000 syntaxes to an unencapsulated one.
OFBool DJ2KDecoder::canChangeCoding(const E_TransferSyntax oldRepType, const E_TransferSyntax newRepType) const
{
    if (oldRepType != EXS_JPEG2000LosslessOnly && oldRepType != EXS_JPEG2000)
        return OFFalse;
    return DcmXfer(newRepType).isNotEncapsulated();
}

OFCondition DJ2KDecoder::determineDecompressedColorModel(const DcmRepresentationParameter*, DcmPixelSequence*,
                                                         const DcmCodecParameter*, DcmItem* dataset,
                                                         OFString& decompressedColorModel) const
{
    if (dataset == nullptr)
        return EC_IllegalParameter;
    // Reports the dataset's current value without looking at the stream, so it can differ from
    // what decodeFrame returns after a colour-transformed stream.
    return dataset->findAndGetOFString(DCM_PhotometricInterpretation, decompressedColorModel);
}

OFCondition DJ2KDecoder::decodeFrameFragments(DcmPixelSequence* pixSeq, const DJ2KCodecParameter* cp, Uint32 frameNo,
                                              Uint32& currentItem, Uint8* buffer, size_t frameSize, Sint32 frames,
                                              const FrameGeometry& geometry, OFBool& colourTransformed)
{
    // A null parameter means the offset table is used.
    const OFBool ignoreOffsetTable = cp != nullptr && cp->ignoreOffsetTable();
    // A count of 0 means the frame's extent could not be found.
    const Uint32 count = computeNumberOfFragments(frames, frameNo, currentItem, ignoreOffsetTable, pixSeq);
    if (count == 0)
        return EJ2K_CannotComputeNumberOfFragments;

    // One fragment is decoded in place; several are joined into one stream first.
    std::vector<Uint8> joined;
    const Uint8* data = nullptr;
    size_t length = 0;
    for (Uint32 j = 0; j < count; ++j) {
        DcmPixelItem* fragment = nullptr;
        // currentItem moves past every fragment read, including failed ones.
        OFCondition result = pixSeq->getItem(fragment, currentItem++);
        if (result.bad())
            return result;
        Uint8* bytes = nullptr;
        const size_t fragmentLength = fragment->getLength();
        if (fragmentLength > 0) {
            result = fragment->getUint8Array(bytes);
            if (result.bad())
                return result;
            if (bytes == nullptr)
                return EC_CorruptedData;
        }
        if (count == 1) {
            data = bytes;
            length = fragmentLength;
        } else if (fragmentLength > 0) {
            // Empty fragments add nothing to the joined stream.
            joined.insert(joined.end(), bytes, bytes + fragmentLength);
        }
    }
    if (count > 1) {
        data = joined.data();
        length = joined.size();
    }
    return decodeJpeg(data, length, buffer, frameSize, geometry, colourTransformed);
}

Uint32 DJ2KDecoder::computeNumberOfFragments(Sint32 frames, Uint32 frameNo, Uint32 startItem, OFBool ignoreOffsetTable,
                                             DcmPixelSequence* pixSeq)
{
    const unsigned long items = pixSeq->card();
    // A start item past the last item yields 0, which the caller reports as an error.
    if (startItem >= items)
        return 0;
    // A single frame or the last frame takes every remaining item.
    if (frames <= 1 || frameNo + 1 == static_cast<Uint32>(frames))
        return static_cast<Uint32>(items - startItem);
    // With exactly one fragment per frame plus the offset table, each frame is one item.
    if (static_cast<unsigned long>(frames) + 1 == items)
        return 1;

    DcmPixelItem* pixItem = nullptr;
    // The table is used only when it holds 4 bytes per frame. The entry for frameNo + 1 gives the
    // next frame's byte offset from the first fragment. Fragment lengths plus their 8-byte item
    // headers are summed until they match that offset. Example: fragments of 100 and 200 bytes sum
    // to 108 then 316; an entry of 316 for frame 0 starting at item 1 gives 2 fragments.
    if (!ignoreOffsetTable && pixSeq->getItem(pixItem, 0).good() && pixItem != nullptr &&
        pixItem->getLength() == Uint32(frames) * 4 && frameNo + 1 < Uint32(frames)) {
        Uint8* table = nullptr;
        if (pixItem->getUint8Array(table).good() && table != nullptr) {
            const Uint8* entry = table + 4 * (frameNo + 1);
            const Uint64 offset =
                Uint64(entry[0]) | Uint64(entry[1]) << 8 | Uint64(entry[2]) << 16 | Uint64(entry[3]) << 24;
            Uint64 byteCount = 0;
            for (unsigned long idx = 1; offset != 0 && idx < items; ++idx) {
                if (pixSeq->getItem(pixItem, idx).bad() || pixItem == nullptr)
                    break;
                byteCount += Uint64(pixItem->getLength()) + 8;
                // The idx + 1 > startItem test keeps the returned count at least 1.
                if (byteCount == offset && idx + 1 > startItem)
                    return static_cast<Uint32>(idx + 1 - startItem);
                // Overshooting means the table does not fall on fragment boundaries, so the marker
                // search below is used instead.
                if (byteCount >= offset)
                    break;
            }
        }
    }

    // Without a usable offset table the next frame starts at the next fragment that begins
    // with the start-of-codestream marker.
    for (unsigned long idx = startItem + 1; idx < items; ++idx) {
        Uint8* bytes = nullptr;
        // A fragment of 3 bytes or fewer, or one that cannot be read, ends the search with 0. The
        // length check also covers the two marker bytes read next.
        if (pixSeq->getItem(pixItem, idx).bad() || pixItem == nullptr || pixItem->getLength() <= 3 ||
            pixItem->getUint8Array(bytes).bad() || bytes == nullptr)
            return 0;
        // The count runs from startItem up to, but not including, the fragment that starts the
        // next frame.
        if (bytes[0] == 0xFF && bytes[1] == 0x4F)
            return static_cast<Uint32>(idx - startItem);
    }
    return 0;
}

OFCondition DJ2KDecoder::decodeJpeg(const Uint8* data, size_t length, Uint8* buffer, size_t bufferSize,
                                    const FrameGeometry& geometry, OFBool& colourTransformed)
{
    // Cleared first so that any failure reports no colour transform.
    colourTransformed = OFFalse;
    // The codestream ends with FF D9; whatever follows the last D9 byte is padding.
    while (length > 0 && data[length - 1] != 0xD9)
        --length;

    OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K;
    // JP2-wrapped data is decoded with the JP2 reader, but a warning is logged.
    if (length >= sizeof(kJp2Signature) && std::memcmp(data, kJp2Signature, sizeof(kJp2Signature)) == 0) {
        warning_callback("J2K start like JPEG-2000 compressed image data instead of code stream (DICOM "
                         "violation)",
                         nullptr);
        format = OPJ_CODEC_JP2;
    }

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    DJ2KCodecPtr codec(opj_create_decompress(format));
    if (!codec) {
        DCMJ2K_ERROR("Decoding failed");
        return EC_InvalidStream;
    }
    DJ2KSetEventHandlers(codec.get());
    DJ2KInputStream stream(data, length);
    opj_image_t* rawImage = nullptr;
    // Each step runs only if the one before it succeeded.
    const bool headerRead = opj_setup_decoder(codec.get(), &parameters) && stream.get() &&
                            opj_read_header(stream.get(), codec.get(), &rawImage);
    DJ2KImagePtr image(rawImage);
    if (!headerRead || !image) {
        DCMJ2K_ERROR("Decoding failed");
        return EC_InvalidStream;
    }
    // Refuse a stream that does not fit the frame before OpenJPEG allocates anything for it.
    OFCondition result = CheckComponents(image.get(), geometry, false);
    if (result.bad())
        return result;
    const size_t pixels = size_t(geometry.columns) * geometry.rows;
    const size_t bytes = geometry.bitsAllocated / 8;
    // The buffer is checked only after the header passes. Example: 512x512 with one 16-bit sample
    // needs 524288 bytes.
    if (buffer == nullptr || pixels * geometry.samplesPerPixel * bytes > bufferSize)
        return EC_IllegalParameter;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        DCMJ2K_ERROR("Decoding failed");
        return EC_InvalidStream;
    }
    // Checked again with needData true, because only decoding fills the component arrays.
    result = CheckComponents(image.get(), geometry, true);
    if (result.bad())
        return result;

    // The codestream info is used only to log whether the coding is reversible and to detect the
    // component transform. colourTransformed is set only when that transform was used on three or
    // more components.
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
        const opj_tile_info_v2_t& tile = info->m_default_tile_info;
        if (tile.tccp_info != nullptr) {
            if (tile.tccp_info[0].qmfbid == 1)
                DCMJ2K_INFO("Reversible decoding process detected");
            else
                DCMJ2K_INFO("Irreversible decoding process detected");
        }
        colourTransformed = tile.mct != 0 && image->numcomps >= 3;
        opj_destroy_cstr_info(&info);
    }

    // bytes is 1 or 2, and otherwise 4, since Bits Allocated is limited to 8, 16 or 32.
    switch (bytes) {
    case 1: Interleave<Uint8>(image.get(), buffer, pixels); break;
    case 2: Interleave<Uint16>(image.get(), buffer, pixels); break;
    default: Interleave<Uint32>(image.get(), buffer, pixels); break;
    }
    return EC_Normal;
}

OFCondition DJ2KDecoder::updateColourAttributes(DcmItem* dataset, Uint16 samplesPerPixel, OFBool colourTransformed,
                                                OFBool& changed)
{
    changed = OFFalse;
    // Only 3-sample images have colour attributes to adjust.
    if (samplesPerPixel != 3)
        return EC_Normal;
    OFCondition result = EC_Normal;
    if (colourTransformed) {
        OFString photometric;
        (void)dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        // OpenJPEG reverses the component transform while decoding, so the samples are RGB. The
        // attribute is rewritten only when it says otherwise.
        if (photometric != "RGB") {
            result = dataset->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
            changed = OFTrue;
        }
    }
    Uint16 planar = 0;
    // Interleave always writes pixel by pixel, so Planar Configuration is set to 0 when it is
    // missing or nonzero.
    if (result.good() && (dataset->findAndGetUint16(DCM_PlanarConfiguration, planar).bad() || planar != 0))
        result = dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    return result;
}
